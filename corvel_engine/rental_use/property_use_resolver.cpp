#include "corvel_engine/rental_use/property_use_resolver.h"

#include <QSet>

#include <algorithm>
#include <tuple>
#include <vector>

namespace corvel::engine {

RentalUseResult<PropertyUseResolution> PropertyUseResolver::resolve(
    const QList<EffectivePropertyUseProfile>& profiles,
    const PropertyUseResolutionRequest& request) {
    const QString operation = QStringLiteral("property_use_resolve");
    std::vector<const EffectivePropertyUseProfile*> sorted;
    sorted.reserve(static_cast<std::size_t>(profiles.size()));
    for (const EffectivePropertyUseProfile& profile : profiles) {
        sorted.push_back(&profile);
    }
    const auto profileOrder = [](const EffectivePropertyUseProfile* p) {
        return std::tie(p->effectiveRange().start(), p->effectiveRange().end(), p->profileId());
    };
    std::sort(sorted.begin(), sorted.end(),
              [&](const EffectivePropertyUseProfile* a, const EffectivePropertyUseProfile* b) {
                  return profileOrder(a) < profileOrder(b);
              });

    const ServicePeriod& period = request.servicePeriod();
    QSet<QString> seen;
    std::vector<const EffectivePropertyUseProfile*> considered;
    QList<QString> consideredIds;
    QList<QString> ignoredIds;
    for (const EffectivePropertyUseProfile* profile : sorted) {
        if (profile->propertyId() != request.propertyId()) {
            return std::unexpected(RentalUseFailure(RentalUseFailureCode::propertyMismatch,
                                                    operation, {profile->profileId()}));
        }
        if (seen.contains(profile->profileId())) {
            return std::unexpected(RentalUseFailure(RentalUseFailureCode::duplicateProfile,
                                                    operation, {profile->profileId()}));
        }
        seen.insert(profile->profileId());
        const InclusiveDateRange& range = profile->effectiveRange();
        if (range.start() <= period.end() && range.end() >= period.start()) {
            considered.push_back(profile);
            consideredIds.append(profile->profileId());
        } else {
            ignoredIds.append(profile->profileId());
        }
    }

    QList<LocalDate> gaps;
    QList<LocalDate> overlaps;
    QList<LocalDate> boundaries;
    const EffectivePropertyUseProfile* previous = nullptr;
    for (const LocalDate& date : period.range().dates()) {
        const EffectivePropertyUseProfile* single = nullptr;
        int covering = 0;
        for (const EffectivePropertyUseProfile* profile : considered) {
            if (profile->effectiveRange().contains(date)) {
                single = profile;
                ++covering;
            }
        }
        if (covering == 0) {
            gaps.append(date);
            previous = nullptr;
        } else if (covering > 1) {
            overlaps.append(date);
            previous = nullptr;
        } else {
            // A change right after a gap or an overlap is not a boundary.
            if (previous && previous->profileId() != single->profileId()) {
                boundaries.append(date);
            }
            previous = single;
        }
    }

    QList<PropertyUseReviewCode> codes;
    if (!gaps.isEmpty()) {
        codes.append(PropertyUseReviewCode::profileGap);
    }
    if (!overlaps.isEmpty()) {
        codes.append(PropertyUseReviewCode::profileOverlap);
    }
    if (!boundaries.isEmpty()) {
        codes.append(PropertyUseReviewCode::profileBoundary);
    }
    const bool resolved = codes.isEmpty() && considered.size() == 1;
    return PropertyUseResolution(PropertyUseResolutionFields{
        .request = request,
        .status = resolved ? PropertyUseResolutionStatus::resolved
                           : PropertyUseResolutionStatus::reviewRequired,
        .effectiveProfile = resolved ? std::optional(*considered.front()) : std::nullopt,
        .consideredProfileIds = std::move(consideredIds),
        .ignoredProfileIds = std::move(ignoredIds),
        .reviewCodes = std::move(codes),
        .gapDates = std::move(gaps),
        .overlapDates = std::move(overlaps),
        .boundaryDates = std::move(boundaries),
    });
}

}  // namespace corvel::engine
