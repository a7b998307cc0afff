#include "corvel_data/capture/unpaired_capture_schema.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/schema_text.h"

#include <QHash>

#include <array>
#include <utility>

namespace corvel::data {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 8> unpairedCaptureObjects{{
    {"bw_dev_sync_scope",
     "CREATE TABLE bw_dev_sync_scope (id INTEGER PRIMARY KEY CHECK(id=1), version INTEGER NOT NULL "
     "CHECK(version=1), portfolio TEXT NOT NULL, head INTEGER NOT NULL, digest TEXT NOT NULL)"},
    {"bw_dev_sync_events",
     "CREATE TABLE bw_dev_sync_events (sequence INTEGER PRIMARY KEY, kind TEXT NOT NULL, source "
     "TEXT UNIQUE, previous TEXT NOT NULL, digest TEXT NOT NULL, occurred_at TEXT NOT NULL)"},
    {"bw_dev_sync_changes",
     "CREATE TABLE bw_dev_sync_changes (sequence INTEGER NOT NULL REFERENCES "
     "bw_dev_sync_events(sequence), unit TEXT NOT NULL, payload TEXT NOT NULL, PRIMARY "
     "KEY(sequence,unit))"},
    {"bw_dev_sync_current",
     "CREATE TABLE bw_dev_sync_current (unit TEXT PRIMARY KEY, payload TEXT NOT NULL)"},
    {"bw_dev_sync_events_no_update",
     "CREATE TRIGGER bw_dev_sync_events_no_update BEFORE UPDATE ON bw_dev_sync_events BEGIN SELECT "
     "RAISE(ABORT,'immutable_capture_event'); END"},
    {"bw_dev_sync_events_no_delete",
     "CREATE TRIGGER bw_dev_sync_events_no_delete BEFORE DELETE ON bw_dev_sync_events BEGIN SELECT "
     "RAISE(ABORT,'immutable_capture_event'); END"},
    {"bw_dev_sync_changes_no_update",
     "CREATE TRIGGER bw_dev_sync_changes_no_update BEFORE UPDATE ON bw_dev_sync_changes BEGIN "
     "SELECT RAISE(ABORT,'immutable_capture_change'); END"},
    {"bw_dev_sync_changes_no_delete",
     "CREATE TRIGGER bw_dev_sync_changes_no_delete BEFORE DELETE ON bw_dev_sync_changes BEGIN "
     "SELECT RAISE(ABORT,'immutable_capture_change'); END"},
}};

const QHash<QString, QString>& expectedCaptureStatements() {
    static const QHash<QString, QString> statements = [] {
        QHash<QString, QString> byName;
        for (const auto& [name, sql] : unpairedCaptureObjects) {
            byName.insert(QString::fromLatin1(name),
                          normalizedSchemaText(QString::fromLatin1(sql)));
        }
        return byName;
    }();
    return statements;
}

std::unexpected<CaptureSchemaError> unpairedCaptureMismatch() {
    return std::unexpected(
        CaptureSchemaError(sync::SyncFailure{QStringLiteral("unpaired_capture_schema_mismatch")}));
}

}  // namespace

const QStringList& unpairedCaptureObjectNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const auto& object : unpairedCaptureObjects) {
            list << QString::fromLatin1(object.first);
        }
        return list;
    }();
    return names;
}

std::expected<void, CaptureSchemaError> verifyUnpairedCaptureSchema(
    sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT name,sql FROM sqlite_master WHERE name GLOB 'bw_dev_sync_*' ORDER BY name");
    if (!statement) {
        return std::unexpected(CaptureSchemaError(PersistenceError(std::move(statement.error()))));
    }
    const QHash<QString, QString>& expected = expectedCaptureStatements();
    QSet<QString> seen;
    int rows = 0;
    bool matches = true;
    auto read = statement->forEach([&](const sqlite::Statement& row) {
        ++rows;
        const QString name = row.columnText(0);
        const auto wanted = expected.constFind(name);
        // A name seen twice (a table and a trigger of one name) cannot be the eight objects.
        if (wanted == expected.constEnd() || row.isNull(1) || seen.contains(name) ||
            normalizedSchemaText(row.columnText(1)) != *wanted) {
            matches = false;
        }
        seen.insert(name);
    });
    if (!read) {
        return std::unexpected(CaptureSchemaError(PersistenceError(std::move(read.error()))));
    }
    if (rows != static_cast<int>(unpairedCaptureObjects.size()) || !matches) {
        return unpairedCaptureMismatch();
    }
    return {};
}

}  // namespace corvel::data
