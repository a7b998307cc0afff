#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_sync_protocol/ops/register_resolution.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace corvel::data {

namespace {

namespace fields = canonical_fields;

// Unit lookups go in slices so that one statement never binds more than this many keys.
constexpr qsizetype kResolutionLookupSlice = 256;

struct ResolutionWrites {
    QSet<QString> inputs;
    QList<QVariantList> revisions;
    QList<QVariantList> tombstones;
    QList<QVariantList> units;
};

struct ResolutionReceipt {
    QByteArray bytes;
    QString id;
};

QStringList resolutionSortedIds(const QList<sync::ProtocolOperation>& operations) {
    QStringList ids;
    ids.reserve(operations.size());
    for (const sync::ProtocolOperation& operation : operations) {
        ids.append(operation.id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

sync::CanonicalList resolutionTextList(const QStringList& texts) {
    sync::CanonicalList list;
    list.reserve(texts.size());
    for (const QString& text : texts) {
        list.append(text);
    }
    return list;
}

// The register of one unit among the operations that revised it and the new operation.
UnitResolution resolveDetachedUnit(const sync::ProtocolOperation& operation, const QString& unit,
                                   const QList<sync::ProtocolOperation>& revising) {
    QList<sync::ProtocolOperation> candidates = revising;
    candidates.append(operation);
    sync::RegisterResolution resolved = protocolValue(sync::resolveRegister(candidates, unit));
    const sync::CanonicalMap change = resolved.winner.changesByUnit().value(unit);
    return UnitResolution{unit, resolved.winner, change, resolutionSortedIds(resolved.frontier)};
}

UnitResolution resolutionOfUnitWithin(const sync::ProtocolOperation& operation, const QString& unit,
                                      const QStringList& revisingIds,
                                      const QHash<QString, sync::ProtocolOperation>& decoded) {
    QList<sync::ProtocolOperation> revising;
    revising.reserve(revisingIds.size());
    for (const QString& id : revisingIds) {
        revising.append(*decoded.constFind(id));
    }
    return resolveDetachedUnit(operation, unit, revising);
}

QList<UnitResolution> resolveDetachedUnits(const sync::ProtocolOperation& operation,
                                           const QList<std::pair<QString, QStringList>>& byUnit,
                                           const QHash<QString, QByteArray>& unsignedById) {
    QHash<QString, sync::ProtocolOperation> decoded;
    decoded.reserve(unsignedById.size());
    for (auto it = unsignedById.cbegin(); it != unsignedById.cend(); ++it) {
        decoded.insert(it.key(), journal::decodeResolutionInput(it.value()));
    }
    QList<UnitResolution> resolved;
    resolved.reserve(byUnit.size());
    for (const auto& [unit, revisingIds] : byUnit) {
        resolved.append(resolutionOfUnitWithin(operation, unit, revisingIds, decoded));
    }
    return resolved;
}

ResolutionWrites prepareResolutionWrites(const sync::ProtocolOperation& operation,
                                         const QList<UnitResolution>& resolved) {
    ResolutionWrites writes;
    for (const sync::CanonicalValue& value : operation.changes()) {
        const sync::CanonicalMap change = protocolValue(sync::object(value));
        const QString unit = protocolValue(sync::changeUnitKey(change));
        const QVariantList row{unit, operation.id(), SyncStore::bytes(change)};
        writes.revisions.append(row);
        if (fields::text(change, QStringLiteral("action")) == u"delete") {
            writes.tombstones.append(row);
        }
    }
    writes.inputs.insert(operation.id());
    for (const UnitResolution& resolution : resolved) {
        for (const QString& id : resolution.frontier) {
            writes.inputs.insert(id);
        }
        writes.units.append(QVariantList{
            resolution.unit, resolution.winner.id(), SyncStore::bytes(resolution.change),
            SyncStore::bytes(resolutionTextList(resolution.frontier))});
    }
    return writes;
}

ResolutionReceipt encodeResolutionReceipt(const sync::CanonicalMap& receipt) {
    return ResolutionReceipt{SyncStore::bytes(receipt),
                             fields::digest(u"resolution", sync::CanonicalValue(receipt))};
}

// The ids the aggregate of a projection names as its inputs, when it names any.
std::optional<QStringList> resolutionAggregateInputs(const ProjectionCommit& commit) {
    if (!commit.aggregate || !commit.aggregate->isObject()) {
        return std::nullopt;
    }
    const sync::CanonicalMap& aggregate = *commit.aggregate->toObject();
    const sync::CanonicalValue* inputs = aggregate.find(QStringLiteral("inputs"));
    if (inputs == nullptr || !inputs->isArray()) {
        return std::nullopt;
    }
    QStringList ids;
    for (const sync::CanonicalValue& value : *inputs->toArray()) {
        const QString* id = value.toString();
        if (id == nullptr) {
            throw std::invalid_argument("projection aggregate inputs must be operation ids");
        }
        ids.append(*id);
    }
    return ids;
}

}  // namespace

QList<UnitResolution> SyncStore::resolutions(const sync::ProtocolOperation& operation) {
    QStringList units;
    QHash<QString, QStringList> revisingByUnit;
    for (const sync::CanonicalValue& value : operation.changes()) {
        const QString unit = protocolValue(sync::changeUnitKey(protocolValue(sync::object(value))));
        if (!revisingByUnit.contains(unit)) {
            revisingByUnit.insert(unit, {});
            units.append(unit);
        }
    }
    QHash<QString, QByteArray> unsignedById;
    for (qsizetype start = 0; start < units.size(); start += kResolutionLookupSlice) {
        const qsizetype count = std::min(kResolutionLookupSlice, units.size() - start);
        QVariantList arguments;
        arguments.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            arguments.append(units.at(start + i));
        }
        const QByteArray statement =
            "SELECT r.unit,o.id,o.unsigned FROM bw_sync_revisions r JOIN bw_sync_operations o ON "
            "o.id=r.operation_id WHERE r.unit IN (" +
            placeholders(count) + ")";
        for (const SqlRow& row : query(statement, arguments)) {
            const QString id = row.text(u"id");
            revisingByUnit[row.text(u"unit")].append(id);
            unsignedById.insert(id, row.bytes(u"unsigned"));
        }
    }
    QList<std::pair<QString, QStringList>> byUnit;
    byUnit.reserve(units.size());
    for (const QString& unit : units) {
        byUnit.append({unit, revisingByUnit.value(unit)});
    }
    return resolveDetachedUnits(operation, byUnit, unsignedById);
}

void SyncStore::recordResolution(const sync::ProtocolOperation& operation,
                                 const ProjectionCommit& commit,
                                 const std::optional<QList<UnitResolution>>& resolved,
                                 QHash<QString, QStringList>* expandedAtomic, bool retainEvidence) {
    const QList<UnitResolution> unitResolutions = resolved ? *resolved : resolutions(operation);
    const ResolutionWrites writes = prepareResolutionWrites(operation, unitResolutions);
    for (const QVariantList& row : writes.revisions) {
        sql("INSERT INTO bw_sync_revisions VALUES (?,?,?)", row);
    }
    for (const QVariantList& row : writes.tombstones) {
        sql("INSERT INTO bw_sync_tombstones VALUES (?,?,?)", row);
    }
    for (const QVariantList& row : writes.units) {
        sql("INSERT INTO bw_sync_units VALUES (?,?,?,?) ON CONFLICT(unit) DO UPDATE SET "
            "operation_id=excluded.operation_id,change=excluded.change,frontier=excluded.frontier",
            row);
    }
    if (!retainEvidence) {
        return;
    }

    QStringList inputList;
    if (std::optional<QStringList> aggregateInputs = resolutionAggregateInputs(commit)) {
        inputList = std::move(*aggregateInputs);
    } else {
        inputList = QStringList(writes.inputs.cbegin(), writes.inputs.cend());
        std::sort(inputList.begin(), inputList.end());
    }

    bool atomic = false;
    QSet<QString> contributed;
    for (const QString& id : inputList) {
        if (expandedAtomic != nullptr && expandedAtomic->contains(id)) {
            atomic = true;
            for (const QString& member : expandedAtomic->value(id)) {
                contributed.insert(member);
            }
            continue;
        }
        const QList<SqlRow> rows =
            query("SELECT unsigned FROM bw_sync_operations WHERE id=?", {id});
        if (rows.isEmpty()) {
            throw std::runtime_error("a resolution input is not in the journal");
        }
        const sync::ProtocolOperation input =
            journal::decodeResolutionInput(rows.front().bytes(u"unsigned"));
        if (!input.value().contains(QStringLiteral("mutation_batch"))) {
            contributed.insert(input.id());
            continue;
        }
        const std::optional<journal::LoadedBatch> batch =
            journal::atomicRows(database().connection(), input);
        if (!batch) {
            failSync("mutation_batch_incomplete");
        }
        atomic = true;
        QStringList members;
        for (const sync::ProtocolOperation& member : batch->command.members()) {
            members.append(member.id());
            contributed.insert(member.id());
        }
        if (expandedAtomic != nullptr) {
            for (const QString& member : members) {
                expandedAtomic->insert(member, members);
            }
        }
    }

    sync::CanonicalList winners;
    for (const UnitResolution& resolution : unitResolutions) {
        winners.append(sync::CanonicalMap{{QStringLiteral("unit"), resolution.unit},
                                          {QStringLiteral("operation"), resolution.winner.id()}});
    }
    sync::CanonicalMap receipt;
    if (atomic) {
        QStringList ids(contributed.cbegin(), contributed.cend());
        std::sort(ids.begin(), ids.end());
        receipt.insert(QStringLiteral("inputs"), resolutionTextList(ids));
    } else {
        receipt.insert(QStringLiteral("inputs"), resolutionTextList(inputList));
    }
    receipt.insert(QStringLiteral("winners"), winners);
    receipt.insert(QStringLiteral("schema"), QStringLiteral("61"));
    receipt.insert(QStringLiteral("content_contract"), QStringLiteral("1"));
    receipt.insert(QStringLiteral("calculation_version"),
                   atomic ? QStringLiteral("atomic_command_v1") : commit.calculationVersion);
    receipt.insert(QStringLiteral("projection"), commit.projectionDigest);
    if (atomic) {
        receipt.insert(QStringLiteral("aggregate"),
                       sync::CanonicalMap{
                           {QStringLiteral("kind"), QStringLiteral("atomic_command_v1")},
                           {QStringLiteral("version"), commit.calculationVersion},
                           {QStringLiteral("proof"),
                            commit.aggregate ? *commit.aggregate : sync::CanonicalValue()},
                       });
    } else if (commit.aggregate) {
        receipt.insert(QStringLiteral("aggregate"), *commit.aggregate);
    }

    const ResolutionReceipt encoded = encodeResolutionReceipt(receipt);
    sql("INSERT OR IGNORE INTO bw_sync_resolutions VALUES (?,?,?)",
        {encoded.id, operation.id(), encoded.bytes});
}

}  // namespace corvel::data
