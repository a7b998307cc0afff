#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/management_scope/management_scope_kind.h"

#include <QList>

#include <optional>

namespace corvel::domain {

// The part of the portfolio a view, setting or saved analysis applies to. Built only through
// the four factories, so kind, target and selection always fit together. Deliberately without
// equality: users compare kind, target id and the id lists themselves.
class ManagementScopeDescriptor {
public:
    static ManagementScopeDescriptor portfolio();
    static ManagementScopeDescriptor property(const DomainId& propertyId);
    static ManagementScopeDescriptor propertyGroup(const DomainId& groupId);
    // Drops repeated ids and sorts the rest; throws ArgumentError ("propertyIds",
    // "Must not be empty.") when none are given.
    static ManagementScopeDescriptor selectedProperties(const QList<DomainId>& propertyIds);

    ManagementScopeKind kind() const { return kind_; }
    // The group id for propertyGroup, the property id for property; absent otherwise.
    const std::optional<DomainId>& targetId() const { return targetId_; }
    // Sorted ascending by id text, without repeats; empty unless selectedProperties.
    const QList<DomainId>& selectedPropertyIds() const { return selectedPropertyIds_; }

private:
    ManagementScopeDescriptor(ManagementScopeKind kind, std::optional<DomainId> targetId,
                              QList<DomainId> selectedPropertyIds);

    ManagementScopeKind kind_;
    std::optional<DomainId> targetId_;
    QList<DomainId> selectedPropertyIds_;
};

}  // namespace corvel::domain
