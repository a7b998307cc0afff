#include "corvel_domain/management_scope/management_scope_descriptor.h"

#include <algorithm>
#include <utility>

namespace corvel::domain {

ManagementScopeDescriptor::ManagementScopeDescriptor(ManagementScopeKind kind,
                                                     std::optional<DomainId> targetId,
                                                     QList<DomainId> selectedPropertyIds)
    : kind_(kind),
      targetId_(std::move(targetId)),
      selectedPropertyIds_(std::move(selectedPropertyIds)) {
    // The same selection made in another order must give the same list.
    std::sort(selectedPropertyIds_.begin(), selectedPropertyIds_.end());
}

ManagementScopeDescriptor ManagementScopeDescriptor::portfolio() {
    return ManagementScopeDescriptor(ManagementScopeKind::portfolio, std::nullopt, {});
}

ManagementScopeDescriptor ManagementScopeDescriptor::property(const DomainId& propertyId) {
    return ManagementScopeDescriptor(ManagementScopeKind::property, propertyId, {});
}

ManagementScopeDescriptor ManagementScopeDescriptor::propertyGroup(const DomainId& groupId) {
    return ManagementScopeDescriptor(ManagementScopeKind::propertyGroup, groupId, {});
}

ManagementScopeDescriptor ManagementScopeDescriptor::selectedProperties(
    const QList<DomainId>& propertyIds) {
    QList<DomainId> unique = propertyIds;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    if (unique.isEmpty()) {
        throw ArgumentError(QStringLiteral("propertyIds"), QStringLiteral("Must not be empty."));
    }
    return ManagementScopeDescriptor(ManagementScopeKind::selectedProperties, std::nullopt,
                                     std::move(unique));
}

}  // namespace corvel::domain
