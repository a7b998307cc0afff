#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_domain/core/local_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// What to write for a stay. The import may suggest a lifecycle for a stay it leaves in review.
struct StayInput {
    const DomainId portfolioId;
    const std::optional<IncomeBookingMetadata> bookingMetadata;
    const std::optional<StayLifecycleKind> suggestedLifecycle;
    const DomainId propertyId;
    const LocalDate checkInDate;
    const LocalDate checkOutDate;
    const std::int64_t accommodationAmountMinor;
    const QString currencyCode;
    const RecordSourceKind sourceKind;
    const std::optional<QString> sourceKey;
    const std::optional<QString> sourceFingerprint;
    const std::optional<QString> importLinkKey;
    const ReviewState reviewState;
    const std::optional<QString> notes;
    const std::optional<QString> referenceLabel;
    const StayLifecycleKind lifecycle;
    const std::optional<ManualIncomeSourceSubtype> manualSourceSubtype;
    const std::optional<DomainId> requestId;
    const std::optional<DomainId> manualEntryGroupId;
    const std::optional<QString> sourceLabel;
    const std::optional<QString> externalReference;

    // A suggestion is only allowed on an imported stay still in review, and only booked or
    // completed.
    bool suggestedLifecycleAllowed() const;
};

// One night's value of a new stay; its currency is the stay's.
struct NightlyValueInput {
    const LocalDate localDate;
    const std::optional<std::int64_t> amountMinor;
    const NightlyProvenanceState provenanceState;
    const QString provenanceVersion;
    const std::optional<QString> calculationVersion;
    const std::optional<QString> remainderPolicy;
    const std::optional<int> remainderRank;
    const std::optional<QString> sourceKey;
};

struct IncomeAdjustmentNightlyInput {
    const LocalDate localDate;
    const std::int64_t amountMinor;
    const NightlyProvenanceState provenanceState;
    const QString provenanceVersion;
    const std::optional<QString> calculationVersion;
    const std::optional<QString> remainderPolicy;
    const std::optional<int> remainderRank;
};

struct IncomeInput {
    const LocalDate transactionDate;
    const std::optional<IncomePayoutBreakdown> payoutBreakdown;
    const std::optional<IncomeBookingMetadata> bookingMetadata;
    // With a breakdown present, the repository also saves its platform, date and rate as an
    // IncomeFeePreference.
    const bool rememberFeeRate;
    const std::optional<EffectiveDatePeriod> servicePeriod;
    const std::int64_t amountMinor;
    const QString currencyCode;
    const IncomeComponentKind componentKind;
    const RecordSourceKind sourceKind;
    const std::optional<QString> sourceKey;
    const std::optional<QString> sourceFingerprint;
    const std::optional<QString> importLinkKey;
    const ReviewState reviewState;
    // The line is written with the bundle's new stay as its stay.
    const bool belongsToStay;
    const IncomeEntryKind entryKind;
    const std::optional<DomainId> adjustsTransactionId;
    const std::optional<DomainId> duplicatedFromTransactionId;
    const std::optional<QString> notes;
    const std::optional<QString> referenceLabel;
    const QString treatmentId;
    const std::optional<ManualIncomeSourceSubtype> manualSourceSubtype;
    const std::optional<DomainId> requestId;
    const std::optional<DomainId> manualEntryGroupId;
    const std::optional<QString> sourceLabel;
    const std::optional<QString> externalReference;
};

}  // namespace corvel::domain
