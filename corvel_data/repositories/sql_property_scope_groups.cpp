// The group and membership operations of SqlPropertyScopeRepository.

#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/repositories/property_scope_support.h"
#include "corvel_data/tables/property_group_membership_scope_row.h"
#include "corvel_data/tables/property_group_scope_row.h"
#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::data {

using domain::DomainId;
using domain::PropertyGroupMembershipRecord;
using domain::PropertyGroupRecord;
using domain::ScopeFailureKind;
using property_scope::AuditEntry;
using property_scope::need;
using property_scope::reject;
using property_scope::Step;

namespace {

constexpr char groupInputInvalid[] = "group_input_invalid";
constexpr char groupStaleEdit[] = "stale_edit_reload_required";
constexpr char groupTargetMismatch[] = "membership_target_mismatch";
constexpr char groupTargetArchived[] = "membership_target_archived";

bool groupDetailsValid(int displayOrder, const std::optional<QString>& trimmedNotes) {
    return displayOrder >= 0 && (!trimmedNotes || trimmedNotes->size() <= 2000);
}

PropertyGroupRecord groupReadBack(sqlite::Connection& connection, const DomainId& portfolioId,
                                  const DomainId& groupId) {
    auto row = property_scope::groupRow(connection, portfolioId, groupId);
    if (!row) {
        property_scope::raiseCorrupt("group_read_back");
    }
    return property_scope::groupFromRow(connection, *row);
}

// Raises the group's version from the one the operation read and moves its updated_at; false
// when the versioned update found another version.
bool groupAdvanceVersion(sqlite::Connection& connection, int readVersion, const DomainId& groupId,
                         const DomainId& portfolioId, const QString& stamp) {
    need(connection.run(
        "UPDATE property_group_lifecycle_extensions SET version = ?, updated_at = ? WHERE "
        "property_group_id = ? AND portfolio_id = ? AND version = ?",
        readVersion + 1, stamp, groupId.text(), portfolioId.text(), readVersion));
    if (!property_scope::changedExactlyOne(connection)) {
        return false;
    }
    need(connection.run(
        "UPDATE property_groups SET updated_at = ? WHERE portfolio_id = ? AND id = ?", stamp,
        portfolioId.text(), groupId.text()));
    if (!property_scope::changedExactlyOne(connection)) {
        property_scope::raiseCorrupt("group_version_cardinality");
    }
    return true;
}

void groupInsertMembership(sqlite::Connection& connection, const DomainId& id,
                           const DomainId& portfolioId, const DomainId& groupId,
                           const DomainId& propertyId, int memberOrder, const QString& stamp) {
    property_scope::insertTyped(connection, PropertyGroupMembershipScopeRowsCompanion::insert(
                                                id.text(), portfolioId.text(), groupId.text(),
                                                propertyId.text(), stamp, stamp));
    need(connection.run(
        "INSERT INTO membership_order_extensions (membership_id, portfolio_id, member_order, "
        "version, updated_at) VALUES (?, ?, ?, ?, ?)",
        id.text(), portfolioId.text(), memberOrder, 1, stamp));
}

// Where a member that a shared building maps may not leave: any enabled layout in force on the
// change date or later maps one of the removed listings. Empty: no objection.
std::optional<domain::ScopeFailure> groupBuildingObjection(
    const SqlPropertyScopeRepository& repository, const DomainId& portfolioId,
    const DomainId& groupId, const QSet<DomainId>& removed, const domain::Instant& occurredAt) {
    const auto building = repository.buildingForGroup(portfolioId, groupId);
    if (building.isRejected()) {
        return building.failure();
    }
    if (!building.value()) {
        return std::nullopt;
    }
    const domain::SharedBuildingConfiguration& configuration = *building.value();
    // The UTC calendar date: the canonical text starts with it.
    const auto changeDate = domain::LocalDate::parse(property_scope::stampOf(occurredAt).left(10));
    if (!changeDate) {
        property_scope::raiseInternal("membership_change_date");
    }
    for (const domain::BuildingLayout& layout : configuration.layouts()) {
        if (!layout.enabled()) {
            continue;
        }
        const auto end = configuration.endExclusiveFor(layout);
        if (!end) {
            property_scope::raiseInternal("building_layout_not_in_history");
        }
        if (end->has_value() && !(*end)->isAfter(*changeDate)) {
            continue;
        }
        for (const domain::BuildingPropertyMapping& mapping : layout.mappings()) {
            if (removed.contains(mapping.propertyId())) {
                return property_scope::rejected(ScopeFailureKind::invalidInput,
                                                "building_mapping_change_required");
            }
        }
    }
    return std::nullopt;
}

}  // namespace

SqlPropertyScopeRepository::Result<QList<PropertyGroupRecord>> SqlPropertyScopeRepository::groups(
    const DomainId& portfolioId, bool includeArchived) const {
    return property_scope::runRead<QList<PropertyGroupRecord>>(
        [&]() -> Step<QList<PropertyGroupRecord>> {
            const QList<DomainId> ids = property_scope::storedIds(
                *connection_,
                includeArchived ? QByteArrayView("SELECT id FROM property_groups WHERE "
                                                 "portfolio_id = ? ORDER BY id")
                                : QByteArrayView("SELECT id FROM property_groups WHERE "
                                                 "portfolio_id = ? AND archived_at IS NULL "
                                                 "ORDER BY id"),
                portfolioId);
            QList<PropertyGroupRecord> records;
            records.reserve(ids.size());
            for (const DomainId& id : ids) {
                records.append(groupReadBack(*connection_, portfolioId, id));
            }
            std::stable_sort(records.begin(), records.end(), property_scope::groupPrecedes);
            return records;
        });
}

SqlPropertyScopeRepository::Result<PropertyGroupRecord> SqlPropertyScopeRepository::groupById(
    const DomainId& portfolioId, const DomainId& groupId) const {
    return property_scope::runRead<PropertyGroupRecord>([&]() -> Step<PropertyGroupRecord> {
        auto row = property_scope::groupRow(*connection_, portfolioId, groupId);
        if (!row) {
            return reject(ScopeFailureKind::notFound, "group_not_found");
        }
        return property_scope::groupFromRow(*connection_, *row);
    });
}

SqlPropertyScopeRepository::Result<QList<PropertyGroupMembershipRecord>>
SqlPropertyScopeRepository::membershipsForGroup(const DomainId& portfolioId,
                                                const DomainId& groupId,
                                                const std::optional<domain::Instant>& asOf) const {
    using Value = QList<PropertyGroupMembershipRecord>;
    return property_scope::runRead<Value>([&]() -> Step<Value> {
        Value records =
            property_scope::membershipRecords(*connection_, portfolioId, groupId, asOf.has_value());
        if (asOf) {
            // On parsed instants: stored texts of three and six fraction digits do not compare
            // in time order.
            records.removeIf([&asOf](const PropertyGroupMembershipRecord& record) {
                return !record.isEffectiveAt(*asOf);
            });
        }
        std::stable_sort(records.begin(), records.end(), property_scope::membershipPrecedes);
        return records;
    });
}

SqlPropertyScopeRepository::Result<PropertyGroupRecord> SqlPropertyScopeRepository::createGroup(
    const domain::CreatePropertyGroupCommand& command) {
    const QString displayName = command.displayName.trimmed();
    const std::optional<QString> notes = property_scope::trimmedOptional(command.notes);
    if (!property_scope::validDisplayName(displayName) ||
        !groupDetailsValid(command.displayOrder, notes)) {
        return domain::ScopeRejected<PropertyGroupRecord>(
            property_scope::rejected(ScopeFailureKind::invalidInput, groupInputInvalid));
    }
    return property_scope::runWrite<PropertyGroupRecord>(
        *connection_, "group_conflict", [&]() -> Step<PropertyGroupRecord> {
            if (!property_scope::portfolioExists(*connection_, command.portfolioId)) {
                return reject(ScopeFailureKind::notFound, "portfolio_not_found");
            }
            const DomainId id = idGenerator_->next();
            const QString stamp = property_scope::stampOf(command.time);
            property_scope::insertTyped(*connection_, PropertyGroupScopeRowsCompanion::insert(
                                                          id.text(), command.portfolioId.text(),
                                                          displayName, stamp, stamp));
            need(connection_->run(
                "INSERT INTO property_group_lifecycle_extensions (property_group_id, "
                "portfolio_id, notes, display_order, version, updated_at) VALUES (?, ?, ?, ?, ?, "
                "?)",
                id.text(), command.portfolioId.text(), notes, command.displayOrder, 1, stamp));
            property_scope::appendAudit(
                *connection_, *idGenerator_,
                AuditEntry{domain::AuditActionKind::groupCreated, "property_group", "group_create"},
                command.portfolioId, id, command.correlationId, command.time);
            return PropertyGroupRecord{
                .id = id,
                .portfolio_id = command.portfolioId,
                .display_name = displayName,
                .created_at = command.time,
                .updated_at = command.time,
                .notes = notes,
                .display_order = command.displayOrder,
                .version = 1,
            };
        });
}

SqlPropertyScopeRepository::Result<PropertyGroupRecord> SqlPropertyScopeRepository::updateGroup(
    const domain::UpdatePropertyGroupCommand& command) {
    const QString displayName = command.displayName.trimmed();
    const std::optional<QString> notes = property_scope::trimmedOptional(command.notes);
    if (!property_scope::validDisplayName(displayName) || command.expectedVersion < 1 ||
        !groupDetailsValid(command.displayOrder, notes)) {
        return domain::ScopeRejected<PropertyGroupRecord>(
            property_scope::rejected(ScopeFailureKind::invalidInput, groupInputInvalid));
    }
    return property_scope::runWrite<PropertyGroupRecord>(
        *connection_, groupStaleEdit, [&]() -> Step<PropertyGroupRecord> {
            auto row = property_scope::groupRow(*connection_, command.portfolioId, command.groupId);
            if (!row) {
                return reject(ScopeFailureKind::notFound, "group_not_found");
            }
            if (row->archivedAt) {
                return reject(ScopeFailureKind::archived, "group_archived");
            }
            const auto extension = property_scope::requiredGroupExtension(*connection_, row->id);
            if (extension.version != command.expectedVersion) {
                return reject(ScopeFailureKind::conflict, groupStaleEdit);
            }
            const QString stamp = property_scope::stampOf(command.time);
            need(connection_->run(
                "UPDATE property_group_lifecycle_extensions SET notes = ?, display_order = ?, "
                "version = ?, updated_at = ? WHERE property_group_id = ? AND portfolio_id = ? AND "
                "version = ?",
                notes, command.displayOrder, command.expectedVersion + 1, stamp,
                command.groupId.text(), command.portfolioId.text(), command.expectedVersion));
            if (!property_scope::changedExactlyOne(*connection_)) {
                throw property_scope::OptimisticConflict();
            }
            need(connection_->run(
                "UPDATE property_groups SET display_name = ?, updated_at = ? WHERE portfolio_id = "
                "? AND id = ? AND archived_at IS NULL",
                displayName, stamp, command.portfolioId.text(), command.groupId.text()));
            if (!property_scope::changedExactlyOne(*connection_)) {
                property_scope::raiseCorrupt("group_update_cardinality");
            }
            property_scope::appendAudit(
                *connection_, *idGenerator_,
                AuditEntry{domain::AuditActionKind::scopeChanged, "property_group", "group_update"},
                command.portfolioId, command.groupId, command.correlationId, command.time);
            return groupReadBack(*connection_, command.portfolioId, command.groupId);
        });
}

SqlPropertyScopeRepository::Result<QList<PropertyGroupRecord>>
SqlPropertyScopeRepository::reorderGroups(const domain::ReorderPropertyGroupsCommand& command) {
    using Value = QList<PropertyGroupRecord>;
    QSet<DomainId> named;
    for (const domain::PropertyGroupOrderEntry& entry : command.entries) {
        if (entry.expectedVersion < 1 || named.contains(entry.groupId)) {
            return domain::ScopeRejected<Value>(property_scope::rejected(
                ScopeFailureKind::invalidInput, "group_reorder_set_invalid"));
        }
        named.insert(entry.groupId);
    }
    return property_scope::runWrite<Value>(*connection_, groupStaleEdit, [&]() -> Step<Value> {
        if (!property_scope::portfolioExists(*connection_, command.portfolioId)) {
            return reject(ScopeFailureKind::notFound, "portfolio_not_found");
        }
        QSet<DomainId> stored;
        auto statement = need(connection_->query(
            "SELECT id FROM property_groups WHERE portfolio_id = ?", command.portfolioId.text()));
        need(statement.forEach([&stored](const sqlite::Statement& row) {
            stored.insert(property_scope::storedId(row.columnText(0)));
        }));
        if (stored != named) {
            return reject(ScopeFailureKind::invalidInput, "group_reorder_set_invalid");
        }
        QList<int> readVersions;
        for (const domain::PropertyGroupOrderEntry& entry : command.entries) {
            const auto extension =
                property_scope::requiredGroupExtension(*connection_, entry.groupId.text());
            if (extension.version != entry.expectedVersion) {
                return reject(ScopeFailureKind::conflict, groupStaleEdit);
            }
            readVersions.append(extension.version);
        }
        const QString stamp = property_scope::stampOf(command.time);
        for (qsizetype i = 0; i < command.entries.size(); ++i) {
            const DomainId& groupId = command.entries[i].groupId;
            need(connection_->run(
                "UPDATE property_group_lifecycle_extensions SET display_order = ?, version = ?, "
                "updated_at = ? WHERE property_group_id = ? AND portfolio_id = ? AND version = ?",
                static_cast<std::int64_t>(i), readVersions[i] + 1, stamp, groupId.text(),
                command.portfolioId.text(), readVersions[i]));
            if (!property_scope::changedExactlyOne(*connection_)) {
                throw property_scope::OptimisticConflict();
            }
            need(connection_->run(
                "UPDATE property_groups SET updated_at = ? WHERE portfolio_id = ? AND id = ?",
                stamp, command.portfolioId.text(), groupId.text()));
            if (!property_scope::changedExactlyOne(*connection_)) {
                property_scope::raiseCorrupt("group_reorder_cardinality");
            }
            property_scope::appendAudit(*connection_, *idGenerator_,
                                        AuditEntry{domain::AuditActionKind::scopeChanged,
                                                   "property_group", "group_reorder"},
                                        command.portfolioId, groupId, command.correlationId,
                                        command.time);
        }
        Value records;
        records.reserve(command.entries.size());
        for (const domain::PropertyGroupOrderEntry& entry : command.entries) {
            records.append(groupReadBack(*connection_, command.portfolioId, entry.groupId));
        }
        return records;
    });
}

SqlPropertyScopeRepository::Result<PropertyGroupMembershipRecord>
SqlPropertyScopeRepository::addMembership(const domain::MembershipCommand& command) {
    return property_scope::runWrite<PropertyGroupMembershipRecord>(
        *connection_, "membership_already_current", [&]() -> Step<PropertyGroupMembershipRecord> {
            const DomainId& portfolioId = command.portfolioId();
            const DomainId& groupId = command.propertyGroupId();
            auto property =
                property_scope::propertyRow(*connection_, portfolioId, command.propertyId());
            auto group = property_scope::groupRow(*connection_, portfolioId, groupId);
            if (!property || !group) {
                return reject(ScopeFailureKind::portfolioMismatch, groupTargetMismatch);
            }
            if (property->archivedAt || group->archivedAt) {
                return reject(ScopeFailureKind::archived, groupTargetArchived);
            }
            auto current = need(connection_->scalar<std::int64_t>(
                "SELECT 1 FROM property_group_memberships WHERE portfolio_id = ? AND "
                "property_group_id = ? AND property_id = ? AND effective_to IS NULL",
                portfolioId.text(), groupId.text(), command.propertyId().text()));
            if (current) {
                return reject(ScopeFailureKind::conflict, "membership_already_current");
            }
            const auto extension = property_scope::requiredGroupExtension(*connection_, group->id);
            const int memberOrder = static_cast<int>(
                property_scope::membershipRecords(*connection_, portfolioId, groupId, false)
                    .size());
            const DomainId id = idGenerator_->next();
            const QString stamp = property_scope::stampOf(command.changedAt());
            groupInsertMembership(*connection_, id, portfolioId, groupId, command.propertyId(),
                                  memberOrder, stamp);
            if (!groupAdvanceVersion(*connection_, extension.version, groupId, portfolioId,
                                     stamp)) {
                throw property_scope::OptimisticConflict();
            }
            property_scope::appendAudit(*connection_, *idGenerator_,
                                        AuditEntry{domain::AuditActionKind::membershipAdded,
                                                   "property_group_membership", "membership_add"},
                                        portfolioId, id, command.correlationId(),
                                        command.changedAt());
            return PropertyGroupMembershipRecord{
                .id = id,
                .portfolio_id = portfolioId,
                .property_group_id = groupId,
                .property_id = command.propertyId(),
                .effective_from = command.changedAt(),
                .effective_to = std::nullopt,
                .created_at = command.changedAt(),
                .member_order = memberOrder,
                .version = 1,
            };
        });
}

SqlPropertyScopeRepository::Result<domain::PropertyGroupMembershipReplacement>
SqlPropertyScopeRepository::replaceMemberships(
    const domain::ReplacePropertyGroupMembershipsCommand& command) {
    using Value = domain::PropertyGroupMembershipReplacement;
    const auto refuse = [](const char* code) {
        return domain::ScopeRejected<Value>(
            property_scope::rejected(ScopeFailureKind::invalidInput, code));
    };
    const QSet<DomainId> wanted(command.propertyIds.begin(), command.propertyIds.end());
    if (wanted.size() != command.propertyIds.size()) {
        return refuse("membership_target_duplicate");
    }
    QHash<DomainId, domain::PropertyGroupMembershipExpectation> expected;
    QSet<DomainId> expectedProperties;
    for (const auto& expectation : command.expectations) {
        if (expectation.version < 1 || expected.contains(expectation.id) ||
            expectedProperties.contains(expectation.propertyId)) {
            return refuse("membership_snapshot_invalid");
        }
        expected.insert(expectation.id, expectation);
        expectedProperties.insert(expectation.propertyId);
    }
    if (command.expectedGroupVersion < 1) {
        return refuse("membership_snapshot_invalid");
    }
    return property_scope::runWrite<Value>(*connection_, groupStaleEdit, [&]() -> Step<Value> {
        const DomainId& portfolioId = command.portfolioId;
        const DomainId& groupId = command.groupId;
        auto group = property_scope::groupRow(*connection_, portfolioId, groupId);
        if (!group) {
            return reject(ScopeFailureKind::portfolioMismatch, groupTargetMismatch);
        }
        if (group->archivedAt) {
            return reject(ScopeFailureKind::archived, groupTargetArchived);
        }
        const auto extension = property_scope::requiredGroupExtension(*connection_, group->id);
        if (extension.version != command.expectedGroupVersion) {
            return reject(ScopeFailureKind::conflict, groupStaleEdit);
        }
        const QList<PropertyGroupMembershipRecord> current =
            property_scope::membershipRecords(*connection_, portfolioId, groupId, false);
        if (current.size() != expected.size()) {
            return reject(ScopeFailureKind::conflict, groupStaleEdit);
        }
        QHash<DomainId, PropertyGroupMembershipRecord> currentByProperty;
        for (const PropertyGroupMembershipRecord& membership : current) {
            const auto found = expected.constFind(membership.id);
            if (found == expected.cend() || found->propertyId != membership.property_id ||
                found->version != membership.version) {
                return reject(ScopeFailureKind::conflict, groupStaleEdit);
            }
            currentByProperty.insert(membership.property_id, membership);
        }
        for (const DomainId& propertyId : command.propertyIds) {
            auto property = property_scope::propertyRow(*connection_, portfolioId, propertyId);
            if (!property) {
                return reject(ScopeFailureKind::portfolioMismatch, groupTargetMismatch);
            }
            if (property->archivedAt) {
                return reject(ScopeFailureKind::archived, groupTargetArchived);
            }
        }
        QList<PropertyGroupMembershipRecord> removed;
        QSet<DomainId> removedProperties;
        for (const PropertyGroupMembershipRecord& membership : current) {
            if (!wanted.contains(membership.property_id)) {
                removed.append(membership);
                removedProperties.insert(membership.property_id);
            }
        }
        if (!removed.isEmpty()) {
            if (auto objection = groupBuildingObjection(*this, portfolioId, groupId,
                                                        removedProperties, command.time)) {
                return std::unexpected(std::move(*objection));
            }
        }
        // On parsed instants: a period must end strictly after it began.
        for (const PropertyGroupMembershipRecord& membership : removed) {
            if (!(membership.effective_from < command.time)) {
                return reject(ScopeFailureKind::invalidInput, "membership_interval_invalid");
            }
        }
        const QString stamp = property_scope::stampOf(command.time);
        for (const PropertyGroupMembershipRecord& membership : removed) {
            need(connection_->run(
                "UPDATE membership_order_extensions SET version = ?, updated_at = ? WHERE "
                "membership_id = ? AND portfolio_id = ? AND version = ?",
                membership.version + 1, stamp, membership.id.text(), portfolioId.text(),
                membership.version));
            if (!property_scope::changedExactlyOne(*connection_)) {
                throw property_scope::OptimisticConflict();
            }
            need(connection_->run(
                "UPDATE property_group_memberships SET effective_to = ? WHERE id = ? AND "
                "effective_to IS NULL",
                stamp, membership.id.text()));
            if (!property_scope::changedExactlyOne(*connection_)) {
                throw property_scope::OptimisticConflict();
            }
        }
        QList<PropertyGroupMembershipRecord> memberships;
        memberships.reserve(command.propertyIds.size());
        for (qsizetype j = 0; j < command.propertyIds.size(); ++j) {
            const DomainId& propertyId = command.propertyIds[j];
            const int order = static_cast<int>(j);
            const auto retained = currentByProperty.constFind(propertyId);
            if (retained == currentByProperty.cend()) {
                const DomainId id = idGenerator_->next();
                groupInsertMembership(*connection_, id, portfolioId, groupId, propertyId, order,
                                      stamp);
                memberships.append(PropertyGroupMembershipRecord{
                    .id = id,
                    .portfolio_id = portfolioId,
                    .property_group_id = groupId,
                    .property_id = propertyId,
                    .effective_from = command.time,
                    .effective_to = std::nullopt,
                    .created_at = command.time,
                    .member_order = order,
                    .version = 1,
                });
                continue;
            }
            PropertyGroupMembershipRecord record = *retained;
            if (record.member_order != order) {
                need(connection_->run(
                    "UPDATE membership_order_extensions SET member_order = ?, version = ?, "
                    "updated_at = ? WHERE membership_id = ? AND portfolio_id = ? AND version = ?",
                    order, record.version + 1, stamp, record.id.text(), portfolioId.text(),
                    record.version));
                if (!property_scope::changedExactlyOne(*connection_)) {
                    throw property_scope::OptimisticConflict();
                }
                record.member_order = order;
                record.version += 1;
            }
            memberships.append(std::move(record));
        }
        if (!groupAdvanceVersion(*connection_, extension.version, groupId, portfolioId, stamp)) {
            throw property_scope::OptimisticConflict();
        }
        property_scope::appendAudit(*connection_, *idGenerator_,
                                    AuditEntry{domain::AuditActionKind::scopeChanged,
                                               "property_group", "membership_replace"},
                                    portfolioId, groupId, command.correlationId, command.time);
        return Value{groupReadBack(*connection_, portfolioId, groupId), std::move(memberships)};
    });
}

}  // namespace corvel::data
