#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/replica/shared_income_writer_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

ReplicaFamilyV1 incomeReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("income");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured =
            data::SharedIncomeFamilyV1::capture(gateway.database().connection(), portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<data::SharedIncomeFamilyV1>().values());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<data::SharedIncomeFamilyV1>().values());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto values = replicaDecodeEachV1<data::SharedIncomeValueV1>(
            changes, &data::SharedIncomeValueV1::decodeChange);
        if (!values) {
            return std::unexpected(values.error());
        }
        auto income = data::SharedIncomeFamilyV1::create(portfolio, std::move(*values));
        if (!income) {
            return std::unexpected(income.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*income));
    };
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        return current.as<data::SharedIncomeFamilyV1>().changesSince(
            previous.as<data::SharedIncomeFamilyV1>());
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId&,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1&,
                            const std::function<void()>& dependents) {
        data::SharedIncomeWriterV1{}.materialize(gateway, transaction,
                                                 value.as<data::SharedIncomeFamilyV1>());
        dependents();
    };
    return family;
}

}  // namespace corvel::workflows
