#pragma once

#include "corvel_sync_protocol/canonical/protocol_format_error.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"
#include "corvel_workflows/replica/replica_family_v1.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace corvel::domain {
class MortgageRecordInput;
}

namespace corvel::workflows {

// The record families this build reads and writes, each through the data layer's own family.
ReplicaFamilyV1 workspaceReplicaFamilyV1();
ReplicaFamilyV1 incomeReplicaFamilyV1();
ReplicaFamilyV1 expenseReplicaFamilyV1();
ReplicaFamilyV1 incomeDefaultReplicaFamilyV1();
ReplicaFamilyV1 categoryReplicaFamilyV1();
ReplicaFamilyV1 importReplicaFamilyV1();
ReplicaFamilyV1 reimbursementReplicaFamilyV1();
ReplicaFamilyV1 mortgageReplicaFamilyV1();
ReplicaFamilyV1 metricTargetReplicaFamilyV1();

// The checks of a mortgage record input that need the engine's arithmetic, as the mortgage
// family's decoders take them: the rental-use integrity, then the building allocations of the
// revision under validation. The first refusal is its engine code as a format failure.
std::function<sync::ProtocolCheck(const domain::MortgageRecordInput& input,
                                  const domain::DomainId& portfolioId,
                                  const domain::DomainId& recordId, std::int64_t revision)>
replicaMortgageInputCheckV1();

// A registry of every family above.
std::shared_ptr<const ReplicaFamilyRegistryV1> availableReplicaFamiliesV1();

// The text or map under a key of a map; nullptr when absent or of another kind.
inline const QString* replicaTextV1(const sync::CanonicalMap& map, const QString& key) {
    const auto* value = map.find(key);
    return value == nullptr ? nullptr : value->toString();
}
inline const sync::CanonicalMap* replicaObjectV1(const sync::CanonicalMap& map,
                                                 const QString& key) {
    const auto* value = map.find(key);
    return value == nullptr ? nullptr : value->toObject();
}

// The reference record of one value: entity and key from its change, value its content.
ReplicaResultV1<ReplicaReferenceRecordV1> replicaReferenceRecordV1(
    const sync::CanonicalMap& change, const sync::CanonicalMap& content);

// The changes grouped by record (entity and key), groups in the order of their first change and
// each keeping its changes' order.
ReplicaResultV1<QList<sync::CanonicalList>> replicaRecordGroupsV1(
    const sync::CanonicalList& changes);

// The changes of one table, in their order.
sync::CanonicalList replicaTableChangesV1(const sync::CanonicalList& changes, const QString& table);

// Every change decoded on its own by `decode` (a decodeChange of a value class).
template <class Value, class Decode>
ReplicaResultV1<QList<Value>> replicaDecodeEachV1(const sync::CanonicalList& changes,
                                                  Decode&& decode) {
    QList<Value> values;
    values.reserve(changes.size());
    for (const auto& change : changes) {
        auto value = decode(change);
        if (!value) {
            return std::unexpected(value.error());
        }
        values.append(std::move(*value));
    }
    return values;
}

// "wrong_replica_portfolio" unless the value's portfolio is the replica's.
inline ReplicaResultV1<void> replicaSamePortfolioV1(const domain::DomainId& value,
                                                    const domain::DomainId& replica) {
    if (value == replica) {
        return {};
    }
    return std::unexpected(sync::SyncFailure{QStringLiteral("wrong_replica_portfolio")});
}

// Runs `body`, turning a format failure that a family throws into the sync failure of the same
// code, so that callers of the replica core see one kind of failure.
template <class Body>
auto replicaFormatAsSyncV1(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const sync::ProtocolFormatError& failure) {
        throw sync::SyncFailure{failure.code};
    }
}

// The same for a call that answers with an expected sync failure: a failure the family throws,
// format or sync, is answered instead.
template <class Body>
auto replicaFormatAsResultV1(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const sync::ProtocolFormatError& failure) {
        return std::unexpected(sync::SyncFailure{failure.code});
    } catch (const sync::SyncFailure& failure) {
        return std::unexpected(failure);
    }
}

// The change of every value of a list of values that each make their own change.
template <class Values>
sync::CanonicalList replicaValueChangesV1(const Values& values) {
    sync::CanonicalList changes;
    changes.reserve(values.size());
    for (const auto& value : values) {
        changes.append(value.change());
    }
    return changes;
}

// The reference record of every value of such a list.
template <class Values>
ReplicaResultV1<QList<ReplicaReferenceRecordV1>> replicaValueRecordsV1(const Values& values) {
    QList<ReplicaReferenceRecordV1> records;
    records.reserve(values.size());
    for (const auto& value : values) {
        auto record = replicaReferenceRecordV1(value.change(), value.content());
        if (!record) {
            return std::unexpected(record.error());
        }
        records.append(std::move(*record));
    }
    return records;
}

}  // namespace corvel::workflows
