#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/tests/sync_store/sync_store_fixture.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

QList<sync::ProtocolOperation> transactionTestBatch(std::uint64_t start, int count) {
    sync::testing::AtomicBatchRecipe recipe;
    recipe.start = start;
    for (int i = 0; i < count; ++i) {
        recipe.parts.append(sync::CanonicalList{
            sync::testing::change(u"guest"_s, u"member-"_s + QString::number(i))});
    }
    return recipe.build();
}

sync::ProtocolOperation transactionTestOperation(std::uint64_t seq) {
    sync::testing::OperationRecipe recipe;
    recipe.origin = sync::testing::kOriginB;
    recipe.seq = seq;
    recipe.prev = seq == 1 ? sync::CanonicalValue() : sync::CanonicalValue(hexOf('1'));
    if (seq > 1) {
        recipe.context = sync::testing::points({{sync::testing::kOriginB, seq - 1}});
    }
    recipe.changes = {sync::testing::change(u"guest"_s, u"single-"_s + QString::number(seq))};
    return recipe.build();
}

QByteArray transactionTestBytes(const sync::ProtocolOperation& operation) {
    return sync::canonicalBytes(operation.value()).value();
}

class SyncTransactionTest : public AttachedStoreTest {
protected:
    void SetUp() override {
        AttachedStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        store->sql("CREATE TABLE domain_rows (id INTEGER PRIMARY KEY, name TEXT)");
    }

    // The handle inside a store transaction, closed when the callback returns, as the store's
    // operations hand it out.
    void withHandle(const std::function<void(SyncTransaction&)>& callback) {
        store->transaction({}, [&](const OwnerCallContext&) {
            SyncTransaction handle(*database);
            struct End {
                SyncTransaction& handle;
                ~End() { handle.close(); }
            } end{handle};
            callback(handle);
        });
    }

    void insert(const sync::ProtocolOperation& operation, const char* state) {
        journal::insert(database->connection(), operation, false);
        store->sql("UPDATE bw_sync_operations SET state=? WHERE id=?",
                   {QString::fromLatin1(state), operation.id()});
    }
};

TEST_F(SyncTransactionTest, AHandleKeptPastItsCallbackIsEnded) {
    const sync::ProtocolOperation operation = transactionTestOperation(1);
    SyncTransaction* kept = nullptr;
    std::unique_ptr<SyncTransaction> handle = std::make_unique<SyncTransaction>(*database);
    kept = handle.get();
    EXPECT_EQ(failureCode([&] { kept->select(u"SELECT 1"_s); }), u"ok"_s);
    kept->close();
    const QList<std::pair<const char*, std::function<void()>>> calls = {
        {"select", [&] { kept->select(u"SELECT 1"_s); }},
        {"execute", [&] { kept->execute(u"DELETE FROM domain_rows"_s); }},
        {"require database", [&] { kept->requireDatabase(*database); }},
        {"defer", [&] { kept->deferForeignKeyChecks(); }},
        {"original bytes", [&] { kept->originalBytesFor(operation); }},
        {"committed bytes", [&] { kept->committedOriginalBytes(); }},
        {"staged", [&] { kept->stagedOperation(operation.id()); }},
        {"committed", [&] { kept->committedOperations(); }},
        {"resolutions", [&] { kept->resolutionRecords(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureCode(call), u"transaction_ended"_s);
    }
}

TEST_F(SyncTransactionTest, StatementsReachOnlyTheRecordTables) {
    struct Case {
        const char* sql;
        bool write;
        const char* code;
    };
    const Case cases[] = {
        {"  \n insert into domain_rows (name) values ('a')", true, "ok"},
        {"UPDATE domain_rows SET name='b'", true, "ok"},
        {"delete FROM domain_rows WHERE name='nothing'", true, "ok"},
        {"\tselect name from domain_rows", false, "ok"},
        {"SELECT name FROM domain_rows", true, "invalid_domain_statement"},
        {"UPDATE domain_rows SET name='c'", false, "invalid_domain_statement"},
        {"WITH x AS (SELECT 1) SELECT * FROM x", false, "invalid_domain_statement"},
        {"WITH x AS (SELECT 1) DELETE FROM domain_rows", true, "invalid_domain_statement"},
        {"INSERTED", true, "invalid_domain_statement"},
        {"SELECT * FROM BW_Sync_Operations", false, "invalid_domain_statement"},
        {"DELETE FROM bw_sync_peers", true, "invalid_domain_statement"},
        {"INSERT INTO domain_rows (name) VALUES ('bw_sync_x')", true, "invalid_domain_statement"},
        {"SELECT * FROM domain_rows WHERE name IN (SELECT device FROM bw_sync_peers)", false,
         "invalid_domain_statement"},
        {"SELECT * FROM bw_local_intent_x", false, "invalid_domain_statement"},
        {"SELECT * FROM BW_PENDING_LOCAL_commands", false, "invalid_domain_statement"},
        {"CREATE TABLE other (a)", true, "invalid_domain_statement"},
    };
    withHandle([&](SyncTransaction& handle) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sql);
            const QString sql = QString::fromLatin1(c.sql);
            EXPECT_EQ(
                failureCode([&] { c.write ? handle.execute(sql) : (void)handle.select(sql); }),
                QLatin1String(c.code));
        }
        const QList<SqlRow> rows =
            handle.select(u"SELECT id,name FROM domain_rows WHERE id=?"_s, {qint64(1)});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().text(u"name"), u"b"_s);
        EXPECT_EQ(failureCode([&] { handle.requireDatabase(*database); }), u"ok"_s);
        auto other = openDatabase();
        EXPECT_EQ(failureCode([&] { handle.requireDatabase(*other); }),
                  u"wrong_projection_owner"_s);
    });
}

TEST_F(SyncTransactionTest, ForeignKeyChecksWaitForTheCommit) {
    store->sql("CREATE TABLE domain_children (parent INTEGER REFERENCES domain_rows(id))");
    // Deferred, a child may come before its parent within the transaction.
    withHandle([&](SyncTransaction& handle) {
        handle.deferForeignKeyChecks();
        handle.execute(u"INSERT INTO domain_children VALUES (7)"_s);
        handle.execute(u"INSERT INTO domain_rows VALUES (7,'parent')"_s);
    });
    // A child left without a parent fails the commit, and nothing of it stays.
    EXPECT_EQ(failureCode([&] {
                  withHandle([&](SyncTransaction& handle) {
                      handle.deferForeignKeyChecks();
                      handle.execute(u"INSERT INTO domain_children VALUES (8)"_s);
                  });
              }),
              u"transaction_failed"_s);
    EXPECT_EQ(store->query("SELECT count(*) AS n FROM domain_children").first().value(u"n"),
              QVariant(qint64(1)));

    ASSERT_TRUE(database->connection().setForeignKeys(false));
    SyncTransaction handle(*database);
    EXPECT_EQ(failureCode([&] { handle.deferForeignKeyChecks(); }),
              u"unsafe_database_configuration"_s);
}

TEST_F(SyncTransactionTest, OriginalBytesComeInMemberOrder) {
    const QList<sync::ProtocolOperation> members = transactionTestBatch(1, 300);
    for (const sync::ProtocolOperation& member : members) {
        insert(member, "applied");
    }
    const sync::ProtocolOperation command = sync::ProtocolOperation::command(members);
    const sync::ProtocolOperation single = transactionTestOperation(1);
    insert(single, "staged");
    withHandle([&](SyncTransaction& handle) {
        const QList<QByteArray> bytes = handle.originalBytesFor(command);
        ASSERT_EQ(bytes.size(), 300);
        for (int i = 0; i < 300; i += 37) {
            EXPECT_EQ(bytes.at(i), transactionTestBytes(members.at(i)));
        }
        EXPECT_EQ(bytes.last(), transactionTestBytes(members.last()));
        EXPECT_EQ(handle.originalBytesFor(single), QList{transactionTestBytes(single)});
    });
}

TEST_F(SyncTransactionTest, OriginalBytesRefuseMissingOrForeignRows) {
    const QList<sync::ProtocolOperation> members = transactionTestBatch(1, 3);
    for (const sync::ProtocolOperation& member : members) {
        insert(member, "applied");
    }
    const sync::ProtocolOperation command = sync::ProtocolOperation::command(members);
    const sync::ProtocolOperation absent = transactionTestOperation(5);
    withHandle([&](SyncTransaction& handle) {
        EXPECT_EQ(failureCode([&] { handle.originalBytesFor(absent); }),
                  u"operation_original_missing"_s);
    });
    store->sql("DELETE FROM bw_sync_operations WHERE id=?", {members.at(1).id()});
    withHandle([&](SyncTransaction& handle) {
        EXPECT_EQ(failureCode([&] { handle.originalBytesFor(command); }),
                  u"operation_original_missing"_s);
    });
    journal::insert(database->connection(), members.at(1), false);
    store->sql("UPDATE bw_sync_operations SET unsigned=? WHERE id=?",
               {transactionTestBytes(members.at(2)), members.at(1).id()});
    withHandle([&](SyncTransaction& handle) {
        EXPECT_EQ(failureCode([&] { handle.originalBytesFor(command); }), u"journal_corrupt"_s);
    });
    store->sql("UPDATE bw_sync_operations SET unsigned=X'7B7D' WHERE id=?", {members.at(1).id()});
    withHandle([&](SyncTransaction& handle) {
        EXPECT_EQ(failureCode([&] { handle.originalBytesFor(command); }), u"journal_corrupt"_s);
    });
}

TEST_F(SyncTransactionTest, StagedOperationsAndCommittedReads) {
    const QList<sync::ProtocolOperation> staged = transactionTestBatch(1, 3);
    for (const sync::ProtocolOperation& member : staged) {
        insert(member, "staged");
    }
    const sync::ProtocolOperation applied = transactionTestOperation(1);
    const sync::ProtocolOperation pending = transactionTestOperation(2);
    insert(applied, "applied");
    insert(pending, "sign_pending");
    withHandle([&](SyncTransaction& handle) {
        EXPECT_EQ(handle.stagedOperation(staged.at(0).id()).id(), staged.at(2).id());
        EXPECT_EQ(failureCode([&] { handle.stagedOperation(applied.id()); }),
                  u"operation_not_staged"_s);
        EXPECT_EQ(failureCode([&] { handle.stagedOperation(hexOf('0')); }),
                  u"operation_not_staged"_s);
        EXPECT_EQ(handle.committedOriginalBytes(),
                  QList({transactionTestBytes(applied), transactionTestBytes(pending)}));
        const QList<sync::ProtocolOperation> committed = handle.committedOperations();
        ASSERT_EQ(committed.size(), 2);
        EXPECT_EQ(committed.at(0).id(), applied.id());
        EXPECT_TRUE(handle.resolutionRecords().isEmpty());
    });
    // One member applied: the batch is no longer whole in the staged state.
    store->sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?", {staged.at(2).id()});
    withHandle([&](SyncTransaction& handle) {
        EXPECT_EQ(failureCode([&] { handle.stagedOperation(staged.at(0).id()); }),
                  u"mutation_batch_incomplete"_s);
        // Committed reads join the batch as soon as it is whole among the committed rows.
        EXPECT_EQ(failureCode([&] { handle.committedOperations(); }),
                  u"mutation_batch_incomplete"_s);
    });
}

TEST_F(SyncTransactionTest, ResolutionRecordsAreFrozenByRowId) {
    const sync::ProtocolOperation applied = transactionTestOperation(1);
    insert(applied, "applied");
    for (const char* id : {"r2", "r1"}) {
        store->sql("INSERT INTO bw_sync_resolutions VALUES (?,?,?)",
                   {QString::fromLatin1(id), applied.id(),
                    SyncStore::bytes(sync::CanonicalMap{{u"winner"_s, QString::fromLatin1(id)}})});
    }
    withHandle([&](SyncTransaction& handle) {
        const QList<sync::CanonicalMap> records = handle.resolutionRecords();
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records.at(0).keys(), QList<QString>({u"id"_s, u"operation"_s, u"record"_s}));
        EXPECT_EQ(records.at(0).value(u"id"_s), sync::CanonicalValue(u"r1"_s));
        EXPECT_EQ(records.at(0).value(u"operation"_s), sync::CanonicalValue(applied.id()));
        EXPECT_EQ(SyncStore::bytes(records.at(1).value(u"record"_s)),
                  QByteArray(R"({"winner":"r2"})"));
    });
}

}  // namespace
}  // namespace corvel::data::testing
