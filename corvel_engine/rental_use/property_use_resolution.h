#pragma once

#include "corvel_engine/rental_use/effective_property_use_profile.h"
#include "corvel_engine/rental_use/property_use_resolution_request.h"
#include "corvel_engine/scalars/exact_ratio.h"

#include <QList>

#include <memory>
#include <optional>

namespace corvel::engine {

enum class PropertyUseResolutionStatus {
    resolved,
    reviewRequired,
};

inline base::EnumTextTable enumTextTable(PropertyUseResolutionStatus) {
    static constexpr base::EnumTextEntry texts[]{
        {PropertyUseResolutionStatus::resolved, "resolved"},
        {PropertyUseResolutionStatus::reviewRequired, "review_required", "reviewRequired"},
    };
    return {"PropertyUseResolutionStatus", texts};
}

// Why the profiles of a period need a look; the text is the code.
enum class PropertyUseReviewCode {
    profileGap,
    profileOverlap,
    profileBoundary,
};

inline base::EnumTextTable enumTextTable(PropertyUseReviewCode) {
    static constexpr base::EnumTextEntry texts[]{
        {PropertyUseReviewCode::profileGap, "profile_gap", "profileGap"},
        {PropertyUseReviewCode::profileOverlap, "profile_overlap", "profileOverlap"},
        {PropertyUseReviewCode::profileBoundary, "profile_boundary", "profileBoundary"},
    };
    return {"PropertyUseReviewCode", texts};
}

// "rental_use.profile_review.gap", ".overlap", ".boundary"
QString messageKey(PropertyUseReviewCode code);

// Shown when the effective profile is a dwelling rented out as a whole.
inline QString dedicatedRentalWarningKey() {
    return QStringLiteral("rental_use.warning.dedicated_no_automatic_vacancy_reduction");
}

struct PropertyUseResolutionFields {
    PropertyUseResolutionRequest request;
    PropertyUseResolutionStatus status;
    std::optional<EffectivePropertyUseProfile> effectiveProfile;
    QList<QString> consideredProfileIds;
    QList<QString> ignoredProfileIds;
    QList<PropertyUseReviewCode> reviewCodes;
    QList<LocalDate> gapDates;
    QList<LocalDate> overlapDates;
    QList<LocalDate> boundaryDates;
};

// Whether exactly one use profile covers every day of a service period.
class PropertyUseResolution {
public:
    // Takes the fields as given: stored resolutions are rebuilt with it.
    explicit PropertyUseResolution(PropertyUseResolutionFields fields)
        : f_(std::make_shared<const PropertyUseResolutionFields>(std::move(fields))) {}

    const PropertyUseResolutionRequest& request() const { return f_->request; }
    PropertyUseResolutionStatus status() const { return f_->status; }
    const std::optional<EffectivePropertyUseProfile>& effectiveProfile() const {
        return f_->effectiveProfile;
    }
    const QList<QString>& consideredProfileIds() const { return f_->consideredProfileIds; }
    const QList<QString>& ignoredProfileIds() const { return f_->ignoredProfileIds; }
    const QList<PropertyUseReviewCode>& reviewCodes() const { return f_->reviewCodes; }
    const QList<LocalDate>& gapDates() const { return f_->gapDates; }
    const QList<LocalDate>& overlapDates() const { return f_->overlapDates; }
    const QList<LocalDate>& boundaryDates() const { return f_->boundaryDates; }

    // Rental over total area of the effective profile, reduced; none without one.
    std::optional<ExactRatio> areaRatio() const;

    // The "property-use-resolution-v1" document.
    base::JsonObject toJson() const;

private:
    std::shared_ptr<const PropertyUseResolutionFields> f_;
};

}  // namespace corvel::engine
