#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_engine/contributions/contribution_kinds.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

enum class StageBFailureCode {
    calculationVersionMismatch,
    conflictingNightInputs,
    malformedStableId,
    methodNotConfirmed,
    periodMismatch,
    propertyMismatch,
    unexpectedMethodInput,
};

inline base::EnumTextTable enumTextTable(StageBFailureCode) {
    using C = StageBFailureCode;
    static constexpr base::EnumTextEntry texts[]{
        {C::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {C::conflictingNightInputs, "conflicting_night_inputs", "conflictingNightInputs"},
        {C::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {C::methodNotConfirmed, "method_not_confirmed", "methodNotConfirmed"},
        {C::periodMismatch, "period_mismatch", "periodMismatch"},
        {C::propertyMismatch, "property_mismatch", "propertyMismatch"},
        {C::unexpectedMethodInput, "unexpected_method_input", "unexpectedMethodInput"},
    };
    return {"StageBFailureCode", texts};
}

// Why a Stage B input or calculation refused. The safe ids are always empty today.
class StageBFailure {
public:
    explicit StageBFailure(StageBFailureCode code, QList<QString> safeIds = {})
        : code_(code), safeIds_(std::move(safeIds)) {}

    StageBFailureCode code() const { return code_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "safe_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const StageBFailure&, const StageBFailure&) = default;

private:
    StageBFailureCode code_;
    QList<QString> safeIds_;
};

// StageBSuccess (the value) or StageBRejected (the failure); nothing throws.
template <class T>
using StageBResult = std::expected<T, StageBFailure>;

inline std::unexpected<StageBFailure> stageBRejected(StageBFailureCode code) {
    return std::unexpected(StageBFailure(code));
}

// How the rental-use share is computed. The order is part of the contract: stored
// methods correspond position by position.
enum class StageBMethod {
    noReduction100Percent,
    areaRatio,
    rentedNightRatio,
    areaTimesNight,
    customPercentage,
    professionalPercentage,
};

inline base::EnumTextTable enumTextTable(StageBMethod) {
    using M = StageBMethod;
    static constexpr base::EnumTextEntry texts[]{
        {M::noReduction100Percent, "no_reduction_100_percent", "noReduction100Percent"},
        {M::areaRatio, "area_ratio", "areaRatio"},
        {M::rentedNightRatio, "rented_night_ratio", "rentedNightRatio"},
        {M::areaTimesNight, "area_times_night", "areaTimesNight"},
        {M::customPercentage, "custom_percentage", "customPercentage"},
        {M::professionalPercentage, "professional_percentage", "professionalPercentage"},
    };
    return {"StageBMethod", texts};
}

enum class StageBPercentageKind {
    custom,
    professional,
};

inline base::EnumTextTable enumTextTable(StageBPercentageKind) {
    static constexpr base::EnumTextEntry texts[]{
        {StageBPercentageKind::custom, "custom"},
        {StageBPercentageKind::professional, "professional"},
    };
    return {"StageBPercentageKind", texts};
}

// What a calculation lacked or needs looked at; the text is the code.
enum class StageBReviewCode {
    missingServicePeriod,
    missingPropertyProfile,
    propertyProfileReview,
    missingNightInput,
    insufficientNightData,
    missingConfirmedPercentage,
};

inline base::EnumTextTable enumTextTable(StageBReviewCode) {
    using R = StageBReviewCode;
    static constexpr base::EnumTextEntry texts[]{
        {R::missingServicePeriod, "missing_service_period", "missingServicePeriod"},
        {R::missingPropertyProfile, "missing_property_profile", "missingPropertyProfile"},
        {R::propertyProfileReview, "property_profile_review", "propertyProfileReview"},
        {R::missingNightInput, "missing_night_input", "missingNightInput"},
        {R::insufficientNightData, "insufficient_night_data", "insufficientNightData"},
        {R::missingConfirmedPercentage, "missing_confirmed_percentage",
         "missingConfirmedPercentage"},
    };
    return {"StageBReviewCode", texts};
}

// "rental_use.stage_b.review.<code>", except "rental_use.stage_b.review.property_profile"
// for `propertyProfileReview`.
QString messageKey(StageBReviewCode code);

}  // namespace corvel::engine
