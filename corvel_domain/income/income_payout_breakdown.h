#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"

#include "corvel_base/json/json.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

// The fee rate text rule shared by breakdowns and fee schedules: up to two digits, up to six
// decimals, below 100.
bool isIncomeRatePercentText(const QString& text);

// How one platform payout relates to its booking: gross minus fee equals the payout. The value
// does not validate on construction; valid says whether it holds, and fromJson refuses what
// does not.
struct IncomePayoutBreakdown {
    std::optional<DomainId> platformId;
    std::int64_t payoutMinor;
    std::int64_t grossMinor;
    std::int64_t feeMinor;
    QString currency;
    QString bookingDate;
    QString ratePercent;
    base::JsonObject provenance;
    std::optional<DomainId> importBatchId = std::nullopt;
    std::optional<QString> importRowFingerprint = std::nullopt;

    bool valid() const;
    bool userEntered() const;
    bool estimated() const;
    // The same payout, currency, date, rate and provenance with the documented figures.
    IncomePayoutBreakdown documented(std::int64_t grossMinor, std::int64_t feeMinor,
                                     DomainId importBatchId, QString importRowFingerprint) const;

    base::JsonObject toJson() const;
    // "payout_breakdown_version", "payout_breakdown_invalid", a type error (argument error named
    // after the key) or the id parse failure.
    static std::expected<IncomePayoutBreakdown, DomainError> fromJson(
        const base::JsonObject& object);

    friend bool operator==(const IncomePayoutBreakdown&, const IncomePayoutBreakdown&) = default;
};

}  // namespace corvel::domain
