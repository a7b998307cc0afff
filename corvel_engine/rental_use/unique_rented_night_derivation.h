#pragma once

#include "corvel_engine/rental_use/unique_rented_night_request.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/time/normalized_night_eligibility.h"

#include <QList>

#include <memory>
#include <optional>

namespace corvel::engine {

enum class UniqueRentedNightQuality {
    complete,
    insufficientNightData,
    trueZero,
};

inline base::EnumTextTable enumTextTable(UniqueRentedNightQuality) {
    static constexpr base::EnumTextEntry texts[]{
        {UniqueRentedNightQuality::complete, "complete"},
        {UniqueRentedNightQuality::insufficientNightData, "insufficient_night_data",
         "insufficientNightData"},
        {UniqueRentedNightQuality::trueZero, "true_zero", "trueZero"},
    };
    return {"UniqueRentedNightQuality", texts};
}

// The text of a warning is its message key.
enum class UniqueRentedNightWarning {
    duplicateStay,
    overlappingStayDates,
    stayClippedToServicePeriod,
    normalizedStayExcluded,
    insufficientCoverage,
};

inline base::EnumTextTable enumTextTable(UniqueRentedNightWarning) {
    static constexpr base::EnumTextEntry texts[]{
        {UniqueRentedNightWarning::duplicateStay, "rental_use.nights.warning.duplicate_stay",
         "duplicateStay"},
        {UniqueRentedNightWarning::overlappingStayDates,
         "rental_use.nights.warning.overlapping_dates", "overlappingStayDates"},
        {UniqueRentedNightWarning::stayClippedToServicePeriod, "rental_use.nights.warning.clipped",
         "stayClippedToServicePeriod"},
        {UniqueRentedNightWarning::normalizedStayExcluded,
         "rental_use.nights.warning.normalized_exclusion", "normalizedStayExcluded"},
        {UniqueRentedNightWarning::insufficientCoverage,
         "rental_use.nights.warning.insufficient_coverage", "insufficientCoverage"},
    };
    return {"UniqueRentedNightWarning", texts};
}

// One rented date and the stays that were in the house that night, sorted.
struct RentedNightDateTrace {
    LocalDate propertyLocalDate;
    QList<QString> contributingStayIds;

    // {"property_local_date", "contributing_stay_ids"}
    base::JsonObject toJson() const;
    friend bool operator==(const RentedNightDateTrace&, const RentedNightDateTrace&) = default;
};

// A stay whose nights do not count, and why.
struct ExcludedStayTrace {
    QString stayId;
    NormalizedNightEligibility normalizedNightEligibility;

    // {"stay_id", "normalized_night_eligibility"}
    base::JsonObject toJson() const;
    friend bool operator==(const ExcludedStayTrace&, const ExcludedStayTrace&) = default;
};

struct UniqueRentedNightDerivationFields {
    UniqueRentedNightRequest request;
    UniqueRentedNightQuality quality;
    std::int64_t observedUniqueNightCount;
    // Both present exactly when the stay coverage is complete.
    std::optional<std::int64_t> derivedUniqueNightCount;
    std::optional<ExactRatio> exactRatio;
    QList<LocalDate> uniqueRentedDates;
    QString sourceDateSetHash;
    QList<QString> sourceStayIds;
    QList<QString> contributingStayIds;
    QList<QString> duplicateStayIds;
    QList<QString> outsideServicePeriodStayIds;
    QList<QString> clippedStayIds;
    QList<LocalDate> overlappingDates;
    QList<ExcludedStayTrace> excludedStays;
    QList<RentedNightDateTrace> dateTraces;
    QList<UniqueRentedNightWarning> warnings;
};

// The distinct rented nights of one listing in one service period, with the trace
// of which stay gave which date. Copies share one immutable body.
class UniqueRentedNightDerivation {
public:
    // Takes the fields as given: stored derivations are rebuilt with it.
    explicit UniqueRentedNightDerivation(UniqueRentedNightDerivationFields fields)
        : f_(std::make_shared<const UniqueRentedNightDerivationFields>(std::move(fields))) {}

    const UniqueRentedNightRequest& request() const { return f_->request; }
    UniqueRentedNightQuality quality() const { return f_->quality; }
    std::int64_t observedUniqueNightCount() const { return f_->observedUniqueNightCount; }
    const std::optional<std::int64_t>& derivedUniqueNightCount() const {
        return f_->derivedUniqueNightCount;
    }
    const std::optional<ExactRatio>& exactRatio() const { return f_->exactRatio; }
    const QList<LocalDate>& uniqueRentedDates() const { return f_->uniqueRentedDates; }
    const QString& sourceDateSetHash() const { return f_->sourceDateSetHash; }
    const QList<QString>& sourceStayIds() const { return f_->sourceStayIds; }
    const QList<QString>& contributingStayIds() const { return f_->contributingStayIds; }
    const QList<QString>& duplicateStayIds() const { return f_->duplicateStayIds; }
    const QList<QString>& outsideServicePeriodStayIds() const {
        return f_->outsideServicePeriodStayIds;
    }
    const QList<QString>& clippedStayIds() const { return f_->clippedStayIds; }
    const QList<LocalDate>& overlappingDates() const { return f_->overlappingDates; }
    const QList<ExcludedStayTrace>& excludedStays() const { return f_->excludedStays; }
    const QList<RentedNightDateTrace>& dateTraces() const { return f_->dateTraces; }
    const QList<UniqueRentedNightWarning>& warnings() const { return f_->warnings; }

    // The day count of the request's service period.
    std::int64_t denominatorDateCount() const { return f_->request.servicePeriod().dayCount(); }

    // The "unique-rented-nights-v1" document.
    base::JsonObject toJson() const;

private:
    std::shared_ptr<const UniqueRentedNightDerivationFields> f_;
};

// Lower-case hex SHA-256 of the compact JSON array of the dates' ISO texts ("[]" when empty).
QString rentedDateSetHash(const QList<LocalDate>& dates);

}  // namespace corvel::engine
