#include "corvel_workflows/property_groups/property_group_lifecycle_service.h"

#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"
#include "corvel_domain/contracts/lifecycle/lifecycle_repository.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::workflows {

namespace {

using domain::PropertyGroupRecord;

constexpr qsizetype groupNameLimit = 120;
constexpr qsizetype groupNotesLimit = 2000;

QString lifecycleServiceStaleCode() {
    return QStringLiteral("stale_edit_reload_required");
}

// Display order, then the lower-cased names by code unit, then the ids as text.
bool lifecycleServiceGroupBefore(const PropertyGroupRecord& a, const PropertyGroupRecord& b) {
    if (a.display_order != b.display_order) {
        return a.display_order < b.display_order;
    }
    const int byName = QString::compare(a.display_name.toLower(), b.display_name.toLower());
    if (byName != 0) {
        return byName < 0;
    }
    return a.id.text() < b.id.text();
}

std::optional<QString> lifecycleServiceSaveValidationCode(const SavePropertyGroupCommand& command) {
    const QString name = command.displayName.trimmed();
    if (name.isEmpty() || name.size() > groupNameLimit || name.contains(u'\r') ||
        name.contains(u'\n')) {
        return QStringLiteral("group_name_invalid");
    }
    if (command.displayOrder < 0 || command.notes.trimmed().size() > groupNotesLimit) {
        return QStringLiteral("group_input_invalid");
    }
    if (!command.groupId) {
        if (command.expectedVersion) {
            return QStringLiteral("group_version_invalid");
        }
    } else if (!command.expectedVersion || *command.expectedVersion < 1) {
        return QStringLiteral("group_version_invalid");
    }
    return std::nullopt;
}

bool lifecycleServiceVisible(const PropertyGroupListItem& item, PropertyGroupListFilter filter,
                             const QString& query) {
    const bool archived = item.group.archivedAt.has_value();
    if ((filter == PropertyGroupListFilter::active && archived) ||
        (filter == PropertyGroupListFilter::archived && !archived)) {
        return false;
    }
    if (query.isEmpty()) {
        return true;
    }
    return item.group.displayName.toLower().contains(query) ||
           (item.group.notes && item.group.notes->toLower().contains(query));
}

}  // namespace

QString propertyGroupLifecycleActionName(PropertyGroupLifecycleAction action) {
    return action == PropertyGroupLifecycleAction::archive ? QStringLiteral("archive")
                                                           : QStringLiteral("restore");
}

PropertyGroupManagementResult<PropertyGroupListSnapshot> PropertyGroupLifecycleService::list(
    PropertyGroupListFilter filter, const domain::DomainId& portfolioId,
    const QString& search) const {
    using Result = PropertyGroupListSnapshot;
    const auto groupsRead = scopes_->groups(portfolioId, true);
    if (groupsRead.isRejected()) {
        return propertyGroupRejected<Result>(groupsRead.failure().code());
    }
    QList<PropertyGroupRecord> groups = groupsRead.value();
    std::stable_sort(groups.begin(), groups.end(), lifecycleServiceGroupBefore);

    const auto listingsRead = scopes_->properties(portfolioId, true);
    if (listingsRead.isRejected()) {
        return propertyGroupRejected<Result>(listingsRead.failure().code());
    }
    QHash<domain::DomainId, bool> listingArchived;
    for (const auto& listing : listingsRead.value()) {
        listingArchived.insert(listing.id, listing.archived_at.has_value());
    }

    const QString query = search.trimmed().toLower();
    PropertyGroupListSnapshot snapshot;
    for (const PropertyGroupRecord& group : groups) {
        const auto members = scopes_->membershipsForGroup(portfolioId, group.id);
        if (members.isRejected()) {
            return propertyGroupRejected<Result>(members.failure().code());
        }
        PropertyGroupListItem item{PropertyGroupContractRecord::fromRecord(group),
                                   int(members.value().size()), 0};
        for (const auto& membership : members.value()) {
            if (listingArchived.value(membership.property_id, false)) {
                ++item.archivedMemberCount;
            }
        }
        if (group.archived_at) {
            ++snapshot.summary.archivedCount;
        } else {
            ++snapshot.summary.activeCount;
        }
        if (lifecycleServiceVisible(item, filter, query)) {
            snapshot.items.append(std::move(item));
        }
    }
    snapshot.summary.visibleCount = int(snapshot.items.size());
    return PropertyGroupManagementSuccess<Result>(std::move(snapshot));
}

PropertyGroupManagementResult<PropertyGroupContractRecord> PropertyGroupLifecycleService::save(
    const SavePropertyGroupCommand& command) {
    using Result = PropertyGroupContractRecord;
    if (const auto code = lifecycleServiceSaveValidationCode(command)) {
        return propertyGroupRejected<Result>(*code);
    }
    const std::optional<QString> notes = command.notes;
    const auto stored = command.groupId
                            ? scopes_->updateGroup(domain::UpdatePropertyGroupCommand{
                                  command.portfolioId, *command.groupId, command.displayName, notes,
                                  command.displayOrder, *command.expectedVersion,
                                  command.correlationId, command.occurredAt})
                            : scopes_->createGroup(domain::CreatePropertyGroupCommand{
                                  command.portfolioId, command.displayName, notes,
                                  command.displayOrder, command.correlationId, command.occurredAt});
    if (stored.isRejected()) {
        return propertyGroupRejected<Result>(stored.failure().code());
    }
    return PropertyGroupManagementSuccess<Result>(
        PropertyGroupContractRecord::fromRecord(stored.value()));
}

PropertyGroupManagementResult<PropertyGroupContractRecord>
PropertyGroupLifecycleService::setLifecycle(const PropertyGroupLifecycleCommand& command) {
    using Result = PropertyGroupContractRecord;
    const bool archiving = command.action == PropertyGroupLifecycleAction::archive;
    const auto before = scopes_->groupById(command.portfolioId, command.groupId);
    if (before.isRejected()) {
        return propertyGroupRejected<Result>(before.failure().code());
    }
    if (command.expectedVersion < 1 || command.expectedVersion != before.value().version) {
        return propertyGroupRejected<Result>(lifecycleServiceStaleCode());
    }
    const bool wasArchived = before.value().archived_at.has_value();
    if (wasArchived == archiving) {
        return PropertyGroupManagementSuccess<Result>(
            PropertyGroupContractRecord::fromRecord(before.value()));
    }

    const auto previewCommand = domain::LifecyclePreviewCommand::create(
        command.portfolioId, domain::LifecycleEntityKind::propertyGroup, command.groupId,
        archiving ? domain::LifecycleOperationKind::archive
                  : domain::LifecycleOperationKind::restore,
        std::nullopt, command.correlationId, std::nullopt);
    if (previewCommand.isRejected()) {
        return propertyGroupRejected<Result>(previewCommand.failure().code());
    }
    const auto preview = lifecycle_->preview(previewCommand.value());
    if (preview.isRejected()) {
        return propertyGroupRejected<Result>(preview.failure().code());
    }
    if (preview.value().isBlocked()) {
        return propertyGroupRejected<Result>(preview.value().fields().blockingCodes.first());
    }

    // The group may have changed between the first read and the preview.
    const auto again = scopes_->groupById(command.portfolioId, command.groupId);
    if (again.isRejected()) {
        return propertyGroupRejected<Result>(again.failure().code());
    }
    if (again.value().version != command.expectedVersion ||
        again.value().archived_at.has_value() != wasArchived) {
        return propertyGroupRejected<Result>(lifecycleServiceStaleCode());
    }

    const QString key = QStringLiteral("property-group-") +
                        propertyGroupLifecycleActionName(command.action) + u'-' +
                        command.groupId.text() + u'-' + command.correlationId.text();
    const auto commitCommand = domain::LifecycleCommitCommand::create(
        preview.value(), key, command.correlationId, command.occurredAt);
    if (commitCommand.isRejected()) {
        return propertyGroupRejected<Result>(commitCommand.failure().code());
    }
    const auto committed = lifecycle_->commit(commitCommand.value());
    if (committed.isRejected()) {
        return propertyGroupRejected<Result>(committed.failure().code());
    }

    const auto after = scopes_->groupById(command.portfolioId, command.groupId);
    if (after.isRejected()) {
        return propertyGroupRejected<Result>(after.failure().code());
    }
    return PropertyGroupManagementSuccess<Result>(
        PropertyGroupContractRecord::fromRecord(after.value()));
}

PropertyGroupManagementResult<QList<PropertyGroupContractRecord>>
PropertyGroupLifecycleService::reorder(const ReorderManagedPropertyGroupsCommand& command) {
    using Result = QList<PropertyGroupContractRecord>;
    domain::ReorderPropertyGroupsCommand repositoryCommand{
        command.portfolioId, {}, command.correlationId, command.occurredAt};
    QSet<domain::DomainId> seen;
    for (const PropertyGroupReorderEntry& entry : command.entries) {
        if (entry.expectedVersion < 1 || seen.contains(entry.groupId)) {
            return propertyGroupRejected<Result>(QStringLiteral("group_reorder_set_invalid"));
        }
        seen.insert(entry.groupId);
        repositoryCommand.entries.append({entry.groupId, entry.expectedVersion});
    }
    const auto reordered = scopes_->reorderGroups(repositoryCommand);
    if (reordered.isRejected()) {
        return propertyGroupRejected<Result>(reordered.failure().code());
    }
    Result groups;
    groups.reserve(reordered.value().size());
    for (const PropertyGroupRecord& group : reordered.value()) {
        groups.append(PropertyGroupContractRecord::fromRecord(group));
    }
    return PropertyGroupManagementSuccess<Result>(std::move(groups));
}

}  // namespace corvel::workflows
