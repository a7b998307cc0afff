#include "corvel_data/capture/native_local_outbox.h"

#include "corvel_data/capture/canonical_native_tables.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace corvel::data {
namespace {

constexpr char outboxIncarnation[] =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

QString codeOf(const CaptureSchemaError& error) {
    const auto* failure = std::get_if<sync::SyncFailure>(&error);
    return failure == nullptr ? QStringLiteral("<read failure>") : failure->code;
}

class NativeLocalOutbox : public sqlite::testing::SqliteTest {
protected:
    sqlite::Connection connection = open();

    NativeLocalOutboxV1 outbox(const QString& dataset = QStringLiteral("workspace-1"),
                               QList<NativeTableV1> tables = canonicalNativeTablesV61(),
                               QSet<QString> readOnly = {QStringLiteral("schema_metadata")}) {
        return NativeLocalOutboxV1::create(dataset, connection, readOnly, tables).value();
    }

    // The extension as installation leaves it, bound for `owner`.
    void install(const NativeLocalOutboxV1& owner) {
        for (const QString& sql : nativeLocalOutboxStatementsV1()) {
            ok(connection.exec(sql.toUtf8()));
        }
        ok(connection.run("INSERT INTO bw_local_outbox_state VALUES (1,3,?,?,0,0,0,NULL,NULL)",
                          owner.queueBinding(outboxIncarnation), outboxIncarnation));
    }

    // Commands 1..3 queued (payloads of 10, 20 and 30 bytes) and command 1 published, its
    // payload gone.
    void queueThreePublishOne() {
        for (int sequence = 1; sequence <= 3; ++sequence) {
            ok(connection.run(
                "INSERT INTO bw_local_outbox_commands VALUES (?1, 'command-' || ?1, 'i', 'r', 'c', "
                "'cd', 'd', ?2)",
                sequence, sequence * 10));
            ok(connection.run("INSERT INTO bw_local_outbox_payloads VALUES (?, zeroblob(?))",
                              sequence, sequence * 10));
        }
        ok(
            connection.exec("UPDATE bw_local_outbox_state SET last_sequence = 3, "
                            "published_sequence = 1, pending_bytes = 50"));
        ok(connection.exec("DELETE FROM bw_local_outbox_payloads WHERE sequence = 1"));
    }
};

TEST_F(NativeLocalOutbox, SchemaCheckAcceptsOnlyTheExactStatements) {
    struct Case {
        const char* what;
        std::function<void(QStringList&)> edit;
        bool passes;
    };
    const QList<Case> cases{
        {"as installed", [](QStringList&) {}, true},
        {"never installed", [](QStringList& s) { s.clear(); }, false},
        {"a trigger body in another case",
         [](QStringList& s) { s[3] = QString(s[3]).replace("SELECT RAISE", "select raise"); },
         false},
        {"a double space",
         [](QStringList& s) { s[6] = QString(s[6]).replace(" WHEN ", "  WHEN "); }, false},
        {"one trigger missing", [](QStringList& s) { s.removeAt(4); }, false},
        {"one more object",
         [](QStringList& s) {
             s << "CREATE INDEX bw_local_outbox_extra ON bw_local_outbox_commands(digest)";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sqlite::Connection database =
            open(QString::fromLatin1(c.what).replace(u' ', u'_') + ".sqlite3");
        QStringList statements = nativeLocalOutboxStatementsV1();
        c.edit(statements);
        for (const QString& sql : statements) {
            ok(database.exec(sql.toUtf8()));
        }
        const auto names = verifyNativeLocalOutboxSchemaV1(database);
        ASSERT_EQ(names.has_value(), c.passes);
        if (c.passes) {
            EXPECT_EQ(*names, QSet<QString>({"bw_local_outbox_state", "bw_local_outbox_commands",
                                             "bw_local_outbox_payloads",
                                             "bw_local_outbox_commands_no_update",
                                             "bw_local_outbox_commands_no_delete",
                                             "bw_local_outbox_payloads_no_update",
                                             "bw_local_outbox_payloads_no_delete"}));
        } else {
            EXPECT_EQ(codeOf(names.error()), "local_outbox_schema_drift");
        }
    }
}

TEST_F(NativeLocalOutbox, RegistrationAndBindingAreDigestsOfTheirCompactJson) {
    // Expected values computed apart, with Python's json.dumps(separators=(',', ':'),
    // ensure_ascii=False) and hashlib over the same tables, given here out of order.
    const QList<NativeTableV1> tables{
        NativeTableV1({{"a", NativeStorageV1::integer},
                       {"b", NativeStorageV1::text},
                       {"raw", NativeStorageV1::blob, true},
                       {"ratio", NativeStorageV1::real}},
                      "beta", {"a", "b"}),
        NativeTableV1({{"id", NativeStorageV1::text}, {"note", NativeStorageV1::text, true}},
                      "alpha", {"id"}),
    };
    const NativeLocalOutboxV1 subject =
        outbox("workspace-7/generation-2", tables,
               {"schema_metadata", "bw_sync_scope", QStringLiteral("\u00e9t\u00e9 \"q\"")});
    EXPECT_EQ(subject.registration(),
              "7e96010f035ce914ce4b1d50c590185c6cd01368a575fbc252904b95a13972e6");
    EXPECT_EQ(subject.queueBinding(outboxIncarnation),
              "b53c7bda1daa72a5715a59866906e1c4dcbccd679bad00d6fcc342682b584cdc");
}

TEST_F(NativeLocalOutbox, DatasetMustHaveOneTo1024Characters) {
    const QList<std::pair<QString, bool>> cases{
        {QString(), false},
        {QString(1024, u'\u00e9'), true},
        {QString(1025, u'x'), false},
    };
    for (const auto& [dataset, accepted] : cases) {
        const auto created = NativeLocalOutboxV1::create(dataset, connection, {}, {});
        EXPECT_EQ(created.has_value(), accepted) << dataset.size();
        if (!created) {
            EXPECT_EQ(created.error().code, "local_outbox_configuration");
        }
    }
}

TEST_F(NativeLocalOutbox, AFreshOutboxVerifiesWithNothingPending) {
    const NativeLocalOutboxV1 subject = outbox();
    install(subject);
    const auto state = subject.verify();
    ASSERT_TRUE(state) << codeOf(state.error()).toStdString();
    EXPECT_EQ(state->value("last_sequence"), NativeSqlValue(std::int64_t{0}));
    EXPECT_EQ(state->value("published_sequence"), NativeSqlValue(std::int64_t{0}));
    EXPECT_EQ(state->value("pending_bytes"), NativeSqlValue(std::int64_t{0}));
    EXPECT_EQ(state->value("checkpoint_reference"), NativeSqlValue(nullptr));
    EXPECT_EQ(subject.pendingCount(), 0);
}

TEST_F(NativeLocalOutbox, PayloadsMustBeExactlyTheUnpublishedCommands) {
    const NativeLocalOutboxV1 subject = outbox();
    install(subject);
    queueThreePublishOne();
    EXPECT_EQ(subject.pendingCount(), 2);
    // Inside a transaction of the caller, the count nests and leaves the transaction open.
    {
        auto transaction = connection.beginTransaction();
        ASSERT_TRUE(transaction);
        EXPECT_EQ(subject.pendingCount(), 2);
        EXPECT_TRUE(connection.inTransaction());
    }

    // Each corruption is made and undone inside one savepoint; checks bypass the triggers by
    // editing the state row, which has none.
    const QList<std::pair<const char*, const char*>> corruptions{
        {"pending bytes off by one", "UPDATE bw_local_outbox_state SET pending_bytes = 51"},
        {"published payload kept", "INSERT INTO bw_local_outbox_payloads VALUES (1, zeroblob(10))"},
        {"one payload too few", "UPDATE bw_local_outbox_state SET published_sequence = 0"},
        {"payloads behind the frontier",
         "UPDATE bw_local_outbox_state SET last_sequence = 4, published_sequence = 2"},
        {"counter stored as text", "UPDATE bw_local_outbox_state SET pending_bytes = 'fifty'"},
    };
    for (const auto& [what, sql] : corruptions) {
        SCOPED_TRACE(what);
        auto savepoint = connection.savepoint();
        ASSERT_TRUE(savepoint);
        ok(connection.exec("PRAGMA ignore_check_constraints = ON"));
        ok(connection.exec(sql));
        ok(connection.exec("PRAGMA ignore_check_constraints = OFF"));
        const auto count = subject.pendingCount();
        ASSERT_FALSE(count);
        EXPECT_EQ(codeOf(count.error()), "local_outbox_frontier_corrupt");
        ASSERT_TRUE(savepoint->rollback());
    }
    EXPECT_EQ(subject.pendingCount(), 2);
}

TEST_F(NativeLocalOutbox, AStateRowOfAnotherQueueFailsTheBinding) {
    const NativeLocalOutboxV1 subject = outbox();
    install(subject);
    QList<NativeTableV1> oneColumnNullable = canonicalNativeTablesV61();
    {
        const NativeTableV1& first = oneColumnNullable.first();
        QList<NativeColumnV1> columns = first.columns();
        columns[1] =
            NativeColumnV1(columns[1].name(), columns[1].storage(), !columns[1].nullable());
        oneColumnNullable[0] = NativeTableV1(columns, first.name(), first.key());
    }
    const std::vector<std::pair<const char*, NativeLocalOutboxV1>> strangers{
        {"another dataset", outbox("workspace-2")},
        {"another nullability", outbox("workspace-1", oneColumnNullable)},
        {"another read-only set",
         outbox("workspace-1", canonicalNativeTablesV61(), {"schema_metadata", "bw_sync_scope"})},
    };
    for (const auto& [what, stranger] : strangers) {
        EXPECT_NE(stranger.registration(), subject.registration()) << what;
        const auto state = stranger.verify();
        ASSERT_FALSE(state) << what;
        EXPECT_EQ(codeOf(state.error()), "local_outbox_binding") << what;
    }

    const QList<std::pair<const char*, const char*>> damaged{
        {"no state row", "DELETE FROM bw_local_outbox_state"},
        {"incarnation in upper case",
         "UPDATE bw_local_outbox_state SET incarnation = upper(incarnation)"},
        {"binding of another incarnation",
         "UPDATE bw_local_outbox_state SET incarnation = replace(incarnation, '0', '1')"},
        {"wrong version", "UPDATE bw_local_outbox_state SET version = 4"},
    };
    for (const auto& [what, sql] : damaged) {
        SCOPED_TRACE(what);
        auto savepoint = connection.savepoint();
        ASSERT_TRUE(savepoint);
        ok(connection.exec("PRAGMA ignore_check_constraints = ON"));
        ok(connection.exec(sql));
        ok(connection.exec("PRAGMA ignore_check_constraints = OFF"));
        const auto state = subject.verify();
        ASSERT_FALSE(state);
        EXPECT_EQ(codeOf(state.error()), "local_outbox_binding");
        ASSERT_TRUE(savepoint->rollback());
    }
    EXPECT_TRUE(subject.verify());
}

TEST_F(NativeLocalOutbox, QueryBindsEachValueInOrder) {
    const NativeLocalOutboxV1 subject = outbox();
    const QList<NativeSqlValue> values{nullptr, std::int64_t{-7}, 2.5, QStringLiteral("\u00e9"),
                                       QByteArray("\0\1", 2)};
    const auto rows = subject.query("SELECT ? AS a, ? AS b, ? AS c, ? AS d, ? AS e", values);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1);
    const NativeSqlRow& row = rows->first();
    EXPECT_EQ(row.values(), QList<NativeSqlValue>(values));
    // A missing value is refused, never bound as NULL.
    const auto missing = subject.query("SELECT ? AS a, ? AS b", {std::int64_t{1}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(std::holds_alternative<PersistenceError>(missing.error()));
}

}  // namespace
}  // namespace corvel::data
