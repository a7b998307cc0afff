#include "corvel_data/replica/shared_income_defaults_writer_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

ReplicaFamilyV1 incomeDefaultReplicaFamilyV1() {
    using Defaults = QList<data::SharedIncomeDefaultV1>;
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("incomeDefaults");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::SharedIncomeDefaultsWriterV1::capture(gateway, portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<Defaults>());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<Defaults>());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto defaults = replicaDecodeEachV1<data::SharedIncomeDefaultV1>(
            changes, &data::SharedIncomeDefaultV1::decodeChange);
        if (!defaults) {
            return std::unexpected(defaults.error());
        }
        for (const auto& value : *defaults) {
            if (auto same = replicaSamePortfolioV1(value.portfolioId(), portfolio); !same) {
                return std::unexpected(same.error());
            }
        }
        return ReplicaFamilyValueV1::of(std::move(*defaults));
    };
    return family;
}

}  // namespace corvel::workflows
