#include "corvel_data/sync_store/sync_extension_schema.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/schema_text.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_identity.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

namespace corvel::data {

namespace {

// Versions 1, 2, 3 and 4 are the first 17, 19, 20 and 21 statements.
constexpr int syncSchemaPrefixes[] = {17, 19, 20, 21};

const char* const syncSchemaTexts[] = {
    "CREATE TABLE bw_sync_scope (\n"
    "    singleton INTEGER PRIMARY KEY CHECK(singleton=1), environment TEXT NOT "
    "NULL,\n"
    "    channel TEXT NOT NULL, device TEXT NOT NULL, origin TEXT NOT NULL,\n"
    "    clock BLOB, continuity BLOB)",
    "CREATE TABLE bw_sync_origins (\n"
    "    origin TEXT PRIMARY KEY, applied TEXT NOT NULL, staged TEXT NOT NULL,\n"
    "    head TEXT)",
    "CREATE TABLE bw_sync_operations (\n"
    "    id TEXT PRIMARY KEY, origin TEXT NOT NULL, seq TEXT NOT NULL,\n"
    "    unsigned BLOB NOT NULL, signed BLOB,\n"
    "    state TEXT NOT NULL CHECK(state IN ('sign_pending','staged','applied')),\n"
    "    local INTEGER NOT NULL CHECK(local IN (0,1)), UNIQUE(origin,seq))",
    "CREATE TABLE bw_sync_commands (\n"
    "    id TEXT PRIMARY KEY, intent TEXT NOT NULL,\n"
    "    operation_id TEXT NOT NULL REFERENCES bw_sync_operations(id))",
    "CREATE TABLE bw_sync_revisions (\n"
    "    unit TEXT NOT NULL, operation_id TEXT NOT NULL REFERENCES "
    "bw_sync_operations(id),\n"
    "    change BLOB NOT NULL, PRIMARY KEY(unit,operation_id))",
    "CREATE TABLE bw_sync_units (\n"
    "    unit TEXT PRIMARY KEY, operation_id TEXT NOT NULL REFERENCES "
    "bw_sync_operations(id),\n"
    "    change BLOB NOT NULL, frontier BLOB NOT NULL)",
    "CREATE TABLE bw_sync_resolutions (\n"
    "    id TEXT PRIMARY KEY, operation_id TEXT NOT NULL REFERENCES "
    "bw_sync_operations(id),\n"
    "    record BLOB NOT NULL)",
    "CREATE TABLE bw_sync_tombstones (\n"
    "    unit TEXT NOT NULL, operation_id TEXT NOT NULL REFERENCES "
    "bw_sync_operations(id),\n"
    "    proof BLOB NOT NULL, PRIMARY KEY(unit,operation_id))",
    "CREATE TABLE bw_sync_peers (\n"
    "    device TEXT PRIMARY KEY, active INTEGER NOT NULL CHECK(active IN (0,1)))",
    "CREATE TABLE bw_sync_delivery (\n"
    "    peer TEXT NOT NULL REFERENCES bw_sync_peers(device),\n"
    "    operation_id TEXT NOT NULL REFERENCES bw_sync_operations(id),\n"
    "    staged INTEGER NOT NULL DEFAULT 0 CHECK(staged IN (0,1)),\n"
    "    applied INTEGER NOT NULL DEFAULT 0 CHECK(applied IN (0,1)),\n"
    "    attempts INTEGER NOT NULL DEFAULT 0, next_retry_ms TEXT NOT NULL DEFAULT "
    "'0',\n"
    "    failure TEXT, PRIMARY KEY(peer,operation_id))",
    "CREATE TABLE bw_sync_peer_prefixes (\n"
    "    peer TEXT NOT NULL REFERENCES bw_sync_peers(device), origin TEXT NOT NULL,\n"
    "    staged TEXT NOT NULL, applied TEXT NOT NULL, PRIMARY KEY(peer,origin))",
    "CREATE TABLE bw_sync_checkpoint_proofs (id TEXT PRIMARY KEY, envelope BLOB NOT "
    "NULL)",
    "CREATE TABLE bw_sync_clock_proofs (id TEXT PRIMARY KEY, proof BLOB NOT NULL)",
    "CREATE TABLE bw_sync_required_blobs (\n"
    "    operation_id TEXT NOT NULL REFERENCES bw_sync_operations(id), hash TEXT NOT "
    "NULL,\n"
    "    PRIMARY KEY(operation_id,hash))",
    "CREATE TABLE bw_sync_transfers (\n"
    "    peer TEXT NOT NULL REFERENCES bw_sync_peers(device), hash TEXT NOT NULL,\n"
    "    direction TEXT NOT NULL CHECK(direction IN ('send','receive')),\n"
    "    length TEXT NOT NULL, ranges BLOB NOT NULL,\n"
    "    PRIMARY KEY(peer,hash,direction))",
    "CREATE INDEX bw_sync_pending ON bw_sync_delivery(peer,applied)",
    "CREATE INDEX bw_sync_operation_state ON bw_sync_operations(state)",
    "CREATE TABLE bw_sync_runs (id TEXT PRIMARY KEY, record BLOB NOT NULL)",
    "CREATE TABLE bw_sync_peer_retry (peer TEXT PRIMARY KEY, attempts INTEGER NOT "
    "NULL, due TEXT NOT NULL, failure TEXT)",
    "CREATE TABLE bw_sync_issues (operation_id TEXT PRIMARY KEY REFERENCES "
    "bw_sync_operations(id), code TEXT NOT NULL)",
    "CREATE TABLE bw_sync_dataset (singleton INTEGER PRIMARY KEY CHECK(singleton=1), "
    "certificate BLOB NOT NULL)",
};

const char* const pendingLocalSchemaTexts[] = {
    "CREATE TABLE bw_pending_local_migrations (version INTEGER PRIMARY KEY, checksum "
    "TEXT NOT NULL)",
    "CREATE TABLE bw_pending_local_commands (command_id TEXT PRIMARY KEY, "
    "intent_hash TEXT NOT NULL, operation_id TEXT NOT NULL UNIQUE, record BLOB NOT "
    "NULL)",
    "CREATE TABLE bw_pending_local_inputs (command_id TEXT NOT NULL REFERENCES "
    "bw_pending_local_commands(command_id) ON DELETE CASCADE, position INTEGER NOT "
    "NULL CHECK(position>=0), record BLOB NOT NULL, PRIMARY KEY(command_id,position))",
    "CREATE TABLE bw_pending_local_pins (command_id TEXT NOT NULL REFERENCES "
    "bw_pending_local_commands(command_id) ON DELETE CASCADE, hash TEXT NOT NULL, "
    "length TEXT NOT NULL, PRIMARY KEY(command_id,hash))",
    "CREATE TABLE bw_pending_local_seals (command_id TEXT PRIMARY KEY REFERENCES "
    "bw_pending_local_commands(command_id) ON DELETE CASCADE, record BLOB NOT NULL)",
    "CREATE TRIGGER bw_pending_local_single BEFORE INSERT ON "
    "bw_pending_local_commands WHEN EXISTS(SELECT 1 FROM bw_pending_local_commands c "
    "LEFT JOIN bw_pending_local_seals s USING(command_id) WHERE s.command_id IS "
    "NULL) BEGIN SELECT RAISE(ABORT,'pending_local_busy'); END",
    "CREATE TRIGGER bw_pending_local_commands_no_update BEFORE UPDATE ON "
    "bw_pending_local_commands BEGIN SELECT RAISE(ABORT,'immutable_pending_local'); "
    "END",
    "CREATE TRIGGER bw_pending_local_commands_no_delete BEFORE DELETE ON "
    "bw_pending_local_commands WHEN NOT EXISTS(SELECT 1 FROM bw_pending_local_seals "
    "WHERE command_id=OLD.command_id) BEGIN SELECT "
    "RAISE(ABORT,'immutable_pending_local'); END",
    "CREATE TRIGGER bw_pending_local_inputs_no_update BEFORE UPDATE ON "
    "bw_pending_local_inputs BEGIN SELECT RAISE(ABORT,'immutable_pending_local'); END",
    "CREATE TRIGGER bw_pending_local_inputs_no_delete BEFORE DELETE ON "
    "bw_pending_local_inputs WHEN EXISTS(SELECT 1 FROM bw_pending_local_commands "
    "WHERE command_id=OLD.command_id) BEGIN SELECT "
    "RAISE(ABORT,'immutable_pending_local'); END",
    "CREATE TRIGGER bw_pending_local_pins_no_update BEFORE UPDATE ON "
    "bw_pending_local_pins BEGIN SELECT RAISE(ABORT,'immutable_pending_local'); END",
    "CREATE TRIGGER bw_pending_local_pins_no_delete BEFORE DELETE ON "
    "bw_pending_local_pins WHEN EXISTS(SELECT 1 FROM bw_pending_local_commands WHERE "
    "command_id=OLD.command_id) BEGIN SELECT RAISE(ABORT,'immutable_pending_local'); "
    "END",
    "CREATE TRIGGER bw_pending_local_seals_no_update BEFORE UPDATE ON "
    "bw_pending_local_seals BEGIN SELECT RAISE(ABORT,'immutable_pending_local'); END",
    "CREATE TRIGGER bw_pending_local_seals_no_delete BEFORE DELETE ON "
    "bw_pending_local_seals WHEN EXISTS(SELECT 1 FROM bw_pending_local_commands "
    "WHERE command_id=OLD.command_id) BEGIN SELECT "
    "RAISE(ABORT,'immutable_pending_local'); END",
};

QString schemaDigest(QStringView purpose, const QList<QByteArray>& statements) {
    sync::CanonicalList list;
    for (const QByteArray& statement : statements) {
        list.append(sync::CanonicalValue(QString::fromUtf8(statement)));
    }
    return protocolValue(sync::contentDigest(purpose, sync::CanonicalValue(std::move(list))));
}

std::unexpected<CaptureSchemaError> schemaRefusal(const char* code) {
    return std::unexpected(CaptureSchemaError(sync::SyncFailure{QString::fromLatin1(code)}));
}

// The normalised definitions of the rows, the ledger's left out when `ledger` is given.
QSet<QString> schemaDefinitions(const QList<SqlRow>& rows, const QString& ledger = {}) {
    QSet<QString> definitions;
    for (const SqlRow& row : rows) {
        if (!ledger.isEmpty() && row.text(u"name") == ledger) {
            continue;
        }
        definitions.insert(normalizedSchemaText(row.text(u"sql")));
    }
    return definitions;
}

bool schemaDefinitionsMatch(const QSet<QString>& definitions, qsizetype rows,
                            const QList<QByteArray>& statements) {
    if (definitions.size() != statements.size() || rows != statements.size()) {
        return false;
    }
    for (const QByteArray& statement : statements) {
        if (!definitions.contains(normalizedSchemaText(QString::fromUtf8(statement)))) {
            return false;
        }
    }
    return true;
}

bool schemaLedgerIs(const SqlRow& row, int version, const QString& checksum) {
    const QVariant& recorded = row.value(u"version");
    return recorded.typeId() == QMetaType::LongLong && recorded.toLongLong() == version &&
           row.value(u"checksum").typeId() == QMetaType::QString &&
           row.text(u"checksum") == checksum;
}

QSet<QString> schemaNames(const QList<SqlRow>& rows) {
    QSet<QString> names;
    for (const SqlRow& row : rows) {
        names.insert(row.text(u"name"));
    }
    return names;
}

// The read-only check of one group of extension objects: the rows of `objects` must be exactly
// `statements` and the ledger read by `ledger` exactly one row of `version` and `checksum`.
std::expected<QSet<QString>, CaptureSchemaError> verifySchemaGroup(
    sqlite::Connection& connection, QByteArrayView objects, const QList<QByteArray>& statements,
    QByteArrayView ledger, int version, const QString& checksum, const char* drift,
    const char* unsupported) {
    try {
        const QList<SqlRow> rows = selectRows(connection, objects);
        if (!schemaDefinitionsMatch(schemaDefinitions(rows), rows.size(), statements)) {
            return schemaRefusal(drift);
        }
        const QList<SqlRow> ledgerRows = selectRows(connection, ledger);
        if (ledgerRows.size() != 1 || !schemaLedgerIs(ledgerRows.first(), version, checksum)) {
            return schemaRefusal(unsupported);
        }
        return schemaNames(rows);
    } catch (const sqlite::SqliteError& error) {
        return std::unexpected(CaptureSchemaError(PersistenceError(error)));
    }
}

}  // namespace

const QList<QByteArray>& syncSchemaStatements() {
    static const QList<QByteArray> statements = [] {
        QList<QByteArray> list;
        for (const char* text : syncSchemaTexts) {
            list.append(QByteArray(text));
        }
        return list;
    }();
    return statements;
}

QByteArray syncMigrationsStatement() {
    return QByteArrayLiteral(
        "CREATE TABLE bw_sync_migrations (version INTEGER PRIMARY KEY, checksum TEXT NOT NULL)");
}

int syncSchemaStatementCount(int version) {
    if (version < 1 || version > currentSyncSchemaVersion) {
        return 0;
    }
    return syncSchemaPrefixes[version - 1];
}

QString syncSchemaChecksum(int version) {
    const int count = syncSchemaStatementCount(version);
    if (count == 0) {
        return {};
    }
    return schemaDigest(u"sync_schema", syncSchemaStatements().first(count));
}

const QList<QByteArray>& pendingLocalSchemaStatements() {
    static const QList<QByteArray> statements = [] {
        QList<QByteArray> list;
        for (const char* text : pendingLocalSchemaTexts) {
            list.append(QByteArray(text));
        }
        return list;
    }();
    return statements;
}

QString pendingLocalSchemaChecksum() {
    return schemaDigest(u"pending_local_schema", pendingLocalSchemaStatements());
}

void createOrUpgradeSyncSchema(sqlite::Connection& connection, const SyncIdentity& identity) {
    const QList<SqlRow> objects = selectRows(
        connection, "SELECT name,sql FROM sqlite_master WHERE name GLOB 'bw_sync_*' ORDER BY name");
    const QString current = syncSchemaChecksum(currentSyncSchemaVersion);
    const QList<QByteArray>& statements = syncSchemaStatements();
    if (objects.isEmpty()) {
        runStatement(connection, syncMigrationsStatement());
        for (const QByteArray& statement : statements) {
            runStatement(connection, statement);
        }
        runStatement(connection, "INSERT INTO bw_sync_migrations VALUES (?,?)",
                     {qint64(currentSyncSchemaVersion), current});
        runStatement(connection, "INSERT INTO bw_sync_scope VALUES (1,?,?,?,?,NULL,NULL)",
                     {identity.environment(), QStringLiteral("production"), identity.device(),
                      identity.origin()});
        return;
    }
    const QList<SqlRow> ledger =
        selectRows(connection, "SELECT version,checksum FROM bw_sync_migrations");
    int recognised = 0;
    if (ledger.size() == 1) {
        for (int version = 1; version < currentSyncSchemaVersion; ++version) {
            if (schemaLedgerIs(ledger.first(), version, syncSchemaChecksum(version))) {
                recognised = version;
            }
        }
    }
    requireSync(ledger.size() == 1, "unsupported_sync_schema");
    requireSync(
        recognised != 0 || schemaLedgerIs(ledger.first(), currentSyncSchemaVersion, current),
        "unsupported_sync_schema");
    const int recorded = recognised != 0 ? recognised : currentSyncSchemaVersion;
    const int count = syncSchemaStatementCount(recorded);
    const QString ledgerName = QStringLiteral("bw_sync_migrations");
    qsizetype definitionRows = 0;
    for (const SqlRow& row : objects) {
        definitionRows += row.text(u"name") == ledgerName ? 0 : 1;
    }
    requireSync(schemaDefinitionsMatch(schemaDefinitions(objects, ledgerName), definitionRows,
                                       statements.first(count)),
                "sync_schema_drift");
    if (recognised == 0) {
        return;
    }
    for (int index = count; index < statements.size(); ++index) {
        runStatement(connection, statements.at(index));
    }
    runStatement(connection, "UPDATE bw_sync_migrations SET version=?,checksum=?",
                 {qint64(currentSyncSchemaVersion), current});
}

std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
    sqlite::Connection& connection) {
    QList<QByteArray> expected = syncSchemaStatements();
    expected.append(syncMigrationsStatement());
    return verifySchemaGroup(connection,
                             "SELECT name,sql FROM sqlite_master WHERE name GLOB 'bw_sync_*'",
                             expected, "SELECT version,checksum FROM bw_sync_migrations",
                             currentSyncSchemaVersion, syncSchemaChecksum(currentSyncSchemaVersion),
                             "sync_schema_drift", "unsupported_sync_schema");
}

std::expected<QSet<QString>, CaptureSchemaError> verifyPendingLocalSchemaV1(
    sqlite::Connection& connection) {
    return verifySchemaGroup(
        connection, "SELECT name,sql FROM sqlite_master WHERE name GLOB 'bw_pending_local_*'",
        pendingLocalSchemaStatements(), "SELECT * FROM bw_pending_local_migrations", 2,
        pendingLocalSchemaChecksum(), "pending_local_schema_drift",
        "pending_local_schema_unsupported");
}

}  // namespace corvel::data
