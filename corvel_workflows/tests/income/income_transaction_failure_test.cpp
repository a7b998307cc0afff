#include "corvel_workflows/income/income_transaction_failure.h"

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"
#include "corvel_domain/core/domain_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace corvel::workflows {
namespace {

using namespace std::chrono_literals;
namespace failures = data::persistence_failures;

IncomeWorkflowFailure busyAnswer() {
    return {.code = IncomeWorkflowCode::repositoryBusy, .retryable = true};
}

IncomeWorkflowFailure unexpectedAnswer() {
    return {.code = IncomeWorkflowCode::unexpectedLocalFailure, .retryable = false};
}

TEST(IncomeTransactionFailure, OnlyARetryableClassificationAsksForARetry) {
    struct Case {
        const domain::PersistenceFailure& classified;
        IncomeWorkflowFailure expected;
    };
    const Case cases[] = {
        {failures::temporarilyBusy(), busyAnswer()},
        {failures::cancelled(), busyAnswer()},
        {failures::settingsStale(), busyAnswer()},
        {failures::capacityExhausted(),
         {.code = IncomeWorkflowCode::insufficientStorage, .retryable = true}},
        {failures::capacityLow(),
         {.code = IncomeWorkflowCode::insufficientStorage, .retryable = true}},
        {failures::operationFailed(), unexpectedAnswer()},
        {failures::relationshipInvalid(), unexpectedAnswer()},
        {failures::metadataInvalid(), unexpectedAnswer()},
        {failures::fileInvalid(), unexpectedAnswer()},
        {failures::schemaNewerThanApp(), unexpectedAnswer()},
        {failures::internalFailure(), unexpectedAnswer()},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(incomeTransactionFailure(item.classified), item.expected)
            << item.classified.code().toStdString();
    }
}

TEST(IncomeTransactionFailure, ThrownValuesAreClassifiedFirst) {
    auto answerTo = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return incomeTransactionFailure(std::current_exception());
        }
    };
    EXPECT_EQ(answerTo(data::PersistenceException(data::sqlite::SqliteError(5, "busy"))),
              busyAnswer());
    EXPECT_EQ(answerTo(data::sqlite::SqliteError(13, "full")).code,
              IncomeWorkflowCode::insufficientStorage);
    EXPECT_EQ(answerTo(data::sqlite::SqliteError(1811, "income_stay_immutable")),
              unexpectedAnswer());
    EXPECT_EQ(answerTo(data::PersistenceCancellation()), busyAnswer());
    EXPECT_EQ(answerTo(domain::StateError(QStringLiteral("view not issued here"))),
              unexpectedAnswer());
    EXPECT_EQ(answerTo(std::runtime_error("anything")), unexpectedAnswer());
    EXPECT_EQ(incomeTransactionFailure(std::exception_ptr()), unexpectedAnswer());
}

class IncomeTransactionFailureOnFile : public data::sqlite::testing::SqliteTest {};

TEST_F(IncomeTransactionFailureOnFile, LockedDatabaseIsBusyAndConstraintAbortIsNotRetryable) {
    data::sqlite::Connection holder = open();
    ok(
        holder.exec("CREATE TABLE stays (id TEXT PRIMARY KEY, note TEXT UNIQUE);"
                    "INSERT INTO stays VALUES ('a', 'first');"));

    data::sqlite::OpenOptions noWait;
    noWait.busyTimeout = 0ms;
    data::sqlite::Connection writer = open(QStringLiteral("test.sqlite3"), noWait);

    {
        auto held = holder.beginTransaction(data::sqlite::TransactionKind::Immediate);
        ASSERT_TRUE(held.has_value());
        auto refused = writer.beginTransaction(data::sqlite::TransactionKind::Immediate);
        ASSERT_FALSE(refused.has_value());
        const domain::PersistenceFailure classified =
            data::classifyPersistenceFailure(refused.error());
        EXPECT_EQ(classified.code(), QStringLiteral("db_temporarily_busy"));
        EXPECT_EQ(incomeTransactionFailure(classified), busyAnswer());
    }

    auto duplicate = writer.run("INSERT INTO stays VALUES ('b', 'first')");
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_TRUE(duplicate.error().isUniqueViolation());
    try {
        throw data::PersistenceException(duplicate.error());
    } catch (...) {
        EXPECT_EQ(incomeTransactionFailure(std::current_exception()), unexpectedAnswer());
    }
    EXPECT_EQ(rows(holder, "SELECT id FROM stays"), QStringList{QStringLiteral("a")});
}

}  // namespace
}  // namespace corvel::workflows
