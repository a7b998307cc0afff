// The delivery rows and the foreign key check after each write follow only what changed; these
// tests change the journal in every way that can leave a peer owed an operation, or leave a
// dangling reference, and check that nothing is missed.
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/tests/sync_store/sync_store_fixture.h"

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

class SyncStoreUpkeepTest : public AttachedStoreTest {
protected:
    void SetUp() override {
        AttachedStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        authority->setActivePeers({peerA, peerB});
    }

    void addOperation(const QString& seq, const QString& state = u"applied"_s) {
        store->sql("INSERT INTO bw_sync_operations VALUES (?,?,?,X'7B7D',NULL,?,0)",
                   {u"op"_s + seq, origin, seq, state});
    }

    QStringList deliveredTo(const QString& peer) {
        QStringList ids;
        for (const SqlRow& row : store->query(
                 "SELECT operation_id FROM bw_sync_delivery WHERE peer=? ORDER BY operation_id",
                 {peer})) {
            ids << row.text(u"operation_id");
        }
        return ids;
    }

    // Pairs of an active peer and an operation it is owed, computed afresh over every row,
    // that have no delivery row.
    qint64 owedButMissing() {
        return store
            ->query(
                "SELECT count(*) AS n FROM bw_sync_peers pe, bw_sync_operations o\n"
                "LEFT JOIN bw_sync_peer_prefixes p ON p.peer=pe.device AND p.origin=o.origin\n"
                "WHERE pe.active=1 AND o.state!='staged' AND NOT (p.applied IS NOT NULL AND\n"
                "  (length(o.seq)<length(p.applied) OR\n"
                "   (length(o.seq)=length(p.applied) AND o.seq<=p.applied)))\n"
                "AND NOT EXISTS (SELECT 1 FROM bw_sync_delivery d\n"
                "  WHERE d.peer=pe.device AND d.operation_id=o.id)")
            .front()
            .value(u"n")
            .toLongLong();
    }

    QString rebuildOutcome() {
        return failureCode([&] {
            store->rebuild({}, [](const OwnerCallContext&, SyncTransaction&,
                                  const QList<sync::ProtocolOperation>&) {});
        });
    }

    const QString peerA = hexOf('a');
    const QString peerB = hexOf('b');
    const QString origin = hexOf('c');
};

TEST_F(SyncStoreUpkeepTest, EveryChangeThatOwesAPeerAnOperationGetsItsDeliveryRow) {
    store->sql("INSERT INTO bw_sync_peers VALUES (?,1)", {peerA});
    store->sql("INSERT INTO bw_sync_peer_prefixes VALUES (?,?,'10','10')", {peerA, origin});
    for (const char* seq : {"9", "10", "11"}) {
        addOperation(QLatin1String(seq));
    }
    addOperation(u"12"_s, u"staged"_s);
    store->refreshPeers({});
    EXPECT_EQ(deliveredTo(peerA), QStringList({"op11"}));
    EXPECT_EQ(deliveredTo(peerB), QStringList({"op10", "op11", "op9"}));

    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList toA;
        QStringList toB;
    };
    const QList<Step> steps = {
        {"a new applied operation",
         [&] { addOperation(u"100"_s); },
         {"op100", "op11"},
         {"op10", "op100", "op11", "op9"}},
        {"a staged operation applied",
         [&] { store->sql("UPDATE bw_sync_operations SET state='applied' WHERE id='op12'"); },
         {"op100", "op11", "op12"},
         {"op10", "op100", "op11", "op12", "op9"}},
        {"a delivery row removed while still owed",
         [&] {
             store->sql("DELETE FROM bw_sync_delivery WHERE peer=? AND operation_id='op11'",
                        {peerA});
         },
         {"op100", "op11", "op12"},
         {"op10", "op100", "op11", "op12", "op9"}},
        {"a prefix lowered",
         [&] { store->sql("UPDATE bw_sync_peer_prefixes SET applied='9' WHERE peer=?", {peerA}); },
         {"op10", "op100", "op11", "op12"},
         {"op10", "op100", "op11", "op12", "op9"}},
        {"a prefix raised leaves the rows as they are",
         [&] { store->sql("UPDATE bw_sync_peer_prefixes SET applied='99' WHERE peer=?", {peerA}); },
         {"op10", "op100", "op11", "op12"},
         {"op10", "op100", "op11", "op12", "op9"}},
        {"a prefix removed",
         [&] {
             store->sql("DELETE FROM bw_sync_delivery WHERE peer=?", {peerA});
             store->sql("DELETE FROM bw_sync_peer_prefixes WHERE peer=?", {peerA});
         },
         {"op10", "op100", "op11", "op12", "op9"},
         {"op10", "op100", "op11", "op12", "op9"}},
        {"a peer's rows removed while it was inactive, then the peer back",
         [&] {
             authority->setActivePeers({peerA});
             store->refreshPeers({});
             store->sql("DELETE FROM bw_sync_delivery WHERE peer=?", {peerB});
             store->refreshPeers({});
             EXPECT_TRUE(deliveredTo(peerB).isEmpty());
             authority->setActivePeers({peerA, peerB});
         },
         {"op10", "op100", "op11", "op12", "op9"},
         {"op10", "op100", "op11", "op12", "op9"}},
        {"the change marks lost",
         [&] {
             store->sql("DROP TRIGGER temp.corvel_delivery_mark_operation_insert");
             addOperation(u"13"_s);
         },
         {"op10", "op100", "op11", "op12", "op13", "op9"},
         {"op10", "op100", "op11", "op12", "op13", "op9"}},
        {"an operation written by another connection",
         [&] {
             const auto other = openDatabase();
             runStatement(other->connection(),
                          "INSERT INTO bw_sync_operations VALUES "
                          "('op14',?,'14',X'7B7D',NULL,'applied',0)",
                          {origin});
         },
         {"op10", "op100", "op11", "op12", "op13", "op14", "op9"},
         {"op10", "op100", "op11", "op12", "op13", "op14", "op9"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        store->refreshPeers({});
        EXPECT_EQ(deliveredTo(peerA), step.toA);
        EXPECT_EQ(deliveredTo(peerB), step.toB);
        EXPECT_EQ(owedButMissing(), 0);
    }
}

TEST_F(SyncStoreUpkeepTest, ARolledBackRefreshLeavesTheOwedRowsToTheNextOne) {
    store->refreshPeers({});
    addOperation(u"1"_s);
    EXPECT_EQ(failureCode([&] {
                  store->transaction({}, [&](const OwnerCallContext&) {
                      store->refreshPeersInside();
                      throw std::runtime_error("the write fails after the refresh");
                  });
              }),
              u"transaction_failed"_s);
    EXPECT_TRUE(deliveredTo(peerA).isEmpty());
    store->refreshPeers({});
    EXPECT_EQ(deliveredTo(peerA), QStringList({"op1"}));
    EXPECT_EQ(deliveredTo(peerB), QStringList({"op1"}));
}

TEST_F(SyncStoreUpkeepTest, ADanglingReferenceWrittenBetweenWritesIsStillFound) {
    ASSERT_EQ(rebuildOutcome(), u"ok"_s);
    ASSERT_EQ(rebuildOutcome(), u"ok"_s);

    struct Case {
        const char* name;
        std::function<void()> dangle;
    };
    const QList<Case> cases = {
        {"on this connection with foreign keys off",
         [&] {
             ASSERT_TRUE(database->connection().setForeignKeys(false).has_value());
             store->sql("INSERT INTO bw_sync_peers VALUES (?,1)", {peerA});
             store->sql("INSERT INTO bw_sync_delivery(peer,operation_id) VALUES (?,'missing')",
                        {peerA});
             ASSERT_TRUE(database->connection().setForeignKeys(true).has_value());
         }},
        {"by another connection with foreign keys off",
         [&] {
             const auto other = openDatabase([](sqlite::Connection& connection) {
                 ASSERT_TRUE(connection.setForeignKeys(false).has_value());
             });
             runStatement(other->connection(),
                          "INSERT INTO bw_sync_delivery(peer,operation_id) VALUES (?,'missing')",
                          {peerA});
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        entry.dangle();
        EXPECT_EQ(rebuildOutcome(), u"foreign_key_violation"_s);
        store->sql("DELETE FROM bw_sync_delivery WHERE operation_id='missing'");
        EXPECT_EQ(rebuildOutcome(), u"ok"_s);
    }
}

}  // namespace
}  // namespace corvel::data::testing
