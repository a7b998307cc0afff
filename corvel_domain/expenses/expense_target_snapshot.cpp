#include "corvel_domain/expenses/expense_target_snapshot.h"

#include <algorithm>

namespace corvel::domain {

QList<DomainId> sortedDistinctIds(const QList<DomainId>& ids) {
    QList<DomainId> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

ExpenseTargetSnapshot ExpenseTargetSnapshot::portfolio() {
    return ExpenseTargetSnapshot(ExpenseTargetKind::portfolio, std::nullopt, {});
}

ExpenseTargetSnapshot ExpenseTargetSnapshot::property(const DomainId& propertyId) {
    return ExpenseTargetSnapshot(ExpenseTargetKind::property, propertyId, {});
}

ExpenseTargetSnapshot ExpenseTargetSnapshot::propertyGroup(const DomainId& groupId) {
    return ExpenseTargetSnapshot(ExpenseTargetKind::propertyGroup, groupId, {});
}

ExpenseTargetSnapshot ExpenseTargetSnapshot::selectedProperties(
    const QList<DomainId>& propertyIds) {
    if (propertyIds.isEmpty()) {
        throw ArgumentError(QStringLiteral("propertyIds"),
                            QStringLiteral("At least one selected property is required."));
    }
    return ExpenseTargetSnapshot(ExpenseTargetKind::selectedProperties, std::nullopt,
                                 sortedDistinctIds(propertyIds));
}

}  // namespace corvel::domain
