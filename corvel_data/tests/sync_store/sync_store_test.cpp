#include "corvel_data/tests/sync_store/sync_store_fixture.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/reconcile/initial_dataset.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace corvel::data::testing {
namespace {

using Section = std::function<void(const OwnerCallContext&)>;

class SyncStoreCoreTest : public AttachedStoreTest {
protected:
    qint64 count(QByteArrayView sql, const QVariantList& arguments = {}) {
        return selectRows(database->connection(), sql, arguments)
            .first()
            .values.first()
            .toLongLong();
    }
};

TEST_F(SyncStoreCoreTest, OneStorePerDatabaseUntilDetached) {
    EXPECT_EQ(failureCode([&] { attach(*database); }), QStringLiteral("owner_exists"));
    store->detach({});
    std::unique_ptr<SyncStore> second;
    EXPECT_EQ(failureCode([&] { second = attach(*database); }), QStringLiteral("ok"));
    // A store that is destroyed without detach unregisters as well.
    second.reset();
    EXPECT_EQ(failureCode([&] { second = attach(*database); }), QStringLiteral("ok"));
}

TEST_F(SyncStoreCoreTest, AFailedAttachLeavesNoStoreRegistered) {
    store->detach({});
    store.reset();
    const SyncIdentity other =
        SyncIdentity::create(identity().device(), identity().environment(), hexOf('4')).value();
    EXPECT_EQ(failureCode([&] { attach(*database, other); }),
              QStringLiteral("wrong_environment_or_origin"));
    EXPECT_EQ(failureCode([&] { store = attach(*database); }), QStringLiteral("ok"));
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
            inner = failureCode([&] { call(context); });
        });
        EXPECT_EQ(inner, QStringLiteral("reentrant_command"));
    }
    // The context of the outer call is free again.
    EXPECT_EQ(failureCode([&] { store->maintenance({}, [](auto&) {}); }), QStringLiteral("ok"));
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
        const QString outcome = failureCode([&] {
            store->transaction({}, [&](const OwnerCallContext&) {
                store->sql("INSERT INTO bw_sync_peers VALUES (?,1)", {peer});
                fail();
            });
        });
        EXPECT_EQ(outcome, QStringLiteral("transaction_failed"));
        EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE device=?", {peer}), 0);
        ASSERT_FALSE(store->diagnostics().isEmpty());
        EXPECT_TRUE(store->diagnostics().last().startsWith(QLatin1String(kind)))
            << store->diagnostics().last().toStdString();
    }
    // A sync failure passes unchanged and is no diagnostic.
    const qsizetype kept = store->diagnostics().size();
    EXPECT_EQ(failureCode([&] {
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
        EXPECT_EQ(failureCode(call), QStringLiteral("store_closed"));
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
    EXPECT_EQ(failureCode([&] { store->runIncomingRequest({}, idleCall, [] { return true; }); }),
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
        failureCode([&] { store->runIncomingRequest({}, idleCall, [] { return true; }); });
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
            ended = failureCode([&] { idleCall(c); });
        },
        [&] { return open.load(); });
    EXPECT_EQ(ended, QStringLiteral("replica_request_expired"));

    // Work the request left behind reaches the store after its handling returned.
    OwnerCallContext leftBehind;
    store->runIncomingRequest(
        {}, [&](const OwnerCallContext& c) { leftBehind = c; }, [] { return true; });
    EXPECT_EQ(failureCode([&] { idleCall(leftBehind); }),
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
        {"own device", {identity().device()}, "invalid_peers"},
        {"not a device id", {QStringLiteral("peer")}, "transaction_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        authority->setActivePeers(c.peers);
        EXPECT_EQ(failureCode([&] { store->refreshPeers({}); }), QLatin1String(c.code));
    }
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE active=1"), 31);
    authority->setActivePeers({hexOf('a')});
    store->refreshPeers({});
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE active=1"), 1);
    // The 31 of before and the group's two peers of the attach.
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_peers WHERE active=0"), 33);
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
    authority->setActivePeers({peer});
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
    EXPECT_EQ(failureCode([&] { store->requireDataset(initial); }), QStringLiteral("ok"));
    EXPECT_EQ(failureCode([&] { store->requireDataset(hexOf('e')); }),
              QStringLiteral("dataset_replacement_required"));
    authority->setCurrentDataset(hexOf('e'));
    EXPECT_EQ(failureCode([&] { store->transaction({}, [](auto&) {}); }),
              QStringLiteral("dataset_replacement_required"));
    EXPECT_EQ(failureCode([&] { store->maintenance({}, [](auto&) {}); }), QStringLiteral("ok"));
}

TEST_F(SyncStoreCoreTest, OperationsMustBelongToTheStoresScope) {
    struct Case {
        const char* name;
        QString environment;
        QString channel;
        std::optional<QString> generation;
        const char* code;
    };
    const QString environment = authority->environment();
    const QList<Case> cases = {
        {"own scope", environment, "production", std::nullopt, "ok"},
        {"another environment", hexOf('9'), "production", std::nullopt, "wrong_scope"},
        {"development channel", environment, "development", std::nullopt, "wrong_scope"},
        {"another dataset", environment, "production", hexOf('8'), "dataset_replacement_required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync::testing::OperationRecipe recipe;
        recipe.environment = c.environment;
        recipe.channel = c.channel;
        recipe.generation = c.generation;
        recipe.changes = {sync::testing::change("guest", "g1")};
        const sync::ProtocolOperation operation = recipe.build();
        EXPECT_EQ(failureCode([&] { store->scope(operation); }), QLatin1String(c.code));
    }
}

TEST_F(SyncStoreCoreTest, ForeignKeyCheckFindsBrokenRows) {
    EXPECT_EQ(failureCode([&] { store->foreignKeys(); }), QStringLiteral("ok"));
    ASSERT_TRUE(database->connection().setForeignKeys(false));
    store->sql("INSERT INTO bw_sync_issues VALUES ('missing','code')");
    ASSERT_TRUE(database->connection().setForeignKeys(true));
    EXPECT_EQ(failureCode([&] { store->foreignKeys(); }), QStringLiteral("foreign_key_violation"));
}

class SyncStoreDatasetTest : public SyncStoreCoreTest {
protected:
    sync::CanonicalMap replacement(const QString& environment) const {
        return sync::CanonicalMap{
            {"version", "1"},
            {"environment", environment},
            {"channel", "production"},
            {"membership", authority->membership().digest},
            {"issuer", authority->member(1).key.device()},
            {"run", hexOf('4')},
            {"sequence", "1"},
            {"previous", sync::initialDataset(environment, "production").value()},
            {"schema", "61"},
            {"content_contract", "1"},
            {"source_sha256", hexOf('5')},
            {"records_sha256", hexOf('6')},
            {"documents_sha256", hexOf('7')},
        };
    }

    // Stores the certificate as the installed one and attaches again.
    QString reattachWith(const sync::CanonicalMap& certificate) {
        store->transaction({}, [&](const OwnerCallContext&) {
            store->sql("INSERT INTO bw_sync_dataset VALUES (1,?)", {SyncStore::bytes(certificate)});
        });
        store->detach({});
        store.reset();
        return failureCode([&] { store = attach(*database); });
    }
};

TEST_F(SyncStoreDatasetTest, AnInstalledCertificateNamesTheGeneration) {
    const sync::CanonicalMap record = replacement(authority->environment());
    ASSERT_EQ(reattachWith(authority->certificate(1, record)), QStringLiteral("ok"));
    const auto installed = store->datasetReplacement();
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(SyncStore::bytes(installed->record()), SyncStore::bytes(record));
    EXPECT_EQ(store->datasetGeneration(), installed->id());
    EXPECT_NE(store->datasetGeneration(),
              sync::initialDataset(authority->environment(), "production").value());
    EXPECT_EQ(failureCode([&] { store->requireDataset(installed->id()); }), QStringLiteral("ok"));
    EXPECT_EQ(store->verifyDatasetCertificate(authority->certificate(1, record)),
              authority->member(1).origin);
}

TEST_F(SyncStoreDatasetTest, CertificateChecksRefuseInOrder) {
    const sync::CanonicalMap record = replacement(authority->environment());
    const sync::CanonicalMap good = authority->certificate(1, record);
    const auto with = [&](const QString& key, const sync::CanonicalValue& value) {
        sync::CanonicalMap changed = good;
        changed.insert(key, value);
        return changed;
    };
    sync::CanonicalMap commit = sync::object(good.value("commit")).value();
    commit.insert("baseline_sha256", "ABC");
    sync::CanonicalMap unsigned_ = good;
    unsigned_.remove("signature");
    const QList<std::pair<const char*, sync::CanonicalMap>> cases = {
        {"unknown_or_missing_field", with("extra", "x")},
        {"unknown_or_missing_field", unsigned_},
        {"unknown_or_missing_field", with("replacement", sync::CanonicalMap{{"version", "1"}})},
        {"invalid_token", with("signature", "not a signature")},
        {"invalid_digest", with("commit", commit)},
        {"dataset_scope_mismatch", authority->certificate(1, replacement(hexOf('9')))},
        {"dataset_proposal_unauthorized",
         with("signature", authority->member(2).key.sign(u"dataset_proposal", record))},
    };
    for (const auto& [code, certificate] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(failureCode([&] { store->verifyDatasetCertificate(certificate); }),
                  QLatin1String(code));
    }
}

TEST_F(SyncStoreDatasetTest, AttachRefusesACertificateOfAnotherScope) {
    const QString outcome = reattachWith(authority->certificate(1, replacement(hexOf('9'))));
    EXPECT_EQ(outcome, QStringLiteral("dataset_scope_mismatch"));
    EXPECT_EQ(count("SELECT count(*) FROM bw_sync_dataset"), 1);
}

}  // namespace
}  // namespace corvel::data::testing
