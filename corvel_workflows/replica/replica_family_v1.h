#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/replica/replica_family_value_v1.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace corvel::data {
class PortfolioPersistenceGateway;
class SyncTransaction;
}  // namespace corvel::data

namespace corvel::workflows {

// One record of a replica as the reference checks see it: its table, its key and its content,
// the same map its canonical change carries as "value".
struct ReplicaReferenceRecordV1 {
    QString entity;
    sync::CanonicalMap key;
    sync::CanonicalMap value;
};

template <class T>
using ReplicaResultV1 = std::expected<T, sync::SyncFailure>;

// What the replica core needs of one record family. Every operation works on the family's own
// value, which the core holds opaquely; none reads another family. Writers throw
// sync::SyncFailure inside the caller's transaction, which the caller rolls back.
struct ReplicaFamilyV1 {
    // The member name of the catalogue ("workspace", "income", ...).
    QString name;

    // The family of the portfolio as the database holds it, read on the gateway's connection.
    std::function<ReplicaResultV1<ReplicaFamilyValueV1>(data::PortfolioPersistenceGateway&,
                                                        const domain::DomainId&)>
        capture;
    // The family rebuilt from its changes of a current form, in unit-key order; refuses a value
    // of another portfolio with "wrong_replica_portfolio" where the family does not check it.
    std::function<ReplicaResultV1<ReplicaFamilyValueV1>(const domain::DomainId&,
                                                        const sync::CanonicalList&)>
        decode;
    // The changes that create every value of the family from nothing, in any order.
    std::function<ReplicaResultV1<sync::CanonicalList>(const ReplicaFamilyValueV1&)> currentChanges;
    // One record per row of the family.
    std::function<ReplicaResultV1<QList<ReplicaReferenceRecordV1>>(const ReplicaFamilyValueV1&)>
        referenceRecords;
    // The changes from `previous` to `current`, refusing what the family does not allow;
    // `reconstruction` relaxes what the family relaxes for a replay check.
    std::function<ReplicaResultV1<sync::CanonicalList>(const ReplicaFamilyValueV1& current,
                                                       const ReplicaFamilyValueV1& previous,
                                                       bool reconstruction)>
        changesSince;
    // Writes the family inside the open transaction, running `dependents` exactly once where the
    // family's own order allows the dependent families' rows; `removals` is the family's list of
    // proven deletions, empty when the caller gives none. Ends with the family's own proof.
    std::function<void(data::PortfolioPersistenceGateway&, data::SyncTransaction&,
                       const domain::DomainId&, const ReplicaFamilyValueV1& value,
                       const ReplicaFamilyValueV1& removals,
                       const std::function<void()>& dependents)>
        materialize;
};

}  // namespace corvel::workflows
