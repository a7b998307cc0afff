#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/owner/database_file_lease.h"
#include "corvel_data/owner/desktop_database_owner.h"
#include "corvel_data/owner/desktop_pending_local_owner_v1.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>

namespace corvel::data {
namespace {

using testing::failureOf;
using Gateway = PortfolioDatabaseGateway;

int portfolioCount(Gateway& gateway) {
    auto count =
        gateway.database().connection().scalar<std::int64_t>("SELECT count(*) FROM portfolios");
    if (!count || !count->has_value()) {
        throw std::runtime_error("count failed");  // reaches the caller as a failed read
    }
    return static_cast<int>(**count);
}

// Adds one inactive portfolio row.
void addPortfolio(Gateway& gateway, const QString& id) {
    auto added = gateway.database().connection().run(
        "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
        "archived_at) VALUES (?, 'Extra', 0, '2026-01-01T00:00:00.000Z', "
        "'2026-01-01T00:00:00.000Z', NULL)",
        id);
    if (!added) {
        throw std::runtime_error(added.error().toString().toStdString());
    }
}

class OwnerOperationsTest : public testing::OwnerTest {
protected:
    void SetUp() override {
        DatabaseOwnerOpenOptions options;
        options.createIfMissing = true;
        owner = openReady(options);
        ASSERT_TRUE(owner);
    }

    QFuture<int> count(const OwnerCallContext& context = {}) {
        return owner->read<int>(context, [](const OwnerCallContext&, Gateway& gateway) {
            return portfolioCount(gateway);
        });
    }

    DesktopDatabaseOwner::Pointer owner;
};

TEST_F(OwnerOperationsTest, NestedCallsFromInsideWorkAreRefusedAtOnce) {
    struct Case {
        const char* name;
        std::function<QString(DesktopDatabaseOwner&, const OwnerCallContext&)> nested;
        const char* expected;
    };
    const QList<Case> cases = {
        {"read",
         [](DesktopDatabaseOwner& o, const OwnerCallContext& c) {
             return failureOf(o.read<int>(c, [](const OwnerCallContext&, Gateway&) { return 1; }));
         },
         "owner_reentrant"},
        {"commit",
         [](DesktopDatabaseOwner& o, const OwnerCallContext& c) {
             return failureOf(o.commit(c, QStringLiteral("ab"), {},
                                       [](const OwnerCallContext&, Gateway&, SyncTransaction&) {
                                           return MutationCommit{};
                                       }));
         },
         "owner_reentrant"},
        {"close",
         [](DesktopDatabaseOwner& o, const OwnerCallContext& c) { return failureOf(o.close(c)); },
         "owner_reentrant"},
        {"drain",
         [](DesktopDatabaseOwner& o, const OwnerCallContext& c) {
             return failureOf(o.drainForReset(c));
         },
         "owner_unavailable"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The nested call runs on the owner's worker while the outer read holds the chain: had
        // it waited its turn, it would never finish.
        auto outer = owner->read<QString>({}, [&](const OwnerCallContext& inside, Gateway&) {
            return item.nested(*owner, inside);
        });
        EXPECT_EQ(outer.result(), QString::fromLatin1(item.expected));
    }
    // So does a commit issued from the capture of another commit.
    auto outer = owner->commit(
        {}, QStringLiteral("01"), {},
        [&](const OwnerCallContext& inside, Gateway&, SyncTransaction&) -> MutationCommit {
            auto nested = owner->commit(inside, QStringLiteral("02"), {},
                                        [](const OwnerCallContext&, Gateway&, SyncTransaction&) {
                                            return MutationCommit{};
                                        });
            if (!nested.isFinished()) {
                throw std::runtime_error("the nested commit waited");
            }
            throw sync::SyncFailure{failureOf(nested)};
        });
    EXPECT_EQ(failureOf(outer), QStringLiteral("owner_reentrant"));
    EXPECT_EQ(owner->state(), DatabaseOwnerState::ready);
}

TEST_F(OwnerOperationsTest, ACloseRunsTheWorkQueuedBeforeItAndRefusesWhatComesAfter) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex orderMutex;
    QStringList order;
    const auto note = [&](const QString& step) {
        std::lock_guard lock(orderMutex);
        order << step;
    };
    auto blocker = owner->read<int>({}, [&](const OwnerCallContext&, Gateway&) {
        released.wait();
        note(QStringLiteral("blocker"));
        return 0;
    });
    QList<QFuture<int>> queued;
    for (int index = 1; index <= 3; ++index) {
        queued << owner->read<int>({}, [&, index](const OwnerCallContext&, Gateway& gateway) {
            addPortfolio(gateway,
                         QStringLiteral("01920000-0000-7000-8000-00000000000%1").arg(index));
            note(QStringLiteral("queued %1").arg(index));
            return portfolioCount(gateway);
        });
    }
    int closedEvents = 0;
    auto subscription = owner->onState([&](DatabaseOwnerState state) {
        if (state == DatabaseOwnerState::closed) {
            note(QStringLiteral("closed"));
            ++closedEvents;
        }
    });
    const QFuture<void> closing = owner->close({});
    auto late = count();
    EXPECT_TRUE(late.isFinished());
    EXPECT_EQ(failureOf(late), QStringLiteral("owner_closed"));
    EXPECT_FALSE(closing.isFinished());

    release.set_value();
    EXPECT_EQ(failureOf(closing), QStringLiteral("ok"));
    EXPECT_EQ(blocker.result(), 0);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(queued[index].result(), index + 2);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("blocker"), QStringLiteral("queued 1"),
                                  QStringLiteral("queued 2"), QStringLiteral("queued 3"),
                                  QStringLiteral("closed")}));
    EXPECT_EQ(closedEvents, 1);
    EXPECT_EQ(owner->state(), DatabaseOwnerState::closed);
    EXPECT_EQ(failureOf(owner->commit({}, QStringLiteral("ab"), {},
                                      [](const OwnerCallContext&, Gateway&, SyncTransaction&) {
                                          return MutationCommit{};
                                      })),
              QStringLiteral("owner_closed"));
    EXPECT_EQ(failureOf(owner->drainForReset({})), QStringLiteral("owner_unavailable"));

    // What the queued reads wrote was committed before the close.
    auto reopened = openReady();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(
        failureOf(reopened->read<int>(
            {}, [](const OwnerCallContext&, Gateway& gateway) { return portfolioCount(gateway); })),
        QStringLiteral("ok"));
}

TEST_F(OwnerOperationsTest, AFailedLinkRollsBackAndNeverBlocksTheChain) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* expected;
    };
    const QList<Case> cases = {
        {"an error of the work", [] { throw std::runtime_error("work failed"); },
         "transaction_failed"},
        {"an owner refusal inside the section",
         [] { throw DatabaseOwnerFailure(QStringLiteral("saved_document_requires_journal")); },
         "transaction_failed"},
        {"a sync failure of the work",
         [] { throw sync::SyncFailure{QStringLiteral("read_rolled_back")}; }, "read_rolled_back"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        auto failing = owner->read<int>({}, [&](const OwnerCallContext&, Gateway& gateway) {
            addPortfolio(gateway, QStringLiteral("01920000-0000-7000-8000-0000000000ff"));
            item.fail();
            return 0;
        });
        auto next = count();
        EXPECT_EQ(failureOf(failing), QString::fromLatin1(item.expected));
        EXPECT_EQ(next.result(), 1);  // the failed link's row was rolled back
    }
    // A commit's capture runs in the store's transaction and commits with it; the store's change
    // event reaches the owner's change stream.
    int changes = 0;
    auto subscription = owner->onChange([&] { ++changes; });
    auto committed = owner->commit(
        {}, QStringLiteral("cafe"), {{QStringLiteral("kind"), QStringLiteral("t")}},
        [](const OwnerCallContext&, Gateway& gateway, SyncTransaction&) {
            addPortfolio(gateway, QStringLiteral("01920000-0000-7000-8000-0000000000ee"));
            return MutationCommit{};
        });
    EXPECT_EQ(committed.result(), QStringLiteral("operation-cafe"));
    EXPECT_EQ(count().result(), 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(OwnerOperationsTest, ProjectionChecksTheBindingOfTheTransactionItRunsIn) {
    OwnedSyncStore* ownStore = attacher->lastAttached.load();
    ASSERT_NE(ownStore, nullptr);
    // A store and an active transaction that belong to another database.
    auto connection = sqlite::Connection::open(root() + QStringLiteral("/other.sqlite3"));
    ASSERT_TRUE(connection);
    PortfolioDatabase other(std::move(*connection), nullptr);
    testing::TransactionSectionAttacher otherAttacher;
    auto foreignStore = otherAttacher.attach(other);
    SyncTransaction foreignTransaction(other);
    // A transaction of the owner's own store that has ended.
    std::shared_ptr<SyncTransaction> ended;

    int ran = 0;
    const std::function<int(Gateway&)> work = [&](Gateway& gateway) {
        ++ran;
        return portfolioCount(gateway);
    };
    enum class Use { own, foreign, ended };
    struct Case {
        const char* name;
        bool ownStoreGiven;
        Use transaction;
        const char* expected;
        int runs;
    };
    const QList<Case> cases = {
        {"its own store and transaction", true, Use::own, "ok", 1},
        {"a store that is not the owner's", false, Use::own, "projection_binding_expired", 0},
        {"a transaction that has ended", true, Use::ended, "transaction_ended", 0},
        {"a transaction of another database", true, Use::foreign, "wrong_projection_owner", 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ran = 0;
        auto committed = owner->commit(
            {}, QStringLiteral("ab"), {},
            [&](const OwnerCallContext&, Gateway& gateway, SyncTransaction& transaction) {
                if (!ended) {
                    ended = std::make_shared<SyncTransaction>(gateway.database());
                    ended->close();
                }
                SyncTransaction& used = item.transaction == Use::own       ? transaction
                                        : item.transaction == Use::foreign ? foreignTransaction
                                                                           : *ended;
                const OwnedSyncStore& store = item.ownStoreGiven ? *ownStore : *foreignStore;
                (void)owner->projectSync<int>(store, used, work);
                return MutationCommit{};
            });
        EXPECT_EQ(failureOf(committed), QString::fromLatin1(item.expected));
        EXPECT_EQ(ran, item.runs);
    }

    // Once the owner let its store go, the old binding has expired.
    ASSERT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
    EXPECT_THROW((void)owner->projectSync<int>(*foreignStore, foreignTransaction, work),
                 sync::SyncFailure);
    EXPECT_EQ(ran, 0);
}

TEST_F(OwnerOperationsTest, DrainHandsOverALeaseThatStillLocksTheWorkspace) {
    auto drained = owner->drainForReset({});
    ASSERT_EQ(failureOf(drained), QStringLiteral("ok"));
    std::shared_ptr<DatabaseFileLease> lease = drained.result();
    ASSERT_TRUE(lease);
    EXPECT_FALSE(lease->isReleased());
    EXPECT_EQ(owner->state(), DatabaseOwnerState::closed);
    EXPECT_EQ(failureOf(openOwner()), QStringLiteral("workspace_in_use"));
    // The close of a drained owner is the drain's.
    EXPECT_EQ(failureOf(owner->close({})), QStringLiteral("ok"));
    EXPECT_EQ(failureOf(openOwner()), QStringLiteral("workspace_in_use"));
    ASSERT_TRUE(lease->release());
    EXPECT_EQ(failureOf(openOwner()), QStringLiteral("ok"));
}

TEST_F(OwnerOperationsTest, DevelopmentEntryPointsFallThroughOrRefuse) {
    DesktopPendingLocalOwnerV1 modes(*owner);
    EXPECT_EQ(modes
                  .readSealedV1<int>({}, [](const OwnerCallContext&,
                                            Gateway& gateway) { return portfolioCount(gateway); })
                  .result(),
              count().result());

    bool ran = false;
    EXPECT_EQ(failureOf(modes.prepareQueuedLocalSaveV1({}, [&] { ran = true; })),
              QStringLiteral("queued_local_not_enabled"));
    EXPECT_EQ(failureOf(modes.preparePendingLocalSaveV1({})),
              QStringLiteral("pending_local_not_enabled"));
    auto inside = owner->read<QStringList>({}, [&](const OwnerCallContext& context, Gateway&) {
        return QStringList{failureOf(modes.prepareQueuedLocalSaveV1(context, [&] { ran = true; })),
                           failureOf(modes.preparePendingLocalSaveV1(context))};
    });
    EXPECT_EQ(inside.result(), (QStringList{QStringLiteral("pending_local_inside_owner"),
                                            QStringLiteral("pending_local_inside_owner")}));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace corvel::data
