#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// One saved stay with its extension row. Built with designated initializers; the trailing
// optional fields may be left out.
struct StayRecord {
    const DomainId id;
    const std::optional<IncomeBookingMetadata> bookingMetadata;
    const DomainId portfolioId;
    const DomainId propertyId;
    const LocalDate checkInDate;
    // Day of departure: the exclusive end of the nights.
    const LocalDate checkOutDate;
    const std::int64_t accommodationAmountMinor;
    const QString currencyCode;
    const RecordSourceKind sourceKind;
    const std::optional<QString> sourceKey;
    const std::optional<QString> sourceFingerprint;
    const std::optional<QString> importLinkKey;
    const ReviewState reviewState;
    const NightlyBreakdownState nightlyBreakdownState;
    const std::optional<QString> activeNightlyVersion;
    const Instant createdAt;
    const Instant updatedAt;
    const std::optional<Instant> archivedAt;
    const StayLifecycleKind lifecycle = StayLifecycleKind::reviewRequired;
    const std::optional<ManualIncomeSourceSubtype> manualSourceSubtype = std::nullopt;
    // The save request that created the stay, so a repeated request gets the same answer.
    const std::optional<DomainId> requestId = std::nullopt;
    const std::optional<DomainId> manualEntryGroupId = std::nullopt;
    const std::optional<QString> sourceLabel = std::nullopt;
    const std::optional<QString> externalReference = std::nullopt;
    const std::optional<DomainId> auditCorrelationId = std::nullopt;
    const std::optional<QString> notes = std::nullopt;
    const std::optional<QString> referenceLabel = std::nullopt;
    const std::int64_t authorityRevision = 1;

    friend bool operator==(const StayRecord&, const StayRecord&) = default;
};

// One night's value of a stay; the amount is absent when the value is unavailable.
struct StayNightlyValueRecord {
    const DomainId id;
    const DomainId stayId;
    const DomainId propertyId;
    const LocalDate localDate;
    const std::optional<std::int64_t> amountMinor;
    const QString currencyCode;
    const NightlyProvenanceState provenanceState;
    const QString provenanceVersion;
    const std::optional<QString> calculationVersion;
    const std::optional<QString> remainderPolicy;
    // The night's rank when a rounding remainder was spread.
    const std::optional<int> remainderRank;
    const std::optional<QString> sourceKey;
    const Instant createdAt;

    friend bool operator==(const StayNightlyValueRecord&, const StayNightlyValueRecord&) = default;
};

// One night's value of an income adjustment; unlike a stay's, it always has an amount.
struct IncomeAdjustmentNightlyValueRecord {
    const DomainId id;
    const DomainId adjustmentTransactionId;
    const DomainId originalStayId;
    const DomainId propertyId;
    const LocalDate localDate;
    const std::int64_t amountMinor;
    const QString currencyCode;
    const NightlyProvenanceState provenanceState;
    const QString provenanceVersion;
    const std::optional<QString> calculationVersion;
    const std::optional<QString> remainderPolicy;
    const std::optional<int> remainderRank;
    const std::optional<QString> sourceKey;
    const Instant createdAt;

    friend bool operator==(const IncomeAdjustmentNightlyValueRecord&,
                           const IncomeAdjustmentNightlyValueRecord&) = default;
};

}  // namespace corvel::domain
