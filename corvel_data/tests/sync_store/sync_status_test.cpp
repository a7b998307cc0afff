#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/tests/sync_store/sync_store_fixture.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <future>
#include <thread>

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

// Forwards to the test group and runs a hook at each current-dataset check, which every store
// transaction makes when it begins and before it commits.
class StatusHookAuthority final : public TrustSyncAuthority {
public:
    explicit StatusHookAuthority(std::shared_ptr<TestTrustAuthority> inner)
        : inner_(std::move(inner)) {}

    QString currentMembership() override { return inner_->currentMembership(); }
    QSet<QString> activePeers() override { return inner_->activePeers(); }
    void requireCurrentDataset(const QString& generation) override {
        ++datasetChecks;
        if (atDatasetCheck) {
            atDatasetCheck(datasetChecks);
        }
        inner_->requireCurrentDataset(generation);
    }
    void verifyClock(const sync::CanonicalMap& clock) override { inner_->verifyClock(clock); }
    void verifyClockProof(const sync::CanonicalMap& proof) override {
        inner_->verifyClockProof(proof);
    }
    void verifyCheckpoint(const QString& peer, const QByteArray& message) override {
        inner_->verifyCheckpoint(peer, message);
    }
    void verifyOperation(const sync::CanonicalMap& signedOperation) override {
        inner_->verifyOperation(signedOperation);
    }
    void verifyDatasetOperation(const sync::CanonicalMap& certificate,
                                const sync::CanonicalMap& signedOperation) override {
        inner_->verifyDatasetOperation(certificate, signedOperation);
    }
    QString verifyReplacement(const sync::CanonicalMap& certificate) override {
        return inner_->verifyReplacement(certificate);
    }

    int datasetChecks = 0;
    std::function<void(int)> atDatasetCheck;

private:
    std::shared_ptr<TestTrustAuthority> inner_;
};

QString statusTextAt(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    return value != nullptr && value->toString() != nullptr ? *value->toString() : u"<none>"_s;
}

sync::CanonicalList statusListAt(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    return value != nullptr && value->toArray() != nullptr ? *value->toArray()
                                                           : sync::CanonicalList{};
}

class SyncStatusTest : public AttachedStoreTest {
protected:
    std::unique_ptr<SyncStore> attachStore(PortfolioDatabase& on) override {
        hooked = std::make_shared<StatusHookAuthority>(authority);
        return SyncStore::attach({}, hooked, files, std::make_shared<TestOriginClock>(authority, 0),
                                 on, identity());
    }

    void SetUp() override {
        AttachedStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        self = identity().origin();
        peerA = authority->member(1).key.device();
        peerB = authority->member(2).key.device();
    }

    // A local operation of this desktop changing the records (entity, id) given.
    sync::ProtocolOperation local(std::uint64_t seq,
                                  const QList<std::pair<QString, QString>>& records) {
        sync::testing::OperationRecipe recipe;
        recipe.origin = self;
        recipe.seq = seq;
        recipe.prev = seq == 1 ? sync::CanonicalValue() : sync::CanonicalValue(hexOf('1'));
        if (seq > 1) {
            recipe.context = sync::testing::points({{self, seq - 1}});
        }
        int unit = 0;
        for (const auto& [entity, id] : records) {
            recipe.changes.append(
                sync::testing::change(entity, id, u"part"_s + QString::number(unit++)));
        }
        const sync::ProtocolOperation operation = recipe.build();
        journal::insert(database->connection(), operation, true);
        return operation;
    }

    sync::CanonicalMap status() { return store->syncStatus({}); }

    static qint64 number(const sync::CanonicalMap& map, const char* key) {
        return map.value(QString::fromLatin1(key)).toInteger().value_or(-1);
    }

    static QList<std::pair<QString, qint64>> peers(const sync::CanonicalMap& map) {
        QList<std::pair<QString, qint64>> list;
        for (const sync::CanonicalValue& peer : statusListAt(map, u"peers"_s)) {
            const sync::CanonicalMap entry = sync::object(peer).value();
            list.append({statusTextAt(entry, u"peer"_s), number(entry, "pending_records")});
        }
        return list;
    }

    std::shared_ptr<StatusHookAuthority> hooked;
    QString self;
    QString peerA;
    QString peerB;
};

TEST_F(SyncStatusTest, WithoutPeersEveryUnqueuedLocalRecordIsPending) {
    authority->setActivePeers({});
    store->refreshPeers({});
    local(1, {{u"guest"_s, u"g1"_s}, {u"guest"_s, u"g1"_s}, {u"guest"_s, u"g2"_s}});
    local(2, {{u"guest"_s, u"g2"_s}, {u"booking"_s, u"g2"_s}});
    sync::CanonicalMap map = status();
    EXPECT_EQ(map.keys(), QList<QString>({u"membership"_s, u"pending_records"_s, u"staged"_s,
                                          u"issues"_s, u"peers"_s, u"retries"_s, u"runs"_s,
                                          u"foreground_reconstruction_required"_s}));
    EXPECT_EQ(map.value(u"membership"_s), sync::CanonicalValue(authority->membership().digest));
    // g1 twice and g2 in both operations count once each; booking g2 is another record.
    EXPECT_EQ(number(map, "pending_records"), 3);
    EXPECT_TRUE(peers(map).isEmpty());

    // A former peer (still known from the attach) that applied the origin up to 1 covers the first
    // operation (now applied).
    store->sql("UPDATE bw_sync_operations SET state='applied' WHERE seq='1'");
    store->sql("INSERT INTO bw_sync_peer_prefixes VALUES (?,?,'1','1')", {peerA, self});
    EXPECT_EQ(number(status(), "pending_records"), 2);
}

TEST_F(SyncStatusTest, WithPeersLocalRecordsCountThroughTheirDeliveries) {
    const sync::ProtocolOperation first = local(1, {{u"guest"_s, u"g1"_s}});
    local(2, {{u"guest"_s, u"g2"_s}});
    authority->setActivePeers({peerB, peerA});
    sync::CanonicalMap map = status();
    QList<std::pair<QString, qint64>> expected = {{peerA, 2}, {peerB, 2}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(peers(map), expected);
    EXPECT_EQ(number(map, "pending_records"), 2);

    // Applied by both peers: nothing pending, each peer listed with 0.
    store->sql("UPDATE bw_sync_delivery SET applied=1");
    map = status();
    EXPECT_EQ(number(map, "pending_records"), 0);
    EXPECT_EQ(peers(map),
              (QList<std::pair<QString, qint64>>{{expected[0].first, 0}, {expected[1].first, 0}}));
    // Only one peer remains; the other's delivery no longer counts.
    store->sql("UPDATE bw_sync_delivery SET applied=0 WHERE peer=? AND operation_id=?",
               {peerB, first.id()});
    authority->setActivePeers({peerA});
    EXPECT_EQ(number(status(), "pending_records"), 0);
    authority->setActivePeers({peerB});
    EXPECT_EQ(number(status(), "pending_records"), 1);
}

TEST_F(SyncStatusTest, CountersRetriesAndRuns) {
    authority->setActivePeers({peerA});
    const sync::ProtocolOperation staged = local(1, {{u"guest"_s, u"g1"_s}});
    store->sql("UPDATE bw_sync_operations SET state='staged', local=0");
    store->sql("INSERT INTO bw_sync_issues VALUES (?, 'foreground_reconstruction_required')",
               {staged.id()});
    store->sql("INSERT INTO bw_sync_peer_retry VALUES (?,2,'1700',NULL)", {peerA});
    const auto run = [&](const char* id, const char* kind, const QString& peer) {
        store->sql("INSERT INTO bw_sync_runs VALUES (?,?)",
                   {QString::fromLatin1(id),
                    SyncStore::bytes(sync::CanonicalMap{{u"kind"_s, QString::fromLatin1(kind)},
                                                        {u"peer"_s, peer}})});
    };
    run("r1", "initial", peerA);
    run("r2", "delivery", peerA);
    run("r3", "repair", peerA);
    run("r4", "delivery", peerB);
    run("r5", "delivery_retry_completion", peerA);
    run("r6", "delivery", peerA);

    const sync::CanonicalMap map = status();
    EXPECT_EQ(number(map, "staged"), 1);
    EXPECT_EQ(number(map, "issues"), 1);
    EXPECT_EQ(number(map, "pending_records"), 1);
    EXPECT_EQ(map.value(u"foreground_reconstruction_required"_s), sync::CanonicalValue(true));
    const sync::CanonicalList retries = statusListAt(map, u"retries"_s);
    ASSERT_EQ(retries.size(), 1);
    const sync::CanonicalMap retry = sync::object(retries.first()).value();
    EXPECT_EQ(retry.keys(), QList<QString>({u"peer"_s, u"attempts"_s, u"due"_s, u"failure"_s}));
    EXPECT_EQ(number(retry, "attempts"), 2);
    EXPECT_TRUE(retry.value(u"failure"_s).isNull());
    QStringList kinds;
    for (const sync::CanonicalValue& value : statusListAt(map, u"runs"_s)) {
        const sync::CanonicalMap record = sync::object(value).value();
        kinds << statusTextAt(record, u"kind"_s) + u'@' +
                     (statusTextAt(record, u"peer"_s) == peerA ? u"A"_s : u"B"_s);
    }
    // The newest other run first, then the delivery runs of active peers, newest first.
    EXPECT_EQ(kinds, QStringList({u"repair@A"_s, u"delivery@A"_s, u"delivery@A"_s}));
}

TEST_F(SyncStatusTest, AMembershipChangeDuringTheReadFailsIt) {
    // The second check is the end of the first transaction: the membership changes after the
    // cut was read.
    hooked->datasetChecks = 0;
    hooked->atDatasetCheck = [&](int check) {
        if (check == 2) {
            authority->changeMembership();
        }
    };
    EXPECT_EQ(failureCode([&] { status(); }), u"membership_changed"_s);
    hooked->atDatasetCheck = {};
    EXPECT_EQ(failureCode([&] { status(); }), u"ok"_s);
}

TEST_F(SyncStatusTest, StatusInsideAnOwnedSectionIsRefused) {
    QString inner;
    store->maintenance({}, [&](const OwnerCallContext& context) {
        inner = failureCode([&] { store->syncStatus(context); });
    });
    EXPECT_EQ(inner, u"reentrant_command"_s);
    store->detach({});
    EXPECT_EQ(failureCode([&] { status(); }), u"store_closed"_s);
}

TEST_F(SyncStatusTest, APeerRequestNeverWaitsForAnotherStatusRead) {
    // Another status read is in the middle of its cut: a peer's status read is refused at once.
    std::promise<void> reading;
    std::promise<void> release;
    hooked->atDatasetCheck = [&](int check) {
        if (check == 2) {
            reading.set_value();
            release.get_future().wait();
        }
    };
    std::thread other([&] { (void)status(); });
    reading.get_future().wait();
    const QString busy = failureCode([&] {
        store->runIncomingRequest(
            {}, [&](const OwnerCallContext& c) { store->syncStatus(c); }, [] { return true; });
    });
    release.set_value();
    other.join();
    EXPECT_EQ(busy, u"replica_busy"_s);
    hooked->atDatasetCheck = {};
    EXPECT_EQ(failureCode([&] {
                  store->runIncomingRequest(
                      {}, [&](const OwnerCallContext& c) { store->syncStatus(c); },
                      [] { return true; });
              }),
              u"ok"_s);
}

TEST_F(SyncStatusTest, InventoryOffersOnlyTheJournalTables) {
    local(1, {{u"guest"_s, u"g1"_s}});
    const QList<SqlRow> rows = store->inventory({}, u"operations"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().columns,
              QStringList({"id", "origin", "seq", "unsigned", "signed", "state", "local"}));
    EXPECT_TRUE(store->inventory({}, u"issues"_s).isEmpty());
    for (const QString& name : {u"scope"_s, u"peers"_s, u"dataset"_s, u"migrations"_s,
                                u"bw_sync_operations"_s, u"operations; DROP TABLE x"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(failureCode([&] { store->inventory({}, name); }), u"invalid_inventory"_s);
    }
}

TEST_F(SyncStatusTest, LocalClockIsTheStoredReading) {
    EXPECT_FALSE(store->localClock({}).has_value());
    const sync::CanonicalMap clock = sync::testing::clock(1234, 2);
    store->sql("UPDATE bw_sync_scope SET clock=?", {SyncStore::bytes(clock)});
    const auto read = store->localClock({});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(SyncStore::bytes(*read), SyncStore::bytes(clock));
    store->sql("UPDATE bw_sync_scope SET clock=X'7B20207D'");
    EXPECT_EQ(failureCode([&] { store->localClock({}); }), u"transaction_failed"_s);
}

}  // namespace
}  // namespace corvel::data::testing
