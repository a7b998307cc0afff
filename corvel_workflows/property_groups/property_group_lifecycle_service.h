#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_workflows/property_groups/property_group_contract_record.h"
#include "corvel_workflows/property_groups/property_group_management_result.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {
class LifecycleRepository;
}

namespace corvel::data {
class SqlPropertyScopeRepository;
}

namespace corvel::workflows {

enum class PropertyGroupListFilter { active, archived, all };

struct PropertyGroupListItem {
    PropertyGroupContractRecord group;
    // Current memberships (without an end).
    int memberCount = 0;
    // Those of them whose listing is archived.
    int archivedMemberCount = 0;
};

struct PropertyGroupCountSummary {
    // Over all groups of the portfolio, whatever the filter and search.
    int activeCount = 0;
    int archivedCount = 0;
    // Items left after filter and search.
    int visibleCount = 0;
};

struct PropertyGroupListSnapshot {
    PropertyGroupCountSummary summary;
    // In group order.
    QList<PropertyGroupListItem> items;
};

struct SavePropertyGroupCommand {
    domain::DomainId portfolioId;
    // Absent: create a group.
    std::optional<domain::DomainId> groupId;
    QString displayName;
    // Empty for none.
    QString notes;
    int displayOrder = 0;
    // Absent for a create; the version the editor loaded for an update.
    std::optional<int> expectedVersion;
    domain::DomainId correlationId;
    domain::Instant occurredAt;
};

enum class PropertyGroupLifecycleAction { archive, restore };

// "archive" or "restore": part of the commit's idempotency key.
QString propertyGroupLifecycleActionName(PropertyGroupLifecycleAction action);

struct PropertyGroupLifecycleCommand {
    domain::DomainId portfolioId;
    domain::DomainId groupId;
    PropertyGroupLifecycleAction action = PropertyGroupLifecycleAction::archive;
    int expectedVersion = 0;
    domain::DomainId correlationId;
    domain::Instant occurredAt;
};

struct PropertyGroupReorderEntry {
    domain::DomainId groupId;
    int expectedVersion = 0;
};

struct ReorderManagedPropertyGroupsCommand {
    domain::DomainId portfolioId;
    // In the new order.
    QList<PropertyGroupReorderEntry> entries;
    domain::DomainId correlationId;
    domain::Instant occurredAt;
};

// The service behind the rental-group list and the group editor: lists a portfolio's groups with
// member counts, creates and updates groups, archives and restores them through the two-step
// lifecycle preview and commit, and rewrites the order of all groups. Holds no state; the caller
// builds it over the gateway's repositories inside its read or write, and a rejection of a write
// rolls the caller's transaction back. Every refusal is a result under the stable code rule,
// never a throw.
class PropertyGroupLifecycleService {
public:
    PropertyGroupLifecycleService(data::SqlPropertyScopeRepository& scopes,
                                  domain::LifecycleRepository& lifecycle)
        : scopes_(&scopes), lifecycle_(&lifecycle) {}

    // The search text is trimmed and compared lower-cased with the name and the notes.
    PropertyGroupManagementResult<PropertyGroupListSnapshot> list(
        PropertyGroupListFilter filter, const domain::DomainId& portfolioId,
        const QString& search = {}) const;
    PropertyGroupManagementResult<PropertyGroupContractRecord> save(
        const SavePropertyGroupCommand& command);
    // A group already in the asked state comes back unchanged and nothing is written.
    PropertyGroupManagementResult<PropertyGroupContractRecord> setLifecycle(
        const PropertyGroupLifecycleCommand& command);
    // The entries must name exactly the portfolio's groups, archived ones included.
    PropertyGroupManagementResult<QList<PropertyGroupContractRecord>> reorder(
        const ReorderManagedPropertyGroupsCommand& command);

private:
    data::SqlPropertyScopeRepository* scopes_;
    domain::LifecycleRepository* lifecycle_;
};

}  // namespace corvel::workflows
