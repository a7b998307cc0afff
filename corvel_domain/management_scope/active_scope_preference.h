#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace corvel::domain {

// The stored active scope of a portfolio, as the scope repository reads it.
class ActiveScopePreference {
public:
    ActiveScopePreference(ManagementScopeDescriptor scope,
                          std::optional<DomainId> defaultDashboardId, Instant updatedAt,
                          QStringList recentScopeReferences, int preferenceVersion)
        : scope_(std::move(scope)),
          defaultDashboardId_(std::move(defaultDashboardId)),
          updatedAt_(updatedAt),
          recentScopeReferences_(std::move(recentScopeReferences)),
          preferenceVersion_(preferenceVersion) {}

    const ManagementScopeDescriptor& scope() const { return scope_; }
    const std::optional<DomainId>& defaultDashboardId() const { return defaultDashboardId_; }
    const Instant& updatedAt() const { return updatedAt_; }
    const QStringList& recentScopeReferences() const { return recentScopeReferences_; }
    int preferenceVersion() const { return preferenceVersion_; }

private:
    ManagementScopeDescriptor scope_;
    std::optional<DomainId> defaultDashboardId_;
    Instant updatedAt_;
    QStringList recentScopeReferences_;
    int preferenceVersion_;
};

}  // namespace corvel::domain
