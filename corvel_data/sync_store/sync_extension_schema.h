#pragma once

#include "corvel_data/capture/capture_schema_error.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <expected>

namespace corvel::data {

class SyncIdentity;
namespace sqlite {
class Connection;
}

// The journal's extension tables ("bw_sync_*") of a workspace database. Each schema version is a
// prefix of one list of creation statements; the migration ledger "bw_sync_migrations" holds the
// version and the content digest "sync_schema" of that version's statements. The statements are
// kept byte for byte, because the ledger's checksum is computed over these exact texts.

inline constexpr int currentSyncSchemaVersion = 4;

// The 21 creation statements of the current version, in creation order.
const QList<QByteArray>& syncSchemaStatements();
// The ledger's own creation statement, not one of the list.
QByteArray syncMigrationsStatement();
// How many statements of the list make up a version (1 to 4); 0 for any other version.
int syncSchemaStatementCount(int version);
// The content digest "sync_schema" of the version's statements; empty for an unknown version.
QString syncSchemaChecksum(int version);

// The fourteen objects of the pending-local tables ("bw_pending_local_*"), ledger first, and the
// content digest "pending_local_schema" of them that their ledger holds at version 2.
const QList<QByteArray>& pendingLocalSchemaStatements();
QString pendingLocalSchemaChecksum();

// Inside the caller's transaction: equips a database without any "bw_sync_" object (ledger,
// tables, ledger row, scope row of the identity), or checks the recorded version's ledger and
// definitions and upgrades an older version to the current one. Refusals are thrown as
// sync::SyncFailure ("unsupported_sync_schema", "sync_schema_drift"), database failures as
// sqlite::SqliteError.
void createOrUpgradeSyncSchema(sqlite::Connection& connection, const SyncIdentity& identity);

// Only reads. The names of every "bw_sync_" object (ledger included) when they are exactly the
// current schema and its ledger row; else "sync_schema_drift" or "unsupported_sync_schema".
std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
    sqlite::Connection& connection);
// Only reads. The names of every "bw_pending_local_" object when they are exactly the pending-local
// schema and its ledger row; else "pending_local_schema_drift" or
// "pending_local_schema_unsupported".
std::expected<QSet<QString>, CaptureSchemaError> verifyPendingLocalSchemaV1(
    sqlite::Connection& connection);

}  // namespace corvel::data
