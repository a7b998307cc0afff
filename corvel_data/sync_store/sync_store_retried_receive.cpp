#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/retained_sync_journal.h"
#include "corvel_data/sync_store/retained_sync_receive.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/ops/register_resolution.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;
namespace fields = canonical_fields;

void extensionRequire(bool condition) {
    requireSync(condition, "retained_receive_invalid_extension");
}

// A count the extension rests on; a miss is a broken journal rather than a refused extension.
void extensionRequireCount(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

void extensionRequireSame(const QList<QVariantList>& expected, const QList<QVariantList>& actual) {
    extensionRequire(sortedRetentionKeys(expected) == sortedRetentionKeys(actual));
}

sync::ProtocolOperation extensionDecode(const QVariant& unsignedBytes) {
    return protocolValue(sync::ProtocolOperation::create(
        protocolValue(sync::decodeCanonical(unsignedBytes.toByteArray()))));
}

bool extensionStagedRemote(const QVariantList& row) {
    return row.at(5) == QVariant(u"staged"_s) && row.at(6) == QVariant(qint64(0));
}

// The rows the application added: every old row must remain and every added row must name an
// applied operation at `operationColumn`.
QList<QVariantList> extensionAddedRows(const QList<QVariantList>& oldRows,
                                       const QList<QVariantList>& newRows,
                                       const QSet<QString>& appliedIds) {
    QSet<QByteArray> oldKeys;
    for (const QVariantList& row : oldRows) {
        oldKeys.insert(retentionKey(row));
    }
    QSet<QByteArray> newKeys;
    QList<QVariantList> added;
    for (const QVariantList& row : newRows) {
        const QByteArray key = retentionKey(row);
        newKeys.insert(key);
        if (!oldKeys.contains(key)) {
            extensionRequire(row.at(1).typeId() == QMetaType::QString &&
                             appliedIds.contains(row.at(1).toString()));
            added.append(row);
        }
    }
    for (const QByteArray& key : oldKeys) {
        extensionRequire(newKeys.contains(key));
    }
    return added;
}

struct ExtensionApplied {
    sync::ProtocolOperation combined;
    QList<sync::ProtocolOperation> members;
    QSet<QString> ids;
    QSet<QString> units;
};

ExtensionApplied extensionAppliedOf(const QList<QVariantList>& oldOperations,
                                    const QString& operationId, const QString& ownOrigin) {
    QList<QVariantList> named;
    for (const QVariantList& row : oldOperations) {
        if (row.at(0) == QVariant(operationId)) {
            named.append(row);
        }
    }
    extensionRequire(named.size() == 1 && extensionStagedRemote(named.front()));
    const sync::ProtocolOperation operation = extensionDecode(named.front().at(3));
    extensionRequire(operation.id() == operationId && operation.origin() != ownOrigin);

    QList<sync::ProtocolOperation> applied;
    const sync::CanonicalValue* batch = operation.value().find(u"mutation_batch"_s);
    if (batch != nullptr) {
        const sync::CanonicalValue start =
            fields::map(operation.value(), u"mutation_batch"_s).value(u"start"_s);
        for (const QVariantList& row : oldOperations) {
            if (row.at(1) != QVariant(operation.origin())) {
                continue;
            }
            const sync::ProtocolOperation candidate = extensionDecode(row.at(3));
            const sync::CanonicalValue* metadata = candidate.value().find(u"mutation_batch"_s);
            if (metadata == nullptr || !metadata->isObject() ||
                metadata->toObject()->value(u"start"_s) != start) {
                continue;
            }
            extensionRequire(extensionStagedRemote(row));
            applied.append(candidate);
        }
    } else {
        applied.append(operation);
    }

    const QList<sync::ProtocolOperation> combined =
        protocolValue(sync::coalesceAtomicCommands(applied));
    extensionRequireCount(combined.size() == 1, "the applied rows are not one command");
    ExtensionApplied result{combined.front(), combined.front().members(), {}, {}};
    if (result.members.isEmpty()) {
        result.members = {result.combined};
    }
    for (const sync::ProtocolOperation& member : result.members) {
        result.ids.insert(member.id());
    }
    for (const sync::CanonicalValue& change : result.combined.changes()) {
        result.units.insert(
            protocolValue(sync::changeUnitKey(protocolValue(sync::object(change)))));
    }
    return result;
}

QList<QVariantList> extensionExpectedOperations(const QList<QVariantList>& oldRows,
                                                const QSet<QString>& appliedIds) {
    QList<QVariantList> expected = oldRows;
    for (QVariantList& row : expected) {
        if (appliedIds.contains(row.at(0).toString())) {
            row[5] = u"applied"_s;
        }
    }
    return expected;
}

QList<QVariantList> extensionExpectedOrigins(const QList<QVariantList>& oldRows,
                                             const sync::ProtocolOperation& combined) {
    QList<QVariantList> expected;
    qsizetype found = 0;
    for (const QVariantList& row : oldRows) {
        if (row.at(0) != QVariant(combined.origin())) {
            expected.append(row);
            continue;
        }
        ++found;
        extensionRequire(nextSequence(sequenceValue(row.at(1).toString())) ==
                         combined.firstSequence());
        expected.append(QVariantList{combined.origin(), sequenceText(combined.sequence()),
                                     row.at(2), combined.id()});
    }
    extensionRequireCount(found == 1, "the applied origin has no single row");
    return expected;
}

QVariantList extensionExpectedUnit(const QString& unit,
                                   const QList<sync::ProtocolOperation>& committed) {
    QList<sync::ProtocolOperation> revising;
    for (const sync::ProtocolOperation& operation : committed) {
        if (operation.changesByUnit().contains(unit)) {
            revising.append(operation);
        }
    }
    const sync::RegisterResolution resolved = protocolValue(sync::resolveRegister(revising, unit));
    QList<sync::CanonicalMap> changes;
    for (const sync::CanonicalValue& value : resolved.winner.changes()) {
        const sync::CanonicalMap change = protocolValue(sync::object(value));
        if (protocolValue(sync::changeUnitKey(change)) == unit) {
            changes.append(change);
        }
    }
    extensionRequireCount(changes.size() == 1, "the winner does not change the unit once");
    QStringList frontier;
    for (const sync::ProtocolOperation& operation : resolved.frontier) {
        frontier.append(operation.id());
    }
    std::sort(frontier.begin(), frontier.end());
    sync::CanonicalList ids;
    for (const QString& id : frontier) {
        ids.append(id);
    }
    return QVariantList{unit, resolved.winner.id(), SyncStore::bytes(changes.front()),
                        SyncStore::bytes(ids)};
}

void extensionCheckUnits(const QList<QVariantList>& oldRows, const QList<QVariantList>& newRows,
                         const QSet<QString>& changedUnits,
                         const QList<sync::ProtocolOperation>& committed) {
    QHash<QString, QVariantList> oldUnits;
    for (const QVariantList& row : oldRows) {
        oldUnits.insert(row.at(0).toString(), row);
    }
    QHash<QString, QVariantList> newUnits;
    for (const QVariantList& row : newRows) {
        newUnits.insert(row.at(0).toString(), row);
    }
    for (auto it = oldUnits.cbegin(); it != oldUnits.cend(); ++it) {
        extensionRequire(newUnits.contains(it.key()));
        if (!changedUnits.contains(it.key())) {
            extensionRequire(retentionKey(newUnits.value(it.key())) == retentionKey(it.value()));
        }
    }
    for (auto it = newUnits.cbegin(); it != newUnits.cend(); ++it) {
        extensionRequire(oldUnits.contains(it.key()) || changedUnits.contains(it.key()));
    }
    for (const QString& unit : changedUnits) {
        extensionRequire(newUnits.contains(unit));
        extensionRequire(retentionKey(newUnits.value(unit)) ==
                         retentionKey(extensionExpectedUnit(unit, committed)));
    }
}

// The revision (or, with `deletesOnly`, tombstone) rows the members' changes make.
QList<QVariantList> extensionChangeRows(const QList<sync::ProtocolOperation>& members,
                                        bool deletesOnly) {
    QList<QVariantList> rows;
    for (const sync::ProtocolOperation& member : members) {
        for (const sync::CanonicalValue& value : member.changes()) {
            const sync::CanonicalMap change = protocolValue(sync::object(value));
            if (deletesOnly && fields::text(change, u"action"_s) != u"delete") {
                continue;
            }
            rows.append(QVariantList{protocolValue(sync::changeUnitKey(change)), member.id(),
                                     SyncStore::bytes(change)});
        }
    }
    return rows;
}

void extensionCheckTable(const QString& table, const QList<QVariantList>& oldRows,
                         const QList<QVariantList>& newRows, const ExtensionApplied& applied,
                         const QList<sync::ProtocolOperation>& committed) {
    if (table == u"bw_sync_operations") {
        extensionRequireSame(extensionExpectedOperations(oldRows, applied.ids), newRows);
    } else if (table == u"bw_sync_origins") {
        extensionRequireSame(extensionExpectedOrigins(oldRows, applied.combined), newRows);
    } else if (table == u"bw_sync_units") {
        extensionCheckUnits(oldRows, newRows, applied.units, committed);
    } else if (table == u"bw_sync_issues") {
        QList<QVariantList> expected;
        for (const QVariantList& row : oldRows) {
            if (!applied.ids.contains(row.at(0).toString())) {
                expected.append(row);
            }
        }
        extensionRequireSame(expected, newRows);
    } else if (table == u"bw_sync_revisions" || table == u"bw_sync_tombstones") {
        const QList<QVariantList> added = extensionAddedRows(oldRows, newRows, applied.ids);
        extensionRequireSame(extensionChangeRows(applied.members, table == u"bw_sync_tombstones"),
                             added);
    } else if (table == u"bw_sync_resolutions") {
        const QList<QVariantList> added = extensionAddedRows(oldRows, newRows, applied.ids);
        QSet<QString> operations;
        for (const QVariantList& row : added) {
            operations.insert(row.at(1).toString());
        }
        extensionRequire(added.size() == applied.ids.size() &&
                         operations.size() == applied.ids.size());
    } else if (table == u"bw_sync_delivery") {
        for (const QVariantList& row : extensionAddedRows(oldRows, newRows, applied.ids)) {
            extensionRequire(row.at(2) == QVariant(qint64(0)) && row.at(3) == QVariant(qint64(0)) &&
                             row.at(4) == QVariant(qint64(0)) && row.at(5) == QVariant(u"0"_s) &&
                             row.at(6).isNull());
        }
    } else {
        extensionRequireSame(oldRows, newRows);
    }
}

}  // namespace

RetainedSyncReceive SyncStore::captureAppliedExtension(const OwnerCallContext& context,
                                                       const RetainedSyncJournal& retained,
                                                       const QString& operationId) {
    std::optional<RetainedSyncReceive> receive;
    captureRetainedJournal(context, [&](const OwnerCallContext&, SyncTransaction&,
                                        const RetainedSyncJournal& received) {
        const ExtensionApplied applied = extensionAppliedOf(
            retained.tableRows(u"bw_sync_operations"), operationId, identity().origin());
        for (const RetainedJournalTable& table : retainedJournalTables()) {
            extensionCheckTable(table.name, retained.tableRows(table.name),
                                received.tableRows(table.name), applied, received.committed());
        }
        receive.emplace(RetainedSyncReceive(retained, received, operationId));
    });
    return std::move(*receive);
}

}  // namespace corvel::data
