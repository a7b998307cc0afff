#include "corvel_engine/rental_use/unique_rented_night_deriver.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvel::engine {

namespace {

struct RentedNightHit {
    std::int64_t dayOffset;  // days after the period's start
    qsizetype stayIndex;     // into the stays in stay id order
};

}  // namespace

RentalUseResult<UniqueRentedNightDerivation> UniqueRentedNightDeriver::derive(
    const UniqueRentedNightRequest& request, const QList<NormalizedStayNightInput>& stays) {
    const QString operation = QStringLiteral("unique_rented_night_derive");
    std::vector<const NormalizedStayNightInput*> sorted;
    sorted.reserve(static_cast<std::size_t>(stays.size()));
    for (const NormalizedStayNightInput& stay : stays) {
        sorted.push_back(&stay);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const NormalizedStayNightInput* a, const NormalizedStayNightInput* b) {
                  return std::pair(a->stayId(), a->sourceRecordId()) <
                         std::pair(b->stayId(), b->sourceRecordId());
              });

    // Sorting puts every copy of an id next to its first one.
    QList<const NormalizedStayNightInput*> distinct;
    QList<QString> duplicateIds;
    for (const NormalizedStayNightInput* stay : sorted) {
        if (stay->propertyId() != request.propertyId()) {
            return std::unexpected(RentalUseFailure(RentalUseFailureCode::propertyMismatch,
                                                    operation, {stay->stayId()}));
        }
        if (stay->normalizedNightEligibility() == NormalizedNightEligibility::eligible &&
            stay->nightRange().timeZoneContext() != request.propertyTimeZone()) {
            return std::unexpected(RentalUseFailure(RentalUseFailureCode::timeZoneMismatch,
                                                    operation, {stay->stayId()}));
        }
        if (distinct.isEmpty() || distinct.back()->stayId() != stay->stayId()) {
            distinct.append(stay);
            continue;
        }
        // Equal fields write equal JSON texts, and every field is in the text.
        if (!(*distinct.back() == *stay)) {
            return std::unexpected(RentalUseFailure(RentalUseFailureCode::duplicateStayConflict,
                                                    operation, {stay->stayId()}));
        }
        if (duplicateIds.isEmpty() || duplicateIds.back() != stay->stayId()) {
            duplicateIds.append(stay->stayId());
        }
    }

    const ServicePeriod& period = request.servicePeriod();
    QList<QString> sourceIds;
    QList<QString> outsideIds;
    QList<QString> clippedIds;
    QList<ExcludedStayTrace> excluded;
    std::vector<RentedNightHit> hits;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const NormalizedStayNightInput& stay = *distinct[i];
        sourceIds.append(stay.stayId());
        if (stay.normalizedNightEligibility() != NormalizedNightEligibility::eligible) {
            excluded.append({stay.stayId(), stay.normalizedNightEligibility()});
            continue;
        }
        const StayNightRange& range = stay.nightRange();
        // Nights run from check-in to the day before check-out; only the part inside
        // the period is walked.
        const std::int64_t first =
            std::max<std::int64_t>(0, period.start().daysUntil(range.checkInDate()));
        const std::int64_t last = std::min<std::int64_t>(
            period.dayCount() - 1, period.start().daysUntil(range.checkOutDate()) - 1);
        if (first > last) {
            outsideIds.append(stay.stayId());
            continue;
        }
        if (last - first + 1 < range.nightCount()) {
            clippedIds.append(stay.stayId());
        }
        for (std::int64_t offset = first; offset <= last; ++offset) {
            hits.push_back({offset, i});
        }
    }
    // Stays were walked in id order, so each date's contributors stay sorted.
    std::stable_sort(
        hits.begin(), hits.end(),
        [](const RentedNightHit& a, const RentedNightHit& b) { return a.dayOffset < b.dayOffset; });

    QList<LocalDate> rentedDates;
    QList<LocalDate> overlappingDates;
    QList<RentedNightDateTrace> dateTraces;
    QList<QString> contributingIds;
    std::vector<bool> contributed(static_cast<std::size_t>(distinct.size()), false);
    for (std::size_t at = 0; at < hits.size();) {
        std::size_t next = at;
        QList<QString> contributors;
        while (next < hits.size() && hits[next].dayOffset == hits[at].dayOffset) {
            contributors.append(distinct[hits[next].stayIndex]->stayId());
            contributed[static_cast<std::size_t>(hits[next].stayIndex)] = true;
            ++next;
        }
        // The offset lies inside the period, so the date exists.
        const LocalDate night = *period.start().addDays(hits[at].dayOffset);
        at = next;
        rentedDates.append(night);
        if (contributors.size() > 1) {
            overlappingDates.append(night);
        }
        dateTraces.append({night, std::move(contributors)});
    }
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        if (contributed[static_cast<std::size_t>(i)]) {
            contributingIds.append(distinct[i]->stayId());
        }
    }

    const bool complete = request.coverageCompleteness() == StayCoverageCompleteness::complete;
    const auto count = static_cast<std::int64_t>(rentedDates.size());
    std::optional<std::int64_t> derivedCount;
    std::optional<ExactRatio> ratio;
    if (complete) {
        derivedCount = count;
        // The period has at least one day, so the ratio always exists.
        ratio = *ExactRatio::create(count, period.dayCount());
    }
    const UniqueRentedNightQuality quality = !complete
                                                 ? UniqueRentedNightQuality::insufficientNightData
                                             : count == 0 ? UniqueRentedNightQuality::trueZero
                                                          : UniqueRentedNightQuality::complete;
    QList<UniqueRentedNightWarning> warnings;
    if (!duplicateIds.isEmpty()) {
        warnings.append(UniqueRentedNightWarning::duplicateStay);
    }
    if (!overlappingDates.isEmpty()) {
        warnings.append(UniqueRentedNightWarning::overlappingStayDates);
    }
    if (!clippedIds.isEmpty()) {
        warnings.append(UniqueRentedNightWarning::stayClippedToServicePeriod);
    }
    if (!excluded.isEmpty()) {
        warnings.append(UniqueRentedNightWarning::normalizedStayExcluded);
    }
    if (!complete) {
        warnings.append(UniqueRentedNightWarning::insufficientCoverage);
    }
    QString hash = rentedDateSetHash(rentedDates);
    return UniqueRentedNightDerivation(UniqueRentedNightDerivationFields{
        .request = request,
        .quality = quality,
        .observedUniqueNightCount = count,
        .derivedUniqueNightCount = derivedCount,
        .exactRatio = std::move(ratio),
        .uniqueRentedDates = std::move(rentedDates),
        .sourceDateSetHash = std::move(hash),
        .sourceStayIds = std::move(sourceIds),
        .contributingStayIds = std::move(contributingIds),
        .duplicateStayIds = std::move(duplicateIds),
        .outsideServicePeriodStayIds = std::move(outsideIds),
        .clippedStayIds = std::move(clippedIds),
        .overlappingDates = std::move(overlappingDates),
        .excludedStays = std::move(excluded),
        .dateTraces = std::move(dateTraces),
        .warnings = std::move(warnings),
    });
}

}  // namespace corvel::engine
