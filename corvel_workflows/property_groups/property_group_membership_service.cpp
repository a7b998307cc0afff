#include "corvel_workflows/property_groups/property_group_membership_service.h"

#include "corvel_workflows/property_groups/property_group_membership_port.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvel::workflows {

namespace {

using Kind = PropertyGroupMembershipFailureKind;
using PortKind = PropertyGroupMembershipPortFailureKind;

const QString pgmSnapshotInvalid = QStringLiteral("membership_snapshot_invalid");
const QString pgmStaleEdit = QStringLiteral("stale_edit_reload_required");
const QString pgmGroupArchived = QStringLiteral("group_archived");
const QString pgmGroupNotFound = QStringLiteral("group_not_found");
const QString pgmTargetArchived = QStringLiteral("membership_target_archived");
const QString pgmTargetMismatch = QStringLiteral("membership_target_mismatch");

template <typename T>
PropertyGroupMembershipResult<T> pgmReject(Kind kind, const QString& code) {
    return PropertyGroupMembershipRejected<T>(PropertyGroupMembershipFailure(kind, code));
}

template <typename T>
PropertyGroupMembershipResult<T> pgmRejectWith(const PropertyGroupMembershipFailure& failure) {
    return PropertyGroupMembershipRejected<T>(failure);
}

PropertyGroupMembershipFailure pgmGroupRead(const PropertyGroupMembershipPortFailure& failure) {
    switch (failure.kind()) {
        case PortKind::notFound:
            return {Kind::groupNotFound, pgmGroupNotFound};
        case PortKind::archived:
            return {Kind::groupArchived, pgmGroupArchived};
        default:
            return {Kind::repository, failure.code()};
    }
}

PropertyGroupMembershipFailure pgmPropertyRead(const PropertyGroupMembershipPortFailure& failure) {
    switch (failure.kind()) {
        case PortKind::notFound:
            return {Kind::propertyNotFound, QStringLiteral("property_not_found")};
        case PortKind::archived:
            return {Kind::propertyArchived, QStringLiteral("property_archived")};
        default:
            return {Kind::repository, failure.code()};
    }
}

bool pgmListingBefore(const domain::PropertyRecord& a, const domain::PropertyRecord& b) {
    if (a.display_order != b.display_order) {
        return a.display_order < b.display_order;
    }
    const int byName =
        QString::compare(a.display_name.toLower(), b.display_name.toLower(), Qt::CaseSensitive);
    if (byName != 0) {
        return byName < 0;
    }
    return a.id.text() < b.id.text();
}

bool pgmMemberBefore(const domain::PropertyGroupMembershipRecord& a,
                     const domain::PropertyGroupMembershipRecord& b) {
    if (a.member_order != b.member_order) {
        return a.member_order < b.member_order;
    }
    if (a.property_id.text() != b.property_id.text()) {
        return a.property_id.text() < b.property_id.text();
    }
    return a.id.text() < b.id.text();
}

// True when the group, its memberships and the listings form one consistent picture of the
// portfolio.
bool pgmSnapshotValid(const domain::PropertyGroupRecord& group,
                      const QList<domain::PropertyGroupMembershipRecord>& memberships,
                      const domain::DomainId& portfolioId,
                      const QList<domain::PropertyRecord>& listings) {
    if (group.portfolio_id != portfolioId || group.version <= 0) {
        return false;
    }
    QSet<QString> listingIds;
    for (const auto& listing : listings) {
        if (listing.portfolio_id != portfolioId || listing.version < 1 ||
            listingIds.contains(listing.id.text())) {
            return false;
        }
        listingIds.insert(listing.id.text());
    }
    QSet<QString> membershipIds;
    QSet<QString> memberListingIds;
    for (const auto& membership : memberships) {
        if (membership.portfolio_id != portfolioId || membership.property_group_id != group.id ||
            membership.version <= 0 || membership.effective_to.has_value() ||
            membershipIds.contains(membership.id.text()) ||
            memberListingIds.contains(membership.property_id.text()) ||
            !listingIds.contains(membership.property_id.text())) {
            return false;
        }
        membershipIds.insert(membership.id.text());
        memberListingIds.insert(membership.property_id.text());
    }
    return true;
}

}  // namespace

PropertyGroupMembershipFailure::PropertyGroupMembershipFailure(
    PropertyGroupMembershipFailureKind kind, const QString& code)
    : kind_(kind) {
    static const QRegularExpression stable(QStringLiteral("^[a-z][a-z0-9_]{0,79}$"));
    code_ = stable.match(code).hasMatch() ? code : QStringLiteral("membership_operation_failed");
}

QList<domain::DomainId> PropertyGroupMembershipEditorSnapshot::orderedPropertyIds() const {
    QList<domain::DomainId> ids;
    ids.reserve(memberships_.size());
    for (const auto& membership : memberships_) {
        ids.append(membership.property_id);
    }
    return ids;
}

const PropertyGroupMembershipPropertyOption* PropertyGroupMembershipEditorSnapshot::optionFor(
    const domain::DomainId& propertyId) const {
    for (const auto& option : options_) {
        if (option.property.id.text() == propertyId.text()) {
            return &option;
        }
    }
    return nullptr;
}

PropertyGroupMembershipResult<PropertyGroupMembershipEditorSnapshot>
PropertyGroupMembershipService::load(const domain::DomainId& groupId,
                                     const domain::DomainId& portfolioId) const {
    using Snapshot = PropertyGroupMembershipEditorSnapshot;
    const auto first = port_->groupById(portfolioId, groupId);
    if (first.isRejected()) {
        return pgmRejectWith<Snapshot>(pgmGroupRead(first.failure()));
    }
    if (first.value().archived_at) {
        return pgmReject<Snapshot>(Kind::groupArchived, pgmGroupArchived);
    }
    const auto listings = port_->properties(portfolioId, true);
    if (listings.isRejected()) {
        return pgmReject<Snapshot>(Kind::repository, listings.failure().code());
    }
    const auto current = port_->membershipsForGroup(portfolioId, groupId);
    if (current.isRejected()) {
        return pgmReject<Snapshot>(Kind::repository, current.failure().code());
    }
    QList<domain::PropertyGroupMembershipRecord> memberships = current.value();
    std::ranges::stable_sort(memberships, pgmMemberBefore);

    const auto second = port_->groupById(portfolioId, groupId);
    if (second.isRejected()) {
        return pgmRejectWith<Snapshot>(pgmGroupRead(second.failure()));
    }
    const domain::PropertyGroupRecord& group = second.value();
    if (group.archived_at) {
        return pgmReject<Snapshot>(Kind::groupArchived, pgmGroupArchived);
    }
    if (group.version != first.value().version) {
        return pgmReject<Snapshot>(Kind::staleEdit, pgmStaleEdit);
    }
    if (!pgmSnapshotValid(group, memberships, portfolioId, listings.value())) {
        return pgmReject<Snapshot>(Kind::repository, pgmSnapshotInvalid);
    }

    QList<domain::PropertyRecord> ordered = listings.value();
    std::ranges::stable_sort(ordered, pgmListingBefore);
    QList<PropertyGroupMembershipPropertyOption> options;
    options.reserve(ordered.size());
    for (const auto& listing : ordered) {
        PropertyGroupMembershipPropertyOption option{listing, std::nullopt};
        for (const auto& membership : memberships) {
            if (membership.property_id == listing.id) {
                option.membership = membership;
                break;
            }
        }
        options.append(std::move(option));
    }
    return PropertyGroupMembershipSuccess<Snapshot>(
        Snapshot(group, std::move(options), std::move(memberships)));
}

PropertyGroupMembershipResult<PropertyGroupMembershipCommitSummary>
PropertyGroupMembershipService::review(const PropertyGroupMembershipDraft& draft) const {
    using Summary = PropertyGroupMembershipCommitSummary;
    const auto& snapshot = draft.snapshot;
    const auto& proposed = draft.selectedPropertyIds;

    QSet<QString> proposedIds;
    for (const auto& id : proposed) {
        if (proposedIds.contains(id.text())) {
            return pgmReject<Summary>(Kind::duplicateSelection,
                                      QStringLiteral("membership_target_duplicate"));
        }
        proposedIds.insert(id.text());
    }
    for (const auto& id : proposed) {
        const auto* option = snapshot.optionFor(id);
        if (!option) {
            return pgmReject<Summary>(Kind::propertyNotFound,
                                      QStringLiteral("membership_property_not_found"));
        }
        if (option->property.archived_at) {
            return pgmReject<Summary>(Kind::propertyArchived,
                                      QStringLiteral("archived_property_restore_required"));
        }
    }
    if (snapshot.group().archived_at) {
        return pgmReject<Summary>(Kind::groupArchived, pgmGroupArchived);
    }
    QList<domain::PropertyRecord> listings;
    listings.reserve(snapshot.options().size());
    for (const auto& option : snapshot.options()) {
        listings.append(option.property);
    }
    if (!pgmSnapshotValid(snapshot.group(), snapshot.memberships(), snapshot.group().portfolio_id,
                          listings)) {
        return pgmReject<Summary>(Kind::invalidInput, pgmSnapshotInvalid);
    }

    const QList<domain::DomainId> current = snapshot.orderedPropertyIds();
    QSet<QString> currentIds;
    for (const auto& id : current) {
        currentIds.insert(id.text());
    }
    Summary summary;
    for (const auto& id : proposed) {
        (currentIds.contains(id.text()) ? summary.retained : summary.added).append(id);
    }
    QList<domain::DomainId> retainedInCurrentOrder;
    for (const auto& id : current) {
        if (proposedIds.contains(id.text())) {
            retainedInCurrentOrder.append(id);
        } else {
            summary.removed.append(id);
        }
    }
    summary.retainedOrderChanged = retainedInCurrentOrder != summary.retained;
    return PropertyGroupMembershipSuccess<Summary>(std::move(summary));
}

PropertyGroupMembershipResult<PropertyGroupMembershipCommit> PropertyGroupMembershipService::commit(
    const domain::DomainId& correlationId, const PropertyGroupMembershipDraft& draft,
    const domain::Instant& occurredAt) const {
    using Commit = PropertyGroupMembershipCommit;
    const auto reviewed = review(draft);
    if (reviewed.isRejected()) {
        return pgmRejectWith<Commit>(reviewed.failure());
    }
    if (!reviewed.value().hasChanges()) {
        return PropertyGroupMembershipSuccess<Commit>(Commit{});
    }
    const auto& group = draft.snapshot.group();
    QList<domain::PropertyGroupMembershipExpectation> expectations;
    for (const auto& membership : draft.snapshot.memberships()) {
        expectations.append({membership.id, membership.property_id, membership.version});
    }
    const auto replaced = port_->replaceMemberships(PropertyGroupMembershipPortReplacementCommand{
        .portfolioId = group.portfolio_id,
        .groupId = group.id,
        .expectedGroupVersion = group.version,
        .expectations = std::move(expectations),
        .propertyIds = draft.selectedPropertyIds,
        .correlationId = correlationId,
        .occurredAt = occurredAt,
    });
    if (replaced.isSuccess()) {
        return PropertyGroupMembershipSuccess<Commit>(Commit{});
    }

    const auto& failure = replaced.failure();
    // The code as the editor may see it; an unstable one can only end up as a repository code.
    const QString code = PropertyGroupMembershipFailure(Kind::repository, failure.code()).code();
    if (code == pgmStaleEdit || failure.kind() == PortKind::conflict) {
        return pgmReject<Commit>(Kind::staleEdit, pgmStaleEdit);
    }
    if (code == pgmGroupNotFound) {
        return pgmReject<Commit>(Kind::groupNotFound, code);
    }
    if (code == pgmGroupArchived) {
        return pgmReject<Commit>(Kind::groupArchived, code);
    }
    if (code == QStringLiteral("property_archived")) {
        return pgmReject<Commit>(Kind::propertyArchived, pgmTargetArchived);
    }
    if (code == pgmTargetArchived || code == pgmTargetMismatch) {
        // The repository cannot tell whether the group or a listing moved: a fresh read of
        // the group decides.
        const auto fresh = port_->groupById(group.portfolio_id, group.id);
        if (fresh.isRejected()) {
            const auto translated = pgmGroupRead(fresh.failure());
            if (translated.kind() == Kind::groupNotFound ||
                translated.kind() == Kind::groupArchived) {
                return pgmRejectWith<Commit>(translated);
            }
        } else if (fresh.value().archived_at) {
            return pgmReject<Commit>(Kind::groupArchived, pgmGroupArchived);
        }
        return code == pgmTargetArchived
                   ? pgmReject<Commit>(Kind::propertyArchived, pgmTargetArchived)
                   : pgmReject<Commit>(Kind::targetChanged,
                                       QStringLiteral("membership_target_changed"));
    }
    if (failure.kind() == PortKind::portfolioMismatch) {
        return pgmReject<Commit>(Kind::targetChanged, QStringLiteral("membership_target_changed"));
    }
    return pgmReject<Commit>(Kind::repository, code);
}

PropertyGroupMembershipResult<ArchivedPropertyRestoration>
PropertyGroupMembershipService::restoreArchivedProperty(
    const domain::DomainId& correlationId, const domain::Instant& occurredAt,
    const domain::DomainId& propertyId,
    const PropertyGroupMembershipEditorSnapshot& snapshot) const {
    using Restoration = ArchivedPropertyRestoration;
    const auto* option = snapshot.optionFor(propertyId);
    if (!option) {
        return pgmReject<Restoration>(Kind::propertyNotFound,
                                      QStringLiteral("membership_property_not_found"));
    }
    if (!option->property.archived_at) {
        return pgmReject<Restoration>(Kind::invalidInput,
                                      QStringLiteral("archived_property_restore_not_required"));
    }
    const auto& snapshotGroup = snapshot.group();
    const auto group = port_->groupById(snapshotGroup.portfolio_id, snapshotGroup.id);
    if (group.isRejected()) {
        return pgmRejectWith<Restoration>(pgmGroupRead(group.failure()));
    }
    if (group.value().archived_at) {
        return pgmReject<Restoration>(Kind::groupArchived, pgmGroupArchived);
    }
    if (group.value().version != snapshotGroup.version) {
        return pgmReject<Restoration>(Kind::staleEdit, pgmStaleEdit);
    }
    const auto listing = port_->propertyById(snapshotGroup.portfolio_id, propertyId);
    if (listing.isRejected()) {
        return pgmRejectWith<Restoration>(pgmPropertyRead(listing.failure()));
    }
    if (listing.value().archived_at) {
        const auto restored = port_->restoreProperty(PropertyGroupMembershipPortRestoreCommand{
            snapshotGroup.portfolio_id, propertyId, correlationId, occurredAt});
        if (restored.isRejected()) {
            return pgmRejectWith<Restoration>(pgmPropertyRead(restored.failure()));
        }
        const auto reread = port_->propertyById(snapshotGroup.portfolio_id, propertyId);
        if (reread.isRejected()) {
            return pgmRejectWith<Restoration>(pgmPropertyRead(reread.failure()));
        }
        if (reread.value().archived_at) {
            return pgmReject<Restoration>(Kind::repository,
                                          QStringLiteral("property_restore_not_visible"));
        }
    }
    return PropertyGroupMembershipSuccess<Restoration>(Restoration{});
}

}  // namespace corvel::workflows
