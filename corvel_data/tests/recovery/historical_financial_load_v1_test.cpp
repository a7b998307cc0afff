#include "corvel_data/recovery/historical_financial_load_v1.h"

#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using HistoricalLoad = HistoricalFinancialLoadV1;

class HistoricalFinancialLoadV1Test : public testing::ExpenseRepositoryTest {
protected:
    QStringList triggers() {
        return query(
            "SELECT name || ':' || sql FROM sqlite_master WHERE type='trigger' ORDER BY name");
    }

    // The code of the SyncFailure that `action` throws, or an empty text.
    template <class Action>
    static QString failureOf(Action&& action) {
        try {
            action();
        } catch (const sync::SyncFailure& failure) {
            return failure.code;
        }
        return QString();
    }

    // Runs `body` with an open sync transaction that is rolled back afterwards.
    template <class Body>
    void inTransaction(Body&& body) {
        runStatement(db(), "BEGIN");
        {
            SyncTransaction transaction(gateway->database());
            body(transaction);
            transaction.close();
        }
        runStatement(db(), "ROLLBACK");
    }
};

TEST_F(HistoricalFinancialLoadV1Test, DeferredGuardsComeBackWithTheirOwnSqlText) {
    const QStringList before = triggers();
    ASSERT_TRUE(before.filter(QStringLiteral("import_links_validate_insert:")).size() == 1);
    inTransaction([&](SyncTransaction& transaction) {
        EXPECT_EQ(HistoricalLoad::current(*gateway, transaction), nullptr);
        HistoricalLoad::run(*gateway, transaction, [&] {
            auto load = HistoricalLoad::current(*gateway, transaction);
            ASSERT_NE(load, nullptr);
            load->importCancellationLinkHistory();
            load->importCancellationLinkHistory();
            EXPECT_EQ(triggers().size(), before.size() - 1);
            load->allocationHistory();
            load->rentalUseHistory();
            EXPECT_EQ(triggers().size(), before.size() - 6);
            load->restoreGuards();
            EXPECT_EQ(triggers(), before);
            load->allocationHistory();
        });
        EXPECT_EQ(triggers(), before);

        // A body that fails after a deferral still gets the guards back first.
        const QString failed = failureOf([&] {
            HistoricalLoad::run(*gateway, transaction, [&] {
                HistoricalLoad::current(*gateway, transaction)->rentalUseHistory();
                throw sync::SyncFailure{QStringLiteral("body_failed")};
            });
        });
        EXPECT_EQ(failed, QStringLiteral("body_failed"));
        EXPECT_EQ(triggers(), before);
        EXPECT_EQ(HistoricalLoad::current(*gateway, transaction), nullptr);
    });
}

TEST_F(HistoricalFinancialLoadV1Test, ALoadIsBoundToOneRunOfOneTransaction) {
    const QString otherFile = freshCopy(QStringLiteral("other.sqlite3"));
    auto other = testing::openTestWorkspace(otherFile, sqlite::Synchronous::Off);
    inTransaction([&](SyncTransaction& transaction) {
        std::shared_ptr<HistoricalLoad> kept;
        const int answer = HistoricalLoad::run(*gateway, transaction, [&] {
            kept = HistoricalLoad::current(*gateway, transaction);
            EXPECT_EQ(failureOf([&] { HistoricalLoad::run(*gateway, transaction, [] {}); }),
                      QStringLiteral("historical_load_nested"));
            EXPECT_EQ(failureOf([&] { HistoricalLoad::current(*other, transaction); }),
                      QStringLiteral("wrong_projection_owner"));
            return 42;
        });
        EXPECT_EQ(answer, 42);
        EXPECT_EQ(HistoricalLoad::current(*gateway, transaction), nullptr);
        EXPECT_EQ(failureOf([&] { kept->importCancellationLinkHistory(); }),
                  QStringLiteral("historical_load_capability_ended"));
        EXPECT_EQ(failureOf([&] { HistoricalLoad::run(*gateway, transaction, [] {}); }), QString());
    });
    other->dispose();
}

TEST_F(HistoricalFinancialLoadV1Test, ALoadStartsOnlyOnEmptyDestinations) {
    created(testing::ExpenseDraft{
        .categoryId = builtInCategory("cleaning"),
        .target = domain::ExpenseTargetSnapshot::property(usdListing(QStringLiteral("Lake")))});
    inTransaction([&](SyncTransaction& transaction) {
        bool ran = false;
        EXPECT_EQ(
            failureOf([&] { HistoricalLoad::run(*gateway, transaction, [&] { ran = true; }); }),
            QStringLiteral("historical_load_requires_empty_destination"));
        EXPECT_FALSE(ran);
        EXPECT_EQ(HistoricalLoad::current(*gateway, transaction), nullptr);
    });
}

}  // namespace
}  // namespace corvel::data
