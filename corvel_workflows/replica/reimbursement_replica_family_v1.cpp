#include "corvel_data/replica/canonical_reimbursement_family_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

// The reimbursement family throws a format failure for a stored row or a covered key that breaks
// a value rule; the replica core hands it on as the sync failure of the same code.
ReplicaFamilyV1 reimbursementReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("reimbursements");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        return replicaFormatAsResultV1([&]() -> ReplicaResultV1<ReplicaFamilyValueV1> {
            auto captured = data::CanonicalReimbursementFamilyV1::capture(gateway, portfolio);
            if (!captured) {
                return std::unexpected(captured.error());
            }
            return ReplicaFamilyValueV1::of(std::move(*captured));
        });
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<data::SharedReimbursementsV1>().values());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<data::SharedReimbursementsV1>().values());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto values = replicaDecodeEachV1<data::SharedReimbursementValueV1>(
            changes, &data::SharedReimbursementValueV1::decodeChange);
        if (!values) {
            return std::unexpected(values.error());
        }
        auto reimbursements = data::SharedReimbursementsV1::create(portfolio, std::move(*values));
        if (!reimbursements) {
            return std::unexpected(reimbursements.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*reimbursements));
    };
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaFormatAsResultV1([&] {
            return current.as<data::SharedReimbursementsV1>().changesSince(
                previous.as<data::SharedReimbursementsV1>());
        });
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId&,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1&,
                            const std::function<void()>& dependents) {
        replicaFormatAsSyncV1([&] {
            data::CanonicalReimbursementFamilyV1::materialize(
                gateway, transaction, value.as<data::SharedReimbursementsV1>());
        });
        dependents();
    };
    return family;
}

}  // namespace corvel::workflows
