#include "corvel_data/income/income_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::data {
namespace {

using domain::IncomeFailureKind;

TEST(IncomeResultTest, MapsDatabaseErrorsToIncomeFailures) {
    struct Case {
        PersistenceError error;
        IncomeFailureKind kind;
        const char* code;
        bool retryable;
        bool withCause;
    };
    const auto sqlite = [](int code, const char* message) {
        return PersistenceError(sqlite::SqliteError(code, QString::fromLatin1(message)));
    };
    const Case cases[] = {
        {sqlite(2067, "UNIQUE constraint failed: stays.tenant_ref"), IncomeFailureKind::conflict,
         "income_conflict", false, false},
        {sqlite(1811, "income_adjustment_target_invalid"), IncomeFailureKind::invalidInput,
         "adjustment_original_mismatch", false, false},
        {sqlite(1811, "income_duplicate_target_invalid"), IncomeFailureKind::invalidInput,
         "duplicate_original_mismatch", false, false},
        // Also holds "income_", which would otherwise make it a plain conflict.
        {sqlite(1811, "income_adjustment_nightly_target_invalid"),
         IncomeFailureKind::nightlyCoverage, "adjustment_nightly_original_mismatch", false, false},
        {sqlite(1811, "nightly_sum_mismatch"), IncomeFailureKind::conflict, "income_conflict",
         false, false},
        {sqlite(275, "CHECK constraint failed: stay_archive_required"), IncomeFailureKind::conflict,
         "income_conflict", false, false},
        {sqlite(787, "FOREIGN KEY constraint failed"), IncomeFailureKind::persistence,
         "db_relationship_invalid", false, true},
        {sqlite(5, "database is locked"), IncomeFailureKind::persistence, "db_temporarily_busy",
         true, true},
        {sqlite(13, "database or disk is full"), IncomeFailureKind::persistence,
         "db_storage_capacity_exhausted", true, true},
        // Only constraint failures speak about records: a schema error naming an income table
        // is not a conflict the user could resolve.
        {sqlite(1, "no such table: income_transactions"), IncomeFailureKind::persistence,
         "db_operation_failed", false, true},
        {PersistenceError(CorruptPortfolioMetadata(QStringLiteral("stay_id_cardinality"))),
         IncomeFailureKind::persistence, "db_metadata_invalid", false, true},
        {PersistenceError(InternalPersistenceError(QStringLiteral("income_fee_platform_scope"))),
         IncomeFailureKind::persistence, "db_internal_failure", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        for (const IncomeFailure& failure :
             {mapIncomeError(c.error),
              mapIncomeError(std::make_exception_ptr(PersistenceException(c.error)))}) {
            EXPECT_EQ(failure.kind(), c.kind);
            EXPECT_EQ(failure.code(), QString::fromLatin1(c.code));
            EXPECT_EQ(failure.retryable(), c.retryable);
            EXPECT_EQ(failure.cause().has_value(), c.withCause);
        }
    }
}

TEST(IncomeResultTest, AnyOtherExceptionIsAnInternalFailure) {
    const IncomeFailure failure =
        mapIncomeError(std::make_exception_ptr(std::runtime_error("unexpected")));
    EXPECT_EQ(failure.kind(), IncomeFailureKind::persistence);
    EXPECT_EQ(failure.code(), QStringLiteral("db_internal_failure"));
    EXPECT_FALSE(failure.retryable());
}

}  // namespace
}  // namespace corvel::data
