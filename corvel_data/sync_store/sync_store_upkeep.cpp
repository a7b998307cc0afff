// Keeping the delivery rows complete and the foreign keys clean at the end of every write,
// at a cost that follows what the write changed rather than the journal's length.
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace corvel::data {
namespace {

// Most peers one store serves.
constexpr qsizetype kUpkeepMaxPeers = 31;

// Temporary objects of this connection only: they never reach the database file, its schema
// or its checksums. Every write of this connection that can leave an operation without the
// delivery row a peer needs leaves a mark: an operation inserted or changed, a delivery row
// removed, a peer's prefix lowered or removed, a peer (re)activated. A refresh then visits the
// marked operations and peers only. The marks skip duplicates by test, not by OR IGNORE: the
// conflict clause of the statement that fires a trigger overrides the trigger's own.
constexpr auto kUpkeepMarkObjects = std::to_array<QByteArrayView>({
    "CREATE TEMP TABLE IF NOT EXISTS corvel_delivery_marks (\n"
    "    kind TEXT NOT NULL, key TEXT NOT NULL, PRIMARY KEY(kind,key)) WITHOUT ROWID",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_operation_insert\n"
    "    AFTER INSERT ON main.bw_sync_operations BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'operation',NEW.id WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='operation' AND key=NEW.id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_operation_update\n"
    "    AFTER UPDATE ON main.bw_sync_operations BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'operation',OLD.id WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='operation' AND key=OLD.id);\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'operation',NEW.id WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='operation' AND key=NEW.id); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_delivery_delete\n"
    "    AFTER DELETE ON main.bw_sync_delivery BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'operation',OLD.operation_id WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='operation' AND key=OLD.operation_id); "
    "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_delivery_update\n"
    "    AFTER UPDATE OF peer,operation_id ON main.bw_sync_delivery BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'operation',OLD.operation_id WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='operation' AND key=OLD.operation_id); "
    "END",
    // A prefix that only grows covers more and can leave no operation uncovered.
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_prefix_update\n"
    "    AFTER UPDATE ON main.bw_sync_peer_prefixes WHEN NOT (\n"
    "      NEW.peer=OLD.peer AND NEW.origin=OLD.origin AND (OLD.applied IS NULL OR (\n"
    "        NEW.applied IS NOT NULL AND (length(NEW.applied)>length(OLD.applied) OR\n"
    "        (length(NEW.applied)=length(OLD.applied) AND NEW.applied>=OLD.applied))))) BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'peer',OLD.peer WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='peer' AND key=OLD.peer); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_prefix_delete\n"
    "    AFTER DELETE ON main.bw_sync_peer_prefixes BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'peer',OLD.peer WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='peer' AND key=OLD.peer); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_peer_insert\n"
    "    AFTER INSERT ON main.bw_sync_peers BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'peer',NEW.device WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='peer' AND key=NEW.device); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS corvel_delivery_mark_peer_update\n"
    "    AFTER UPDATE ON main.bw_sync_peers\n"
    "    WHEN NEW.active!=0 AND (OLD.active=0 OR NEW.device!=OLD.device) BEGIN\n"
    "    INSERT INTO corvel_delivery_marks SELECT 'peer',NEW.device WHERE NOT EXISTS (\n"
    "      SELECT 1 FROM corvel_delivery_marks WHERE kind='peer' AND key=NEW.device); END",
});
constexpr qint64 kUpkeepMarkTriggers = qint64(kUpkeepMarkObjects.size()) - 1;

// The operations that are not staged and that the peer's prefix of their origin does not
// cover: the peer is owed a delivery row for each. The coverage test needs only each row's
// origin and sequence, which the (origin, seq) index holds.
constexpr QByteArrayView kUpkeepOwedToPeer =
    "INSERT OR IGNORE INTO bw_sync_delivery(peer,operation_id)\n"
    "        SELECT ?,o.id FROM bw_sync_operations o\n"
    "        WHERE o.state!=? AND o.rowid IN (\n"
    "          SELECT x.rowid FROM bw_sync_operations x\n"
    "          LEFT JOIN bw_sync_peer_prefixes p ON p.peer=? AND p.origin=x.origin\n"
    "          WHERE NOT (  p.applied IS NOT NULL AND\n"
    "  (length(x.seq)<length(p.applied) OR\n"
    "   (length(x.seq)=length(p.applied) AND x.seq<=p.applied))\n"
    "))";

// The same test over the marked operations only.
constexpr QByteArrayView kUpkeepOwedOfMarked =
    "INSERT OR IGNORE INTO bw_sync_delivery(peer,operation_id)\n"
    "        SELECT ?,o.id FROM temp.corvel_delivery_marks m\n"
    "        JOIN bw_sync_operations o ON o.id=m.key\n"
    "        LEFT JOIN bw_sync_peer_prefixes p ON p.peer=? AND p.origin=o.origin\n"
    "        WHERE m.kind='operation' AND o.state!=? AND NOT (p.applied IS NOT NULL AND\n"
    "  (length(o.seq)<length(p.applied) OR\n"
    "   (length(o.seq)=length(p.applied) AND o.seq<=p.applied)))";

qint64 upkeepPragma(sqlite::Connection& connection, QByteArrayView pragma) {
    return sqlValue(connection.scalar<qint64>(pragma)).value_or(-1);
}

}  // namespace

void SyncStore::refreshPeers(const OwnerCallContext& context) {
    transaction(context, [&](const OwnerCallContext&) { refreshPeersInside(); });
}

void SyncStore::refreshPeersInside() {
    QList<QString> peers = d_->authority->activePeers().values();
    requireSync(peers.size() <= kUpkeepMaxPeers && !peers.contains(d_->identity.device()),
                "invalid_peers");
    std::sort(peers.begin(), peers.end());
    for (const QString& peer : peers) {
        protocolCheck(sync::validateWireType(u"hex", sync::CanonicalValue(peer)));
    }
    sqlite::Connection& connection = d_->database.connection();

    // The marks hold only while their triggers stood since the last complete refresh and no
    // other connection wrote meanwhile; otherwise every operation is visited again.
    const qint64 dataVersion = upkeepPragma(connection, "PRAGMA data_version");
    const qint64 triggers =
        query(
            "SELECT count(*) AS n FROM sqlite_temp_master WHERE type='trigger' AND "
            "name GLOB 'corvel_delivery_mark_*'")
            .front()
            .value(u"n")
            .toLongLong();
    const bool marksHold =
        d_->deliveryDataVersion == dataVersion && triggers == kUpkeepMarkTriggers;
    if (!marksHold) {
        for (const QByteArrayView statement : kUpkeepMarkObjects) {
            sql(statement);
        }
    }

    // The active set is written only where it differs, so that an unchanged peer leaves no
    // mark behind.
    QSet<QString> active;
    for (const SqlRow& row : query("SELECT device FROM bw_sync_peers WHERE active=1")) {
        active.insert(row.text(u"device"));
    }
    const QSet<QString> wanted(peers.cbegin(), peers.cend());
    if (active != wanted) {
        sql("UPDATE bw_sync_peers SET active=0 WHERE active!=0");
        for (const QString& peer : peers) {
            sql("INSERT INTO bw_sync_peers VALUES (?,1) ON CONFLICT(device) DO UPDATE SET active=1",
                {peer});
        }
    }

    QSet<QString> markedPeers;
    if (marksHold) {
        for (const SqlRow& row :
             query("SELECT key FROM temp.corvel_delivery_marks WHERE kind='peer'")) {
            markedPeers.insert(row.text(u"key"));
        }
    }
    const QString staged = QStringLiteral("staged");
    for (const QString& peer : peers) {
        if (!marksHold || markedPeers.contains(peer)) {
            sql(kUpkeepOwedToPeer, {peer, staged, peer});
        } else {
            sql(kUpkeepOwedOfMarked, {peer, peer, staged});
        }
    }
    sql("DELETE FROM temp.corvel_delivery_marks");
    d_->deliveryDataVersion = dataVersion;
}

void SyncStore::foreignKeys() {
    // With foreign keys enforced statement by statement, no write of this transaction can
    // have left a violation behind; one found clean before stays clean while nothing else
    // wrote (this connection between transactions, another connection, a schema change).
    // Deferred checks, or anything else, get the full check.
    sqlite::Connection& connection = d_->database.connection();
    const State::CleanForeignKeys now{
        .changes = connection.totalChanges(),
        .dataVersion = upkeepPragma(connection, "PRAGMA data_version"),
        .schemaVersion = upkeepPragma(connection, "PRAGMA schema_version"),
    };
    const auto& clean = d_->cleanForeignKeys;
    const bool provenClean = clean && d_->transactionStartChanges == clean->changes &&
                             clean->dataVersion == now.dataVersion &&
                             clean->schemaVersion == now.schemaVersion &&
                             upkeepPragma(connection, "PRAGMA foreign_keys") == 1 &&
                             upkeepPragma(connection, "PRAGMA defer_foreign_keys") == 0;
    if (!provenClean) {
        d_->cleanForeignKeys.reset();
        requireSync(query("PRAGMA foreign_key_check").isEmpty(), "foreign_key_violation");
    }
    d_->cleanForeignKeys = now;
}

}  // namespace corvel::data
