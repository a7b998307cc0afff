#include "corvel_domain/contracts/persistence/persistence_result.h"
#include "corvel_domain/contracts/persistence/expense_result.h"
#include "corvel_domain/contracts/persistence/import_persistence_result.h"
#include "corvel_domain/contracts/persistence/income_result.h"
#include "corvel_domain/contracts/persistence/lifecycle_result.h"
#include "corvel_domain/contracts/persistence/repository_query_result.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <variant>

namespace corvel::domain {
namespace {

const PersistenceFailure busy(PersistenceFailureKind::databaseBusy,
                              QStringLiteral("db_temporarily_busy"), true);
const PersistenceFailure cancelled(PersistenceFailureKind::cancelled,
                                   QStringLiteral("db_operation_cancelled"), true);

TEST(PersistenceResultTest, DatabaseFailuresBecomeTheFamilysPersistenceKind) {
    const auto income = IncomeFailure::fromPersistenceFailure(busy);
    EXPECT_EQ(income.kind(), IncomeFailureKind::persistence);
    EXPECT_EQ(income.code(), QStringLiteral("db_temporarily_busy"));
    EXPECT_TRUE(income.retryable());
    EXPECT_EQ(income.cause(), busy);

    const auto expense = ExpenseFailure::fromPersistenceFailure(cancelled);
    EXPECT_EQ(expense.kind(), ExpenseFailureKind::persistence);  // the family has no cancelled kind
    EXPECT_EQ(expense.code(), QStringLiteral("db_operation_cancelled"));
    EXPECT_TRUE(expense.retryable());
}

TEST(PersistenceResultTest, CancellationKeepsItsKindWhereTheFamilyHasOne) {
    const auto import = ImportPersistenceFailure::fromPersistenceFailure(cancelled);
    EXPECT_EQ(import.kind(), ImportPersistenceFailureKind::cancelled);
    EXPECT_EQ(import.cause(), cancelled);
    EXPECT_EQ(LifecycleFailure::fromPersistenceFailure(cancelled).kind(),
              LifecycleFailureKind::cancelled);
    EXPECT_EQ(LifecycleFailure::fromPersistenceFailure(busy).kind(),
              LifecycleFailureKind::persistence);
}

TEST(PersistenceResultTest, ResultsHoldExactlyOneCase) {
    const IncomeResult<int> success = IncomeSuccess<int>(7);
    EXPECT_TRUE(success.isSuccess());
    EXPECT_EQ(success.value(), 7);
    EXPECT_EQ(success.rejected(), nullptr);
    EXPECT_THROW(success.failure(), StateError);

    // A forwarded rejection carries the same failure record under another value type.
    const IncomeResult<QString> rejected =
        IncomeRejected<QString>(IncomeFailure::fromPersistenceFailure(busy));
    const IncomeResult<std::monostate> forwarded =
        IncomeRejected<std::monostate>(rejected.failure());
    EXPECT_TRUE(forwarded.isRejected());
    EXPECT_EQ(forwarded.failure(), rejected.failure());
    EXPECT_THROW(forwarded.value(), StateError);

    const PersistenceResult<std::monostate> nothing = PersistenceSuccess<std::monostate>({});
    EXPECT_TRUE(nothing.isSuccess());
    const RepositoryQueryResult<int> refused = RepositoryQueryRejected<int>(
        RepositoryQueryFailure(RepositoryQueryFailureKind::invalidCursor,
                               QStringLiteral("repository_query_cursor_invalid")));
    EXPECT_TRUE(refused.isRejected());
}

}  // namespace
}  // namespace corvel::domain
