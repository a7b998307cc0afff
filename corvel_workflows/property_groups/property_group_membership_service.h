#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvel::workflows {

class PropertyGroupMembershipPort;

enum class PropertyGroupMembershipFailureKind {
    groupNotFound,
    groupArchived,
    propertyNotFound,
    propertyArchived,
    duplicateSelection,
    staleEdit,
    targetChanged,
    invalidInput,
    repository
};

class PropertyGroupMembershipFailure {
public:
    // A code outside the stable form (lower-case snake case, at most 80 characters) becomes
    // "membership_operation_failed", so storage details never reach the editor.
    PropertyGroupMembershipFailure(PropertyGroupMembershipFailureKind kind, const QString& code);

    PropertyGroupMembershipFailureKind kind() const { return kind_; }
    const QString& code() const { return code_; }

private:
    PropertyGroupMembershipFailureKind kind_;
    QString code_;
};

template <typename T>
using PropertyGroupMembershipSuccess = domain::FamilySuccess<T, PropertyGroupMembershipFailure>;
template <typename T>
using PropertyGroupMembershipRejected = domain::FamilyRejected<T, PropertyGroupMembershipFailure>;
template <typename T>
using PropertyGroupMembershipResult = domain::FamilyResult<T, PropertyGroupMembershipFailure>;

struct PropertyGroupMembershipPropertyOption {
    domain::PropertyRecord property;
    std::optional<domain::PropertyGroupMembershipRecord> membership;
};

// What the member editor loaded: the group, every rental listing of the portfolio (archived
// ones included) in listing order, and the group's current memberships in member order.
class PropertyGroupMembershipEditorSnapshot {
public:
    PropertyGroupMembershipEditorSnapshot(domain::PropertyGroupRecord group,
                                          QList<PropertyGroupMembershipPropertyOption> options,
                                          QList<domain::PropertyGroupMembershipRecord> memberships)
        : group_(std::move(group)),
          options_(std::move(options)),
          memberships_(std::move(memberships)) {}

    const domain::PropertyGroupRecord& group() const { return group_; }
    const QList<PropertyGroupMembershipPropertyOption>& options() const { return options_; }
    const QList<domain::PropertyGroupMembershipRecord>& memberships() const { return memberships_; }

    // The current member list.
    QList<domain::DomainId> orderedPropertyIds() const;
    const PropertyGroupMembershipPropertyOption* optionFor(
        const domain::DomainId& propertyId) const;

private:
    domain::PropertyGroupRecord group_;
    QList<PropertyGroupMembershipPropertyOption> options_;
    QList<domain::PropertyGroupMembershipRecord> memberships_;
};

// The editor's selection over a snapshot; edits make new drafts.
struct PropertyGroupMembershipDraft {
    PropertyGroupMembershipEditorSnapshot snapshot;
    QList<domain::DomainId> selectedPropertyIds;
};

struct PropertyGroupMembershipCommitSummary {
    QList<domain::DomainId> added;     // in proposed order
    QList<domain::DomainId> removed;   // in current order
    QList<domain::DomainId> retained;  // in proposed order
    bool retainedOrderChanged = false;

    bool hasChanges() const {
        return !added.isEmpty() || !removed.isEmpty() || retainedOrderChanged;
    }
};

struct PropertyGroupMembershipCommit {};
struct ArchivedPropertyRestoration {};

// Backs the member editor of a rental group: loads a consistent snapshot, reviews a selection
// against it, replaces the memberships in one guarded call and restores an archived listing so
// it can be selected. Holds no state; edits from elsewhere are caught through the group's
// version and the expectations of the loaded memberships. Never throws for a refusal.
class PropertyGroupMembershipService {
public:
    explicit PropertyGroupMembershipService(PropertyGroupMembershipPort& port) : port_(&port) {}

    PropertyGroupMembershipResult<PropertyGroupMembershipEditorSnapshot> load(
        const domain::DomainId& groupId, const domain::DomainId& portfolioId) const;
    PropertyGroupMembershipResult<PropertyGroupMembershipCommitSummary> review(
        const PropertyGroupMembershipDraft& draft) const;
    PropertyGroupMembershipResult<PropertyGroupMembershipCommit> commit(
        const domain::DomainId& correlationId, const PropertyGroupMembershipDraft& draft,
        const domain::Instant& occurredAt) const;
    PropertyGroupMembershipResult<ArchivedPropertyRestoration> restoreArchivedProperty(
        const domain::DomainId& correlationId, const domain::Instant& occurredAt,
        const domain::DomainId& propertyId,
        const PropertyGroupMembershipEditorSnapshot& snapshot) const;

private:
    PropertyGroupMembershipPort* port_;
};

}  // namespace corvel::workflows
