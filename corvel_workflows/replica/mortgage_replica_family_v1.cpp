#include "corvel_data/replica/canonical_mortgage_family_v1.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_building_allocation.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_rental_use_integrity.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

std::function<sync::ProtocolCheck(const domain::MortgageRecordInput&, const domain::DomainId&,
                                  const domain::DomainId&, std::int64_t)>
replicaMortgageInputCheckV1() {
    return [](const domain::MortgageRecordInput& input, const domain::DomainId& portfolioId,
              const domain::DomainId& recordId, std::int64_t revision) -> sync::ProtocolCheck {
        if (auto integrity = engine::requireMortgageRentalUseIntegrity(input); !integrity) {
            return sync::protocolFailure(integrity.error());
        }
        if (auto allocations =
                engine::requireMortgageBuildingAllocations(input, portfolioId, recordId, revision);
            !allocations) {
            return sync::protocolFailure(allocations.error());
        }
        return {};
    };
}

// The mortgage family is read, decoded, compared and checked here; it is not written yet: the
// writer refuses a replica that holds mortgage rows (or mortgage removals), naming the family,
// rather than leaving them out.
ReplicaFamilyV1 mortgageReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("mortgages");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::CanonicalMortgageFamilyV1::capture(gateway, portfolio,
                                                                 replicaMortgageInputCheckV1());
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<data::SharedMortgagesV1>().values());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<data::SharedMortgagesV1>().values());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        const data::MortgageInputCheck check = replicaMortgageInputCheckV1();
        auto values = replicaDecodeEachV1<data::SharedMortgageValueV1>(
            changes, [&check](const sync::CanonicalValue& change) {
                return data::SharedMortgageValueV1::decodeChange(change, check);
            });
        if (!values) {
            return std::unexpected(values.error());
        }
        auto mortgages = data::SharedMortgagesV1::make(portfolio, std::move(*values));
        if (!mortgages) {
            return std::unexpected(mortgages.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*mortgages));
    };
    // A listing's principal preference that the current family no longer holds is removed; every
    // other value only moves forward.
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaFormatAsResultV1([&]() -> ReplicaResultV1<sync::CanonicalList> {
            const auto& now = current.as<data::SharedMortgagesV1>();
            const auto& before = previous.as<data::SharedMortgagesV1>();
            auto changes = now.changesSince(before, now.preferenceRemovalsSince(before));
            if (!changes) {
                return std::unexpected(changes.error());
            }
            sync::CanonicalList list;
            list.reserve(changes->size());
            for (auto& change : *changes) {
                list.append(std::move(change));
            }
            return list;
        });
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId&,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1& removals,
                            const std::function<void()>& dependents) {
        replicaFormatAsSyncV1([&] {
            data::CanonicalMortgageFamilyV1::materialize(
                gateway, transaction, value.as<data::SharedMortgagesV1>(),
                removals.empty() ? QList<data::MortgagePreferenceRemovalV1>{}
                                 : removals.as<QList<data::MortgagePreferenceRemovalV1>>(),
                replicaMortgageInputCheckV1());
        });
        dependents();
    };
    return family;
}

}  // namespace corvel::workflows
