#include "corvel_data/replica/canonical_expense_family_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

namespace corvel::workflows {

ReplicaFamilyV1 expenseReplicaFamilyV1() {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("expenses");
    family.capture =
        [](data::PortfolioPersistenceGateway& gateway,
           const domain::DomainId& portfolio) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto captured = data::CanonicalExpenseFamilyV1::capture(gateway, portfolio);
        if (!captured) {
            return std::unexpected(captured.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*captured));
    };
    family.currentChanges =
        [](const ReplicaFamilyValueV1& value) -> ReplicaResultV1<sync::CanonicalList> {
        return replicaValueChangesV1(value.as<data::SharedExpensesV1>().values());
    };
    family.referenceRecords = [](const ReplicaFamilyValueV1& value) {
        return replicaValueRecordsV1(value.as<data::SharedExpensesV1>().values());
    };
    family.decode =
        [](const domain::DomainId& portfolio,
           const sync::CanonicalList& changes) -> ReplicaResultV1<ReplicaFamilyValueV1> {
        auto values = replicaDecodeEachV1<data::SharedExpenseValueV1>(
            changes, &data::SharedExpenseValueV1::decodeChange);
        if (!values) {
            return std::unexpected(values.error());
        }
        auto expenses = data::SharedExpensesV1::create(portfolio, std::move(*values));
        if (!expenses) {
            return std::unexpected(expenses.error());
        }
        return ReplicaFamilyValueV1::of(std::move(*expenses));
    };
    family.changesSince = [](const ReplicaFamilyValueV1& current,
                             const ReplicaFamilyValueV1& previous,
                             bool reconstruction) -> ReplicaResultV1<sync::CanonicalList> {
        return current.as<data::SharedExpensesV1>().changesSince(
            previous.as<data::SharedExpensesV1>(), reconstruction);
    };
    family.materialize = [](data::PortfolioPersistenceGateway& gateway,
                            data::SyncTransaction& transaction, const domain::DomainId&,
                            const ReplicaFamilyValueV1& value, const ReplicaFamilyValueV1&,
                            const std::function<void()>& dependents) {
        data::CanonicalExpenseFamilyV1::materialize(gateway, transaction,
                                                    value.as<data::SharedExpensesV1>(), dependents);
    };
    return family;
}

}  // namespace corvel::workflows
