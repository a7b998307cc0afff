#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/canonical_import_family_v1.h"
#include "corvel_data/replica/shared_imports_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

ReplicaFamilyV1 importReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("imports");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::SharedImportsV1::capture(gateway.database().connection(), portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<data::SharedImportsV1>().values());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<data::SharedImportsV1>().values());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto values = replicaDecodeEachV1<data::SharedImportValueV1>(
            changes, &data::SharedImportValueV1::decodeChange);
        if (!values) {
            return std::unexpected(values.error());
        }
        auto imports = data::SharedImportsV1::create(portfolio, std::move(*values));
        if (!imports) {
            return std::unexpected(imports.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*imports));
    };
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        return current.as<data::SharedImportsV1>().changesSince(
            previous.as<data::SharedImportsV1>());
    };
    // The records that import links name (income, expenses and the rest of the imports'
    // dependents) are written between the rows and the links.
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId&,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1&,
                            const std::function<void()>& dependents) {
        data::CanonicalImportFamilyV1{}.materialize(gateway, transaction,
                                                    value.as<data::SharedImportsV1>(), dependents);
    };
    return family;
}

}  // namespace corvel::workflows
