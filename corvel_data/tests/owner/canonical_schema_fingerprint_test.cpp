#include "corvel_data/owner/canonical_schema_fingerprint.h"

#include "corvel_data/capture/native_local_outbox.h"
#include "corvel_data/capture/unpaired_capture_schema.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_data/tests/capture/fresh_workspace_fixture.h"
#include "corvel_data/tests/database/sqlite3_shell.h"

#include "test_support/qt_test_printers.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

const QString reviewedFingerprint = QString::fromLatin1(reviewedPortfolioSchemaFingerprint);

// Stands in for the sync store, which this library does not build yet: it vouches for exactly
// these two objects, as the store's own check vouches for its schema.
std::expected<QSet<QString>, CaptureSchemaError> twoTableSyncSchema(
    sqlite::Connection& connection) {
    const QSet<QString> expected{"bw_sync_migrations", "bw_sync_scope"};
    QSet<QString> names;
    auto statement =
        connection.prepare("SELECT name FROM sqlite_schema WHERE name GLOB 'bw_sync_*'");
    if (!statement) {
        return std::unexpected(CaptureSchemaError(PersistenceError(statement.error())));
    }
    if (auto read = statement->forEach(
            [&names](const sqlite::Statement& row) { names.insert(row.columnText(0)); });
        !read) {
        return std::unexpected(CaptureSchemaError(PersistenceError(read.error())));
    }
    if (names != expected) {
        return std::unexpected(CaptureSchemaError(sync::SyncFailure{"sync_schema_drift"}));
    }
    return names;
}

constexpr char twoTableSyncSql[] =
    "CREATE TABLE bw_sync_migrations (version INTEGER PRIMARY KEY, checksum TEXT NOT NULL);"
    "CREATE TABLE bw_sync_scope (singleton INTEGER PRIMARY KEY, environment TEXT NOT NULL);";

QString unpairedJournalSql(bool upperCaseBody) {
    // The statements as the development build writes them, less the first word's case, which
    // SQLite keeps as given after "CREATE TABLE".
    QString sql = QStringLiteral(
        "CREATE TABLE bw_dev_sync_scope (id INTEGER PRIMARY KEY CHECK(id=1), version INTEGER NOT "
        "NULL CHECK(version=1), portfolio TEXT NOT NULL, head INTEGER NOT NULL, digest TEXT NOT "
        "NULL);"
        "CREATE TABLE bw_dev_sync_events (sequence INTEGER PRIMARY KEY, kind TEXT NOT NULL, source "
        "TEXT UNIQUE, previous TEXT NOT NULL, digest TEXT NOT NULL, occurred_at TEXT NOT NULL);"
        "CREATE TABLE bw_dev_sync_changes (sequence INTEGER NOT NULL REFERENCES "
        "bw_dev_sync_events(sequence), unit TEXT NOT NULL, payload TEXT NOT NULL, PRIMARY "
        "KEY(sequence,unit));"
        "CREATE TABLE bw_dev_sync_current (unit TEXT PRIMARY KEY, payload TEXT NOT NULL);"
        "CREATE TRIGGER bw_dev_sync_events_no_update BEFORE UPDATE ON bw_dev_sync_events BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_event'); END;"
        "CREATE TRIGGER bw_dev_sync_events_no_delete BEFORE DELETE ON bw_dev_sync_events BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_event'); END;"
        "CREATE TRIGGER bw_dev_sync_changes_no_update BEFORE UPDATE ON bw_dev_sync_changes BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_change'); END;"
        "CREATE TRIGGER bw_dev_sync_changes_no_delete BEFORE DELETE ON bw_dev_sync_changes BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_change'); END;");
    return upperCaseBody ? sql.replace("SELECT RAISE(ABORT,", "select raise(abort,") : sql;
}

QString outboxSql(bool lowerCaseTrigger) {
    QStringList statements = nativeLocalOutboxStatementsV1();
    if (lowerCaseTrigger) {
        statements[3].replace("SELECT RAISE(ABORT,", "select raise(abort,");
    }
    return statements.join(u';') + u';';
}

QByteArray fingerprintFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString outcomeOf(const std::expected<QString, CaptureSchemaError>& fingerprint) {
    if (fingerprint) {
        return *fingerprint == reviewedFingerprint ? QStringLiteral("reviewed")
                                                   : QStringLiteral("changed");
    }
    const auto* failure = std::get_if<sync::SyncFailure>(&fingerprint.error());
    return failure == nullptr ? QStringLiteral("read failure") : failure->code;
}

class CanonicalSchemaFingerprint : public testing::FreshWorkspaceTest {};

TEST_F(CanonicalSchemaFingerprint, OnlyVerifiedExtensionsLeaveTheReviewedValue) {
    struct Case {
        const char* what;
        QString shellSql;  // run with the sqlite3 command line, as a person would
        bool queuedLocalSave;
        const char* outcome;  // "reviewed", "changed" or a failure code
    };
    const QList<Case> cases{
        {"fresh file", {}, false, "reviewed"},
        {"rows added and removed",
         "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) VALUES "
         "('01890a5d-ac96-774b-bcce-b302099a8057', 'Lake', 1, '2025-03-01T14:05:09.000Z', "
         "'2025-03-01T14:05:09.000Z');"
         "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) VALUES "
         "('01890a5d-ac96-774b-bcce-b302099a8058', 'Sea', 0, '2025-03-01T14:05:09.000Z', "
         "'2025-03-01T14:05:09.000Z');"
         "DELETE FROM portfolios WHERE display_name = 'Sea';",
         false, "reviewed"},
        {"index added", "CREATE INDEX expenses_notes ON expenses(notes);", false, "changed"},
        {"column added", "ALTER TABLE expenses ADD COLUMN extra TEXT;", false, "changed"},
        {"table added", "CREATE TABLE extra (id TEXT PRIMARY KEY);", false, "changed"},
        {"trigger added",
         "CREATE TRIGGER extra_guard BEFORE DELETE ON expenses BEGIN SELECT 1; END;", false,
         "changed"},
        {"trigger body changed",
         "DROP TRIGGER attachment_revisions_reject_delete; CREATE TRIGGER "
         "attachment_revisions_reject_delete BEFORE DELETE ON attachment_revisions BEGIN SELECT "
         "1; END;",
         false, "changed"},
        {"sync store schema", twoTableSyncSql, false, "reviewed"},
        {"stray sync object",
         QString::fromLatin1(twoTableSyncSql) + "CREATE TABLE bw_sync_extra (id TEXT);", false,
         "sync_schema_drift"},
        {"pre-enrollment journal", unpairedJournalSql(false), false, "reviewed"},
        {"pre-enrollment journal in another case", unpairedJournalSql(true), false, "reviewed"},
        {"pre-enrollment journal less one trigger",
         unpairedJournalSql(false) + "DROP TRIGGER bw_dev_sync_changes_no_delete;", false,
         "unpaired_capture_schema_mismatch"},
        {"outbox without queued saves", outboxSql(false), false, "changed"},
        {"outbox with queued saves", outboxSql(false), true, "reviewed"},
        {"outbox in another case", outboxSql(true), true, "local_outbox_schema_drift"},
        {"unknown extension prefix", "CREATE TABLE bw_pending_local_x (id TEXT);", true, "changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = freshCopy(QString::fromLatin1(c.what).replace(u' ', u'_'));
        if (!c.shellSql.isEmpty()) {
            const auto shell = testing::runSqliteShell(path, c.shellSql);
            ASSERT_EQ(shell.exitCode, 0) << shell.errorText.toStdString();
        }
        const QByteArray before = fingerprintFileBytes(path);
        {
            sqlite::Connection connection = testing::openDesktopConnection(path);
            EXPECT_EQ(outcomeOf(canonicalSchemaFingerprint(connection, &twoTableSyncSchema,
                                                           {.queuedLocalSave = c.queuedLocalSave})),
                      QString::fromLatin1(c.outcome));
        }
        // Only reads: the file is byte for byte what it was, and no journal is left beside it.
        EXPECT_EQ(fingerprintFileBytes(path), before);
        EXPECT_FALSE(QFile::exists(path + "-wal"));
    }
}

TEST_F(CanonicalSchemaFingerprint, SyncObjectsNeedTheStoresCheck) {
    const QString path = freshCopy();
    ASSERT_EQ(testing::runSqliteShell(path, twoTableSyncSql).exitCode, 0);
    sqlite::Connection connection = testing::openDesktopConnection(path);
    // Nobody to vouch for them: they are drift, never dropped unchecked.
    EXPECT_EQ(outcomeOf(canonicalSchemaFingerprint(connection, {})), "sync_schema_drift");
    // A check that also names a core table cannot take that table out of the value.
    const SyncExtensionSchemaVerifier namingACoreTable =
        [](sqlite::Connection& database) -> std::expected<QSet<QString>, CaptureSchemaError> {
        auto names = twoTableSyncSchema(database);
        if (names) {
            names->insert("expenses");
        }
        return names;
    };
    EXPECT_EQ(outcomeOf(canonicalSchemaFingerprint(connection, namingACoreTable)), "reviewed");
    const QString withoutExpenses = [&] {
        auto snapshot = capturePortfolioSchemaSnapshot(connection);
        QList<SchemaObjectEntry> objects;
        for (const SchemaObjectEntry& object : snapshot->objects()) {
            if (object.name != u"expenses" && !object.name.startsWith(u"bw_sync_")) {
                objects.append(object);
            }
        }
        return PortfolioSchemaSnapshot(snapshot->schemaVersion(), snapshot->migrationChecksum(),
                                       objects, {}, {})
            .fingerprint();
    }();
    EXPECT_NE(canonicalSchemaFingerprint(connection, namingACoreTable).value(), withoutExpenses);
}

TEST_F(CanonicalSchemaFingerprint, ASchemaThatCannotBeReadIsAReadFailure) {
    const QString path = freshCopy();
    ASSERT_EQ(testing::runSqliteShell(path, "DELETE FROM schema_metadata;").exitCode, 0);
    sqlite::Connection connection = testing::openDesktopConnection(path);
    EXPECT_EQ(outcomeOf(canonicalSchemaFingerprint(connection, &twoTableSyncSchema)),
              "read failure");
}

}  // namespace
}  // namespace corvel::data
