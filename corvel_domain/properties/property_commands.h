#pragma once

#include "corvel_domain/properties/property_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {

// Requests of the property services to the property repositories. Each carries the portfolio
// first and the correlation id and time of the user's action last.

struct CreatePropertyCommand {
    DomainId portfolioId;
    QString displayName;
    QString currencyCode;
    QString timeZoneId;
    DomainId correlationId;
    Instant time;
    std::optional<QString> nickname = {};
    std::optional<QString> partialLocation = {};
    std::optional<LocalDate> activeFrom = {};
    std::optional<LocalDate> activeTo = {};
    std::optional<QString> notes = {};
    int displayOrder = 0;
};

struct UpdatePropertyCommand {
    DomainId portfolioId;
    DomainId propertyId;
    QString displayName;
    std::optional<QString> nickname;
    std::optional<QString> partialLocation;
    QString timeZoneId;
    std::optional<LocalDate> activeFrom;
    std::optional<LocalDate> activeTo;
    std::optional<QString> notes;
    int displayOrder;
    int expectedVersion;
    DomainId correlationId;
    Instant time;
};

struct EntityLifecycleCommand {
    DomainId portfolioId;
    DomainId entityId;
    DomainId correlationId;
    Instant time;
};

struct CreatePropertyGroupCommand {
    DomainId portfolioId;
    QString displayName;
    std::optional<QString> notes;
    int displayOrder;
    DomainId correlationId;
    Instant time;
};

struct UpdatePropertyGroupCommand {
    DomainId portfolioId;
    DomainId groupId;
    QString displayName;
    std::optional<QString> notes;
    int displayOrder;
    int expectedVersion;
    DomainId correlationId;
    Instant time;
};

struct PropertyGroupOrderEntry {
    DomainId groupId;
    int expectedVersion;
};

struct ReorderPropertyGroupsCommand {
    DomainId portfolioId;
    QList<PropertyGroupOrderEntry> entries;
    DomainId correlationId;
    Instant time;
};

struct ReplacePropertyGroupMembershipsCommand {
    DomainId portfolioId;
    DomainId groupId;
    int expectedGroupVersion;
    QList<PropertyGroupMembershipExpectation> expectations;
    QList<DomainId> propertyIds;
    DomainId correlationId;
    Instant time;
};

struct SavePropertyCoverAssociationCommand {
    DomainId portfolioId;
    DomainId propertyId;
    DomainId attachmentId;
    QString displayLabel;
    int expectedCoverVersion;  // 0 when the listing has no cover yet
    DomainId correlationId;
    Instant time;
};

struct RemovePropertyCoverAssociationCommand {
    DomainId portfolioId;
    DomainId propertyId;
    int expectedCoverVersion;
    DomainId correlationId;
    Instant time;
};

struct SavePropertyUseProfileCommand {
    DomainId portfolioId;
    DomainId propertyId;
    std::int64_t totalAreaMilliunits;
    std::int64_t rentalAreaMilliunits;
    AreaUnit areaUnit;
    bool dedicatedRental;
    std::optional<int> optionalPercentageBasisPoints;
    std::optional<PercentageProvenance> percentageProvenance;
    std::optional<QString> notes;
    ConfigurationSourceKind sourceKind;
    EffectiveDatePeriod period;
    DomainId correlationId;
    Instant time;
    bool replace;
};

struct PropertyUseLifecycleCommand {
    DomainId portfolioId;
    DomainId profileId;
    DomainId correlationId;
    Instant time;
};

struct PropertyGroupMembershipReplacement {
    PropertyGroupRecord group;
    QList<PropertyGroupMembershipRecord> memberships;
};

}  // namespace corvel::domain
