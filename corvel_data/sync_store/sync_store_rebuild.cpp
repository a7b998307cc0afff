#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/register_resolution.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace corvel::data {

namespace {

namespace fields = canonical_fields;

// The one change of the winner on the unit.
sync::CanonicalMap rebuildWinnerChange(const sync::ProtocolOperation& winner, const QString& unit) {
    std::optional<sync::CanonicalMap> found;
    for (const sync::CanonicalValue& value : winner.changes()) {
        const sync::CanonicalMap change = protocolValue(sync::object(value));
        if (protocolValue(sync::changeUnitKey(change)) != unit) {
            continue;
        }
        if (found) {
            throw std::runtime_error("the winner changes its unit more than once");
        }
        found = change;
    }
    if (!found) {
        throw std::runtime_error("the winner does not change its unit");
    }
    return *found;
}

sync::CanonicalList rebuildSortedIds(const QList<sync::ProtocolOperation>& operations) {
    QStringList ids;
    ids.reserve(operations.size());
    for (const sync::ProtocolOperation& operation : operations) {
        ids.append(operation.id());
    }
    std::sort(ids.begin(), ids.end());
    sync::CanonicalList list;
    list.reserve(ids.size());
    for (const QString& id : ids) {
        list.append(id);
    }
    return list;
}

}  // namespace

void SyncStore::rebuild(const OwnerCallContext& context, const JournalProjection& project) {
    if (!project) {
        throw std::invalid_argument("a rebuild needs its projection");
    }
    transaction(context, [&](const OwnerCallContext& inner) {
        const QList<sync::ProtocolOperation> operations = verifiedCommitted();
        {
            SyncTransaction handle(database());
            struct Closer {
                SyncTransaction& handle;
                ~Closer() { handle.close(); }
            } closer{handle};
            project(inner, handle, operations);
        }

        sql("DELETE FROM bw_sync_units");
        sql("DELETE FROM bw_sync_revisions");
        sql("DELETE FROM bw_sync_tombstones");

        QStringList units;
        QHash<QString, QList<sync::ProtocolOperation>> byUnit;
        for (const sync::ProtocolOperation& operation : operations) {
            for (const sync::CanonicalValue& value : operation.changes()) {
                const sync::CanonicalMap change = protocolValue(sync::object(value));
                const QString unit = protocolValue(sync::changeUnitKey(change));
                auto found = byUnit.find(unit);
                if (found == byUnit.end()) {
                    units.append(unit);
                    found = byUnit.insert(unit, {});
                }
                found->append(operation);
                const QByteArray changeBytes = bytes(change);
                sql("INSERT OR REPLACE INTO bw_sync_revisions VALUES (?,?,?)",
                    {unit, operation.id(), changeBytes});
                if (fields::text(change, QStringLiteral("action")) == u"delete") {
                    sql("INSERT OR REPLACE INTO bw_sync_tombstones VALUES (?,?,?)",
                        {unit, operation.id(), changeBytes});
                }
            }
        }

        for (const QString& unit : units) {
            const sync::RegisterResolution resolved =
                protocolValue(sync::resolveRegister(byUnit.value(unit), unit));
            const sync::CanonicalMap change = rebuildWinnerChange(resolved.winner, unit);
            sql("INSERT OR REPLACE INTO bw_sync_units VALUES (?,?,?,?)",
                {unit, resolved.winner.id(), bytes(change),
                 bytes(rebuildSortedIds(resolved.frontier))});
        }
        foreignKeys();
    });
}

}  // namespace corvel::data
