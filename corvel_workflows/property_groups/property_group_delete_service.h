#pragma once

#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_workflows/property_groups/property_group_impact_registry.h"
#include "corvel_workflows/property_groups/property_group_management_result.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvel::domain {
class DomainIdGenerator;
class LifecycleRepository;
}  // namespace corvel::domain

namespace corvel::data {
class SqlPropertyScopeRepository;
}

namespace corvel::workflows {

struct PropertyGroupDeletePreview {
    // Names the pending preview in the service that issued it.
    domain::DomainId token;
    domain::DomainId groupId;
    int groupVersion = 0;
    // "memberships", "repository_links" and the contributors' keys, in key order.
    QMap<QString, qint64> counts;
    // One per contributor key, in key order.
    QList<PropertyGroupContributorStatus> contributors;
    // Ascending, without repeats; deletion is possible only without any.
    QStringList blockingCodes;
    domain::Instant expiresAt;
};

struct ConfirmPropertyGroupDeleteCommand {
    domain::DomainId portfolioId;
    domain::DomainId groupId;
    domain::DomainId token;
    int expectedVersion = 0;
    domain::DomainId correlationId;
    domain::Instant occurredAt;
};

// A deletion that went through; it carries nothing.
struct PropertyGroupDeleteOutcome {};

// Deletes a group for good in two steps. previewDelete gathers the stored rows that refer to the
// group (the lifecycle reference scan) and the links the impact contributors find, lists what
// blocks the deletion and hands out a one-use token valid for 300 seconds; confirmDelete deletes
// only with a live token of a preview without blocking codes, and only when neither the group
// nor the impact assessment has changed since. The pending previews live in this instance, so
// the caller keeps it between the two steps. Never throws for a refusal; codes follow the stable
// code rule.
class PropertyGroupDeleteService {
public:
    using Clock = std::function<domain::Instant()>;
    static constexpr qint64 tokenLifetimeSeconds = 300;

    PropertyGroupDeleteService(domain::DomainIdGenerator& idGenerator,
                               const PropertyGroupImpactRegistry& registry,
                               domain::LifecycleRepository& lifecycle,
                               data::SqlPropertyScopeRepository& scopes,
                               Clock clock = &domain::Instant::now);

    PropertyGroupManagementResult<PropertyGroupDeletePreview> previewDelete(
        const domain::DomainId& correlationId, int expectedVersion, const domain::DomainId& groupId,
        const domain::Instant& occurredAt, const domain::DomainId& portfolioId);
    PropertyGroupManagementResult<PropertyGroupDeleteOutcome> confirmDelete(
        const ConfirmPropertyGroupDeleteCommand& command);

private:
    struct PendingDeletePreview {
        PropertyGroupDeletePreview preview;
        domain::DomainId portfolioId;
        // Committed as it was previewed.
        domain::LifecycleImpactPreview lifecyclePreview;
        QByteArray signature;
    };

    domain::DomainIdGenerator* idGenerator_;
    const PropertyGroupImpactRegistry* registry_;
    domain::LifecycleRepository* lifecycle_;
    data::SqlPropertyScopeRepository* scopes_;
    Clock clock_;
    QHash<domain::DomainId, PendingDeletePreview> pending_;
};

}  // namespace corvel::workflows
