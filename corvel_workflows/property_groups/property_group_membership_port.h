#pragma once

#include "corvel_domain/contracts/persistence/family_failure.h"
#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_commands.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>

namespace corvel::workflows {

enum class PropertyGroupMembershipPortFailureKind {
    conflict,
    notFound,
    archived,
    portfolioMismatch,
    invalidInput,
    persistence
};

using PropertyGroupMembershipPortFailure =
    domain::FamilyFailure<PropertyGroupMembershipPortFailureKind>;

template <typename T>
using PropertyGroupMembershipPortSuccess =
    domain::FamilySuccess<T, PropertyGroupMembershipPortFailure>;
template <typename T>
using PropertyGroupMembershipPortRejected =
    domain::FamilyRejected<T, PropertyGroupMembershipPortFailure>;
template <typename T>
using PropertyGroupMembershipPortResult =
    domain::FamilyResult<T, PropertyGroupMembershipPortFailure>;

struct PropertyGroupMembershipPortRestoreCommand {
    domain::DomainId portfolioId;
    domain::DomainId propertyId;
    domain::DomainId correlationId;
    domain::Instant occurredAt;
};

// The fields of the repository's replacement command: the group's version and one expectation
// per membership the editor loaded guard the new member list.
struct PropertyGroupMembershipPortReplacementCommand {
    domain::DomainId portfolioId;
    domain::DomainId groupId;
    int expectedGroupVersion;
    QList<domain::PropertyGroupMembershipExpectation> expectations;
    QList<domain::DomainId> propertyIds;
    domain::DomainId correlationId;
    domain::Instant occurredAt;
};

// The storage the member editor's service reaches. Each call runs inside the read or write the
// caller opened; refusals come back as rejections, never as exceptions.
class PropertyGroupMembershipPort {
public:
    virtual ~PropertyGroupMembershipPort() = default;

    virtual PropertyGroupMembershipPortResult<domain::PropertyGroupRecord> groupById(
        const domain::DomainId& portfolioId, const domain::DomainId& groupId) = 0;
    virtual PropertyGroupMembershipPortResult<QList<domain::PropertyRecord>> properties(
        const domain::DomainId& portfolioId, bool includeArchived) = 0;
    // The group's current memberships (those without an end).
    virtual PropertyGroupMembershipPortResult<QList<domain::PropertyGroupMembershipRecord>>
    membershipsForGroup(const domain::DomainId& portfolioId, const domain::DomainId& groupId) = 0;
    virtual PropertyGroupMembershipPortResult<domain::PropertyRecord> propertyById(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId) = 0;
    virtual PropertyGroupMembershipPortResult<domain::PropertyRecord> restoreProperty(
        const PropertyGroupMembershipPortRestoreCommand& command) = 0;
    virtual PropertyGroupMembershipPortResult<domain::PropertyGroupMembershipReplacement>
    replaceMemberships(const PropertyGroupMembershipPortReplacementCommand& command) = 0;
};

}  // namespace corvel::workflows
