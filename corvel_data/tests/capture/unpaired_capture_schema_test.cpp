#include "corvel_data/capture/unpaired_capture_schema.h"

#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

// The journal as a development build installs it.
const QStringList& unpairedJournalStatements() {
    static const QStringList statements{
        "CREATE TABLE bw_dev_sync_scope (id INTEGER PRIMARY KEY CHECK(id=1), version INTEGER NOT "
        "NULL CHECK(version=1), portfolio TEXT NOT NULL, head INTEGER NOT NULL, digest TEXT NOT "
        "NULL)",
        "CREATE TABLE bw_dev_sync_events (sequence INTEGER PRIMARY KEY, kind TEXT NOT NULL, source "
        "TEXT UNIQUE, previous TEXT NOT NULL, digest TEXT NOT NULL, occurred_at TEXT NOT NULL)",
        "CREATE TABLE bw_dev_sync_changes (sequence INTEGER NOT NULL REFERENCES "
        "bw_dev_sync_events(sequence), unit TEXT NOT NULL, payload TEXT NOT NULL, PRIMARY "
        "KEY(sequence,unit))",
        "CREATE TABLE bw_dev_sync_current (unit TEXT PRIMARY KEY, payload TEXT NOT NULL)",
        "CREATE TRIGGER bw_dev_sync_events_no_update BEFORE UPDATE ON bw_dev_sync_events BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_event'); END",
        "CREATE TRIGGER bw_dev_sync_events_no_delete BEFORE DELETE ON bw_dev_sync_events BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_event'); END",
        "CREATE TRIGGER bw_dev_sync_changes_no_update BEFORE UPDATE ON bw_dev_sync_changes BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_change'); END",
        "CREATE TRIGGER bw_dev_sync_changes_no_delete BEFORE DELETE ON bw_dev_sync_changes BEGIN "
        "SELECT RAISE(ABORT,'immutable_capture_change'); END",
    };
    return statements;
}

class UnpairedCaptureSchema : public sqlite::testing::SqliteTest {};

TEST_F(UnpairedCaptureSchema, MatchesUpToSpacingAndCaseOnly) {
    struct Case {
        const char* what;
        // Replaces one statement of the journal (by index); an empty text drops it.
        std::function<void(QStringList&)> edit;
        bool passes;
    };
    const QList<Case> cases{
        {"as installed", [](QStringList&) {}, true},
        {"line breaks and tabs for spaces",
         [](QStringList& s) { s[4] = QString(s[4]).replace(u' ', QStringLiteral("\n\t ")); }, true},
        {"upper case but the name",
         [](QStringList& s) {
             s[7] = s[7].toUpper().replace("BW_DEV_SYNC_CHANGES_NO_DELETE",
                                           "bw_dev_sync_changes_no_delete");
         },
         true},
        {"lower case", [](QStringList& s) { s[0] = s[0].toLower(); }, true},
        {"no journal at all", [](QStringList& s) { s.clear(); }, false},
        {"seven of eight", [](QStringList& s) { s.removeAt(5); }, false},
        {"one more object",
         [](QStringList& s) {
             s << "CREATE INDEX bw_dev_sync_extra ON bw_dev_sync_current(payload)";
         },
         false},
        {"another column list",
         [](QStringList& s) {
             s[3] =
                 "CREATE TABLE bw_dev_sync_current (unit TEXT PRIMARY KEY, payload TEXT NOT NULL, "
                 "extra TEXT)";
         },
         false},
        {"another trigger body",
         [](QStringList& s) { s[7] = QString(s[7]).replace("immutable_capture_change", "other"); },
         false},
        {"a space inside a quoted word",
         [](QStringList& s) { s[6] = QString(s[6]).replace("capture_change", "capture change"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.what).replace(u' ', u'_') + ".sqlite3";
        sqlite::Connection connection = open(name);
        QStringList statements = unpairedJournalStatements();
        c.edit(statements);
        for (const QString& sql : statements) {
            ok(connection.exec(sql.toUtf8()));
        }
        ok(connection.exec("CREATE TABLE expenses (id TEXT PRIMARY KEY)"));
        const auto verified = verifyUnpairedCaptureSchema(connection);
        EXPECT_EQ(verified.has_value(), c.passes);
        if (!c.passes && !verified) {
            const auto* failure = std::get_if<sync::SyncFailure>(&verified.error());
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->code, "unpaired_capture_schema_mismatch");
        }
    }
}

TEST_F(UnpairedCaptureSchema, NamesTheEightObjects) {
    sqlite::Connection connection = open();
    for (const QString& sql : unpairedJournalStatements()) {
        ok(connection.exec(sql.toUtf8()));
    }
    QStringList names = rows(
        connection, "SELECT name FROM sqlite_schema WHERE name GLOB 'bw_dev_sync_*' ORDER BY name");
    QStringList listed = unpairedCaptureObjectNames();
    listed.sort();
    EXPECT_EQ(listed, names);
}

}  // namespace
}  // namespace corvel::data
