#pragma once

#include "corvel_domain/contracts/persistence/property_listing_platform_result.h"
#include "corvel_domain/contracts/persistence/scope_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/management_scope/active_scope_preference.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"
#include "corvel_domain/management_scope/membership_command.h"
#include "corvel_domain/management_scope/resolved_management_scope.h"
#include "corvel_domain/properties/property_commands.h"
#include "corvel_domain/properties/property_listing_platform_record.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>

#include <optional>
#include <variant>

namespace corvel::domain {
class DomainIdGenerator;
class SharedBuildingConfiguration;
}  // namespace corvel::domain

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The one way to read and write the listings ("properties") of a portfolio, their details and
// cover images, property groups with their order and version, the dated memberships of listings
// in groups, the resolution of a management scope into listings, the remembered active scope
// and the read of a group's shared building. Holds only the connection and the gateway's id
// generator. Never throws: every failure comes back as a ScopeRejected.
//
// Each write is one RepositoryWrite: inside a transaction already open on the connection it
// joins it as a savepoint, otherwise it commits on its own. A write commits together with its
// audit event (actor "user", metadata {"operation": ...}) or leaves nothing behind. Every edit
// names the version it read; a stale one is conflict "stale_edit_reload_required" (covers:
// "property_cover_version_conflict"). Reads open no transaction of their own.
class SqlPropertyScopeRepository {
public:
    SqlPropertyScopeRepository(sqlite::Connection& connection,
                               domain::DomainIdGenerator& idGenerator)
        : connection_(&connection), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::ScopeResult<T>;

    // Listings and covers.
    Result<domain::PropertyRecord> propertyById(const domain::DomainId& portfolioId,
                                                const domain::DomainId& propertyId) const;
    // In id order, that is creation order.
    Result<QList<domain::PropertyRecord>> properties(const domain::DomainId& portfolioId,
                                                     bool includeArchived = false) const;
    Result<std::optional<domain::PropertyCoverAssociationRecord>> coverAssociation(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId) const;
    Result<domain::PropertyRecord> createProperty(const domain::CreatePropertyCommand& command);
    Result<domain::PropertyRecord> updateProperty(const domain::UpdatePropertyCommand& command);
    // Clears the archived state; an active listing comes back unchanged and nothing is written.
    Result<domain::PropertyRecord> restoreProperty(const domain::EntityLifecycleCommand& command);
    Result<domain::PropertyCoverAssociationRecord> saveCoverAssociation(
        const domain::SavePropertyCoverAssociationCommand& command);
    Result<std::monostate> removeCoverAssociation(
        const domain::RemovePropertyCoverAssociationCommand& command);

    // Groups and memberships.
    // By display order, then lower-cased name, then id.
    Result<QList<domain::PropertyGroupRecord>> groups(const domain::DomainId& portfolioId,
                                                      bool includeArchived = false) const;
    Result<domain::PropertyGroupRecord> groupById(const domain::DomainId& portfolioId,
                                                  const domain::DomainId& groupId) const;
    // By member order, then property id, then membership id. Without asOf the current
    // memberships; with it those in force at that instant (start not after it, end after it).
    Result<QList<domain::PropertyGroupMembershipRecord>> membershipsForGroup(
        const domain::DomainId& portfolioId, const domain::DomainId& groupId,
        const std::optional<domain::Instant>& asOf = std::nullopt) const;
    Result<domain::PropertyGroupRecord> createGroup(
        const domain::CreatePropertyGroupCommand& command);
    Result<domain::PropertyGroupRecord> updateGroup(
        const domain::UpdatePropertyGroupCommand& command);
    // The groups in entry order, numbered 0, 1, 2, ... in that order.
    Result<QList<domain::PropertyGroupRecord>> reorderGroups(
        const domain::ReorderPropertyGroupsCommand& command);
    Result<domain::PropertyGroupMembershipRecord> addMembership(
        const domain::MembershipCommand& command);
    Result<domain::PropertyGroupMembershipReplacement> replaceMemberships(
        const domain::ReplacePropertyGroupMembershipsCommand& command);

    // Scopes.
    // Falls back to every active listing of the portfolio when the target is missing or
    // archived, or when any selected listing is.
    Result<domain::ResolvedManagementScope> resolveScope(
        const domain::DomainId& portfolioId,
        const domain::ManagementScopeDescriptor& descriptor) const;
    // The current, active members of the active groups among groupIds, each once, by id.
    Result<QList<domain::DomainId>> propertyIdsForGroups(
        const domain::DomainId& portfolioId, const QList<domain::DomainId>& groupIds) const;
    // nullopt when the portfolio has no remembered scope.
    Result<std::optional<domain::ActiveScopePreference>> activeScopePreference(
        const domain::DomainId& portfolioId) const;

    // The newest version of the group's shared building, nullopt when it has none; any failure
    // is persistence "building_read_failed" (retryable).
    Result<std::optional<domain::SharedBuildingConfiguration>> buildingForGroup(
        const domain::DomainId& portfolioId, const domain::DomainId& groupId) const;

    // Listing platforms. Rows are never deleted: a platform that leaves the set is archived, a
    // kept one keeps its id (a new label raises its version), a new one is a new row. Every
    // change of the set raises the listing's version, so the set and the listing are edited
    // under one version check. These answer with their own result family.
    template <typename T>
    using PlatformResult = domain::PropertyListingPlatformResult<T>;
    // Current platforms first, then by lower-cased label, key, creation and id. An archived
    // listing is still read.
    PlatformResult<QList<domain::PropertyListingPlatformRecord>> platformsForProperty(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        bool includeArchived = false) const;
    // Replaces the whole current set in one optimistic write: the expectations must name every
    // current platform at its version and the listing must be at the expected version (both
    // retryable stale refusals). An unchanged set writes nothing and keeps the version.
    PlatformResult<domain::PropertyListingPlatformReplacement> replaceCurrentPlatforms(
        const domain::ReplacePropertyListingPlatformsCommand& command);

private:
    sqlite::Connection* connection_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
