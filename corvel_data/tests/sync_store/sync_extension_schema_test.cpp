#include "corvel_data/sync_store/sync_extension_schema.h"
#include "corvel_data/tests/sync_store/sync_store_fixture.h"

#include <variant>

namespace corvel::data::testing {
namespace {

// Computed once outside this code base: SHA-256 of "brimwell-sync/1/<purpose>\n" followed by
// json.dumps(statements, separators=(',',':')) of the statements of each version.
constexpr char syncSchemaV1Checksum[] =
    "29d7308e9ce53026ea30d587d2ea032a39b2b170e3c205ec22f39c8856ed0bee";
constexpr char syncSchemaV2Checksum[] =
    "feb5c2c2f710a76ed3f6d196e359f572a3ff977c204f21cf80138a8ac6564065";
constexpr char syncSchemaV3Checksum[] =
    "53e4a093d219edd7b5360f08006112334abd64c4bfb74c0ca4e4a031d9a28828";
constexpr char syncSchemaV4Checksum[] =
    "e539c3dfd6b868713e9dccdd19403168f6c2ac4519f9203bda6de8f9c228b70e";
constexpr char pendingLocalChecksum[] =
    "c37e8f3b3d2f0fbe8ba9f60eb88ff3b0fb32556c73a89fdb77e2275b60392fe1";

QString schemaFailure(const std::expected<QSet<QString>, CaptureSchemaError>& result) {
    if (result) {
        return QStringLiteral("ok");
    }
    if (const auto* failure = std::get_if<sync::SyncFailure>(&result.error())) {
        return failure->code;
    }
    return QStringLiteral("read failure");
}

QStringList syncObjectsInOrder(sqlite::Connection& connection) {
    QStringList names;
    for (const SqlRow& row :
         selectRows(connection,
                    "SELECT name FROM sqlite_master WHERE name GLOB 'bw_sync_*' ORDER BY rowid")) {
        names << row.text(u"name");
    }
    return names;
}

TEST(SyncExtensionSchemaText, ChecksumsAreTheDigestsOfTheStatementTexts) {
    EXPECT_EQ(syncSchemaStatements().size(), 21);
    EXPECT_EQ(syncSchemaChecksum(1), QLatin1String(syncSchemaV1Checksum));
    EXPECT_EQ(syncSchemaChecksum(2), QLatin1String(syncSchemaV2Checksum));
    EXPECT_EQ(syncSchemaChecksum(3), QLatin1String(syncSchemaV3Checksum));
    EXPECT_EQ(syncSchemaChecksum(4), QLatin1String(syncSchemaV4Checksum));
    EXPECT_EQ(syncSchemaChecksum(5), QString());
    EXPECT_EQ(pendingLocalSchemaStatements().size(), 14);
    EXPECT_EQ(pendingLocalSchemaChecksum(), QLatin1String(pendingLocalChecksum));
}

class SyncExtensionSchemaTest : public SyncStoreTest {};

TEST_F(SyncExtensionSchemaTest, FirstAttachEquipsTheDatabase) {
    auto database = openDatabase();
    auto store = attach(*database);
    sqlite::Connection& connection = database->connection();
    EXPECT_EQ(
        connection.scalar<qint64>("select count(*) from sqlite_master where name glob 'bw_sync_*'")
            .value(),
        22);
    const QList<SqlRow> ledger =
        selectRows(connection, "SELECT version,checksum FROM bw_sync_migrations");
    ASSERT_EQ(ledger.size(), 1);
    EXPECT_EQ(ledger.first().value(u"version").toLongLong(), 4);
    EXPECT_EQ(ledger.first().text(u"checksum"), QLatin1String(syncSchemaV4Checksum));
    const QList<SqlRow> scope = selectRows(connection, "SELECT * FROM bw_sync_scope");
    ASSERT_EQ(scope.size(), 1);
    EXPECT_EQ(scope.first().text(u"environment"), identity().environment());
    EXPECT_EQ(scope.first().text(u"channel"), QStringLiteral("production"));
    EXPECT_EQ(scope.first().text(u"device"), identity().device());
    EXPECT_EQ(scope.first().text(u"origin"), identity().origin());
    EXPECT_TRUE(scope.first().isNull(u"clock"));
    EXPECT_TRUE(scope.first().isNull(u"continuity"));

    const auto names = verifySyncExtensionSchema(connection);
    ASSERT_EQ(schemaFailure(names), QStringLiteral("ok"));
    EXPECT_EQ(names->size(), 22);
    EXPECT_TRUE(names->contains(QStringLiteral("bw_sync_migrations")));
    EXPECT_TRUE(names->contains(QStringLiteral("bw_sync_operation_state")));

    // A second attach of a current database changes nothing.
    const QStringList before = dump(connection);
    store->detach({});
    store.reset();
    auto again = attach(*database);
    EXPECT_EQ(dump(connection), before);
}

TEST_F(SyncExtensionSchemaTest, OlderVersionsGainTheLaterTablesInOrder) {
    struct Case {
        int version;
        const char* checksum;
        QStringList added;
    };
    const QList<Case> cases = {
        {1,
         syncSchemaV1Checksum,
         {"bw_sync_runs", "bw_sync_peer_retry", "bw_sync_issues", "bw_sync_dataset"}},
        {2, syncSchemaV2Checksum, {"bw_sync_issues", "bw_sync_dataset"}},
        {3, syncSchemaV3Checksum, {"bw_sync_dataset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = path() + QString::number(c.version);
        ASSERT_TRUE(QFile::copy(path(), file));
        auto database = openDatabaseAt(file);
        sqlite::Connection& connection = database->connection();
        // Made by hand as that version's store left it, in upper and lower case mixed.
        ASSERT_TRUE(connection.exec(syncMigrationsStatement()));
        const int count = syncSchemaStatementCount(c.version);
        for (int i = 0; i < count; ++i) {
            const QByteArray statement = syncSchemaStatements().at(i);
            ASSERT_TRUE(connection.exec(i % 2 == 0 ? statement : statement.toLower()));
        }
        runStatement(connection, "INSERT INTO bw_sync_migrations VALUES (?,?)",
                     {qint64(c.version), QString::fromLatin1(c.checksum)});
        runStatement(connection,
                     "INSERT INTO bw_sync_scope VALUES (1,?,'production',?,?,NULL,NULL)",
                     {identity().environment(), identity().device(), identity().origin()});
        const QStringList before = syncObjectsInOrder(connection);

        auto store = attach(*database);
        EXPECT_EQ(syncObjectsInOrder(connection), before + c.added);
        const QList<SqlRow> ledger =
            selectRows(connection, "SELECT version,checksum FROM bw_sync_migrations");
        ASSERT_EQ(ledger.size(), 1);
        EXPECT_EQ(ledger.first().value(u"version").toLongLong(), 4);
        EXPECT_EQ(ledger.first().text(u"checksum"), QLatin1String(syncSchemaV4Checksum));
        EXPECT_EQ(schemaFailure(verifySyncExtensionSchema(connection)), QStringLiteral("ok"));
        store->detach({});
    }
}

// Each case changes an equipped database; attach then fails with the code and leaves the file's
// content as it was, and the read-only verification gives the same code where it checks it.
TEST_F(SyncExtensionSchemaTest, RefusedDatabasesStayUnchanged) {
    {
        auto database = openDatabase();
        attach(*database)->detach({});
    }
    struct Case {
        const char* name;
        QByteArray change;
        const char* code;
        const char* verified;  // the code of verifySyncExtensionSchema, or null to skip
        bool foreignKeysOff = false;
        bool synchronousNormal = false;
    };
    const QList<Case> cases = {
        {"extra index", "CREATE INDEX bw_sync_x ON bw_sync_runs(record)", "sync_schema_drift",
         "sync_schema_drift"},
        {"second ledger row", "INSERT INTO bw_sync_migrations VALUES (5,'x')",
         "unsupported_sync_schema", "unsupported_sync_schema"},
        {"foreign keys off", "", "unsafe_database_configuration", "ok", true},
        {"synchronous normal", "", "unsafe_database_configuration", "ok", false, true},
        {"added column", "ALTER TABLE bw_sync_runs ADD COLUMN extra TEXT", "sync_schema_drift",
         "sync_schema_drift"},
        {"missing index", "DROP INDEX bw_sync_pending", "sync_schema_drift", "sync_schema_drift"},
        {"version 2 ledger with a wrong checksum",
         "DROP TABLE bw_sync_dataset; DROP TABLE bw_sync_issues; UPDATE bw_sync_migrations SET "
         "version=2",
         "unsupported_sync_schema", "sync_schema_drift"},
        {"no ledger", "DROP TABLE bw_sync_migrations", "transaction_failed", "sync_schema_drift"},
        {"other workspace schema", "PRAGMA user_version = 60", "unsupported_financial_schema",
         nullptr},
        {"scope of another origin", "UPDATE bw_sync_scope SET origin=device",
         "wrong_environment_or_origin", "ok"},
        {"pending local table",
         "CREATE TABLE bw_pending_local_migrations (version INTEGER PRIMARY KEY, checksum TEXT "
         "NOT NULL)",
         "pending_local_development_only", "ok"},
        {"local outbox", "CREATE TABLE bw_local_outbox_state (id INTEGER PRIMARY KEY)",
         "queued_local_development_only", "ok"},
        {"certificate that does not verify",
         "INSERT INTO bw_sync_dataset VALUES (1, CAST('{}' AS BLOB))", "transaction_failed", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path() + QString::fromLatin1(c.name).replace(u' ', u'_');
        ASSERT_TRUE(QFile::copy(path(), file));
        {
            auto database = openDatabaseAt(file);
            if (!c.change.isEmpty()) {
                ASSERT_TRUE(database->connection().exec(c.change));
            }
        }
        auto database = openDatabaseAt(file, [&](sqlite::Connection& connection) {
            if (c.foreignKeysOff) {
                ASSERT_TRUE(connection.setForeignKeys(false));
            }
            if (c.synchronousNormal) {
                ASSERT_TRUE(connection.setSynchronous(sqlite::Synchronous::Normal));
            }
        });
        sqlite::Connection& connection = database->connection();
        const QStringList before = dump(connection);
        EXPECT_EQ(failureCode([&] { attach(*database); }), QLatin1String(c.code));
        EXPECT_EQ(dump(connection), before);
        if (c.verified != nullptr) {
            EXPECT_EQ(schemaFailure(verifySyncExtensionSchema(connection)),
                      QLatin1String(c.verified));
        }
        // Nothing stayed registered: a second try fails the same way, not "owner_exists".
        EXPECT_EQ(failureCode([&] { attach(*database); }), QLatin1String(c.code));
    }
}

TEST_F(SyncExtensionSchemaTest, PendingLocalSchemaIsVerifiedObjectByObject) {
    auto database = openDatabase();
    sqlite::Connection& connection = database->connection();
    for (const QByteArray& statement : pendingLocalSchemaStatements()) {
        ASSERT_TRUE(connection.exec(statement));
    }
    EXPECT_EQ(schemaFailure(verifyPendingLocalSchemaV1(connection)),
              QStringLiteral("pending_local_schema_unsupported"));
    runStatement(connection, "INSERT INTO bw_pending_local_migrations VALUES (2,?)",
                 {QString::fromLatin1(pendingLocalChecksum)});
    const auto names = verifyPendingLocalSchemaV1(connection);
    ASSERT_EQ(schemaFailure(names), QStringLiteral("ok"));
    EXPECT_EQ(names->size(), 14);
    EXPECT_TRUE(names->contains(QStringLiteral("bw_pending_local_single")));

    ASSERT_TRUE(connection.exec("DROP TRIGGER bw_pending_local_single"));
    EXPECT_EQ(schemaFailure(verifyPendingLocalSchemaV1(connection)),
              QStringLiteral("pending_local_schema_drift"));
}

}  // namespace
}  // namespace corvel::data::testing
