#include "corvel_data/tests/sync_store/sync_store_fixture.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace corvel::data::testing {
namespace {

using Section = std::function<void(const OwnerCallContext&)>;

class SyncStoreCoreTest : public SyncStoreTest {
protected:
    void SetUp() override {
        SyncStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        database = openDatabase();
        store = attach(*database);
    }

    qint64 count(QByteArrayView sql, const QVariantList& arguments = {}) {
        return selectRows(database->connection(), sql, arguments)
            .first()
            .values.first()
            .toLongLong();
    }

    std::unique_ptr<PortfolioDatabase> database;
    std::unique_ptr<SyncStore> store;
};

TEST_F(SyncStoreCoreTest, OneStorePerDatabaseUntilDetached) {
    EXPECT_EQ(syncOutcome([&] { attach(*database); }), QStringLiteral("owner_exists"));
    store->detach({});
    std::unique_ptr<SyncStore> second;
    EXPECT_EQ(syncOutcome([&] { second = attach(*database); }), QStringLiteral("ok"));
    // A store that is destroyed without detach unregisters as well.
    second.reset();
    EXPECT_EQ(syncOutcome([&] { second = attach(*database); }), QStringLiteral("ok"));
}

TEST_F(SyncStoreCoreTest, AFailedAttachLeavesNoStoreRegistered) {
    store->detach({});
    store.reset();
    const SyncIdentity other = SyncIdentity::create(hexOf('1'), hexOf('2'), hexOf('4')).value();
    EXPECT_EQ(syncOutcome([&] { attach(*database, other); }),
              QStringLiteral("wrong_environment_or_origin"));
    EXPECT_EQ(syncOutcome([&] { store = attach(*database); }), QStringLiteral("ok"));
}

TEST_F(SyncStoreCoreTest, NestedOwnedCallsAreRefusedAtOnce) {
    const QList<std::pair<const char*, std::function<void(const OwnerCallContext&)>>> nested = {
        {"maintenance", [&](const OwnerCallContext& c) { store->maintenance(c, [](auto&) {}); }},
        {"transaction", [&](const OwnerCallContext& c) { store->transaction(c, [](auto&) {}); }},
        {"refresh peers", [&](const OwnerCallContext& c) { store->refreshPeers(c); }},
        {"detach", [&](const OwnerCallContext& c) { store->detach(c); }},
    };
    for (const auto& [name, call] : nested) {
        SCOPED_TRACE(name);
        QString inner;
        store->maintenance({}, [&](const OwnerCallContext& context) {
            inner = syncOutcome([&] { call(context); });
        });
        EXPECT_EQ(inner, QStringLiteral("reentrant_command"));
    }
    // The context of the outer call is free again.
    EXPECT_EQ(syncOutcome([&] { store->maintenance({}, [](auto&) {}); }), QStringLiteral("ok"));
}

TEST_F(SyncStoreCoreTest, FailuresInsideATransactionRollBackAndKeepTheirCause) {
    const QString peer = hexOf('a');
    const QList<std::pair<const char*, std::function<void()>>> failures = {
        {"sqlite", [&] { store->sql("INSERT INTO no_such_table VALUES (1)"); }},
        {"protocol", [&] { SyncStore::object("{\"b\":1, \"a\":2}"); }},
        {"error", [] { throw std::runtime_error("plain failure"); }},
    };
    for (const auto& [kind, fail] : failures) {
        SCOPED_TRACE(kind);
        const QString outcome = syncOutcome([&] {
            store->transaction({}, [&](const OwnerCallContext&) {
                store->sql("INSERT INTO bw_sync_peers VALUES (?,1)", {peer});
                fail();
            });
        });
        EXPECT_EQ(outcome, QStringLiteral("transaction_failed"));
        EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers"), 0);
        ASSERT_FALSE(store->diagnostics().isEmpty());
        EXPECT_TRUE(store->diagnostics().last().startsWith(QLatin1String(kind)))
            << store->diagnostics().last().toStdString();
    }
    // A sync failure passes unchanged and is no diagnostic.
    const qsizetype kept = store->diagnostics().size();
    EXPECT_EQ(syncOutcome([&] {
                  store->transaction({}, [](const OwnerCallContext&) { failSync("own_code"); });
              }),
              QStringLiteral("own_code"));
    EXPECT_EQ(store->diagnostics().size(), kept);
}

TEST_F(SyncStoreCoreTest, DetachedStoreRefusesEveryCall) {
    int listened = 0;
    store->setChangeListener([&] { ++listened; });
    store->detach({});
    const QList<std::pair<const char*, std::function<void()>>> calls = {
        {"maintenance", [&] { store->maintenance({}, [](auto&) {}); }},
        {"transaction", [&] { store->transaction({}, [](auto&) {}); }},
        {"detach", [&] { store->detach({}); }},
        {"require dataset", [&] { store->requireDataset(store->datasetGeneration()); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(syncOutcome(call), QStringLiteral("store_closed"));
    }
    EXPECT_EQ(listened, 0);
}

// Many threads each read a value and write it back increased inside owned sections: only a
// chain that lets one section run at a time keeps every increase.
TEST_F(SyncStoreCoreTest, OwnedSectionsRunOneAtATime) {
    store->sql("INSERT INTO bw_sync_peer_retry VALUES ('counter',0,'0',NULL)");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    constexpr int threads = 4;
    constexpr int rounds = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                const auto body = [&](const OwnerCallContext&) {
                    if (inside.fetch_add(1) != 0) {
                        ++overlaps;
                    }
                    const qint64 value =
                        count("SELECT attempts FROM bw_sync_peer_retry WHERE peer='counter'");
                    std::this_thread::yield();
                    store->sql("UPDATE bw_sync_peer_retry SET attempts=? WHERE peer='counter'",
                               {value + 1});
                    inside.fetch_sub(1);
                };
                if (t % 2 == 0) {
                    store->transaction({}, body);
                } else {
                    store->maintenance({}, body);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(count("SELECT attempts FROM bw_sync_peer_retry WHERE peer='counter'"),
              threads * rounds);
}

TEST_F(SyncStoreCoreTest, PeerRequestsNeverWaitAndEndWithTheirSession) {
    const Section idleCall = [&](const OwnerCallContext& c) {
        store->maintenance(c, [](auto&) {});
    };
    // On an idle store the request's calls run at once.
    EXPECT_EQ(syncOutcome([&] { store->runIncomingRequest({}, idleCall, [] { return true; }); }),
              QStringLiteral("ok"));

    // While another owned call runs, the request's call is refused instead of waiting.
    std::promise<void> entered;
    std::promise<void> release;
    std::thread local([&] {
        store->maintenance({}, [&](auto&) {
            entered.set_value();
            release.get_future().wait();
        });
    });
    entered.get_future().wait();
    const QString busy =
        syncOutcome([&] { store->runIncomingRequest({}, idleCall, [] { return true; }); });
    release.set_value();
    local.join();
    EXPECT_EQ(busy, QStringLiteral("replica_busy"));

    // The session ended while the request was handled.
    std::atomic<bool> open{true};
    QString ended;
    store->runIncomingRequest(
        {},
        [&](const OwnerCallContext& c) {
            open = false;
            ended = syncOutcome([&] { idleCall(c); });
        },
        [&] { return open.load(); });
    EXPECT_EQ(ended, QStringLiteral("replica_request_expired"));

    // Work the request left behind reaches the store after its handling returned.
    OwnerCallContext leftBehind;
    store->runIncomingRequest(
        {}, [&](const OwnerCallContext& c) { leftBehind = c; }, [] { return true; });
    EXPECT_EQ(syncOutcome([&] { idleCall(leftBehind); }),
              QStringLiteral("replica_request_expired"));
}

TEST_F(SyncStoreCoreTest, PeersRefreshWithinTheirLimits) {
    QSet<QString> peers;
    for (int i = 0; i < 32; ++i) {
        peers.insert(hexOf('c').left(62) + QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')));
    }
    ASSERT_EQ(peers.size(), 32);
    struct Case {
        const char* name;
        QSet<QString> peers;
        const char* code;
    };
    QSet<QString> thirtyOne = peers;
    thirtyOne.erase(thirtyOne.begin());
    const QList<Case> cases = {
        {"31 peers", thirtyOne, "ok"},
        {"32 peers", peers, "invalid_peers"},
        {"own device", {hexOf('1')}, "invalid_peers"},
        {"not a device id", {QStringLiteral("peer")}, "transaction_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(authority->mutex);
            authority->peers = c.peers;
        }
        EXPECT_EQ(syncOutcome([&] { store->refreshPeers({}); }), QLatin1String(c.code));
    }
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE active=1"), 31);
    {
        std::lock_guard lock(authority->mutex);
        authority->peers = {hexOf('a')};
    }
    store->refreshPeers({});
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE active=1"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE active=0"), 31);
}

TEST_F(SyncStoreCoreTest, DeliveryRowsSkipWhatThePeerAppliedAlready) {
    const QString peer = hexOf('a');
    const QString origin = hexOf('b');
    store->sql("INSERT INTO bw_sync_peers VALUES (?,0)", {peer});
    store->sql("INSERT INTO bw_sync_peer_prefixes VALUES (?,?,'10','10')", {peer, origin});
    for (const char* seq : {"9", "10", "11", "100"}) {
        store->sql("INSERT INTO bw_sync_operations VALUES (?,?,?,X'7B7D',NULL,'applied',0)",
                   {QStringLiteral("op") + QLatin1String(seq), origin, QLatin1String(seq)});
    }
    store->sql("INSERT INTO bw_sync_operations VALUES ('staged12',?,'12',X'7B7D',NULL,'staged',0)",
               {origin});
    {
        std::lock_guard lock(authority->mutex);
        authority->peers = {peer};
    }
    store->refreshPeers({});
    QStringList delivered;
    for (const SqlRow& row :
         store->query("SELECT operation_id FROM bw_sync_delivery ORDER BY operation_id")) {
        delivered << row.text(u"operation_id");
    }
    EXPECT_EQ(delivered, QStringList({"op100", "op11"}));
}

TEST_F(SyncStoreCoreTest, DatasetChecksFollowTheAuthority) {
    const QString initial = store->datasetGeneration();
    EXPECT_EQ(initial.size(), 64);
    EXPECT_FALSE(store->datasetReplacement().has_value());
    EXPECT_EQ(syncOutcome([&] { store->requireDataset(initial); }), QStringLiteral("ok"));
    EXPECT_EQ(syncOutcome([&] { store->requireDataset(hexOf('e')); }),
              QStringLiteral("dataset_replacement_required"));
    {
        std::lock_guard lock(authority->mutex);
        authority->currentDataset = hexOf('e');
    }
    EXPECT_EQ(syncOutcome([&] { store->transaction({}, [](auto&) {}); }),
              QStringLiteral("dataset_replacement_required"));
    EXPECT_EQ(syncOutcome([&] { store->maintenance({}, [](auto&) {}); }), QStringLiteral("ok"));
}

TEST_F(SyncStoreCoreTest, ForeignKeyCheckFindsBrokenRows) {
    EXPECT_EQ(syncOutcome([&] { store->foreignKeys(); }), QStringLiteral("ok"));
    ASSERT_TRUE(database->connection().setForeignKeys(false));
    store->sql("INSERT INTO bw_sync_issues VALUES ('missing','code')");
    ASSERT_TRUE(database->connection().setForeignKeys(true));
    EXPECT_EQ(syncOutcome([&] { store->foreignKeys(); }), QStringLiteral("foreign_key_violation"));
}

}  // namespace
}  // namespace corvel::data::testing
