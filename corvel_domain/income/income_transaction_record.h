#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// The income repository's read model of one income transaction with its extension row. The
// repository and the database enforce its rules; the value only carries them.
struct IncomeTransactionRecord {
    const DomainId id;
    const std::optional<IncomePayoutBreakdown> payoutBreakdown;
    const std::optional<IncomeBookingMetadata> bookingMetadata;
    const DomainId portfolioId;
    const DomainId propertyId;
    const std::optional<DomainId> stayId;
    const LocalDate transactionDate;
    const std::optional<EffectiveDatePeriod> servicePeriod;
    const std::int64_t amountMinor;
    const QString currencyCode;
    const IncomeComponentKind componentKind;
    const IncomeEntryKind entryKind;
    const std::optional<DomainId> adjustsTransactionId;
    const std::optional<DomainId> duplicatedFromTransactionId;
    const RecordSourceKind sourceKind;
    const std::optional<QString> sourceKey;
    const std::optional<QString> sourceFingerprint;
    const std::optional<QString> importLinkKey;
    const ReviewState reviewState;
    const Instant createdAt;
    const Instant updatedAt;
    const std::optional<Instant> archivedAt;
    const QString treatmentId;
    const std::optional<ManualIncomeSourceSubtype> manualSourceSubtype;
    const std::optional<DomainId> requestId;
    const std::optional<DomainId> manualEntryGroupId;
    const std::optional<QString> sourceLabel;
    const std::optional<QString> externalReference;
    const std::optional<DomainId> auditCorrelationId;
    const std::optional<QString> notes;
    const std::optional<QString> referenceLabel;
    // Optimistic revision of the transaction, raised on every stored change.
    const std::int64_t revision;

    friend bool operator==(const IncomeTransactionRecord&,
                           const IncomeTransactionRecord&) = default;
};

}  // namespace corvel::domain
