#pragma once

#include "corvel_engine/contracts/coded_failure.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Always stored and compared by wire text, never by position.
enum class StageAFailureCode {
    malformedStableId,
    invalidTargetSnapshot,
    duplicateTarget,
    partialTargets,
    invalidMethodTarget,
    unexpectedMethodInput,
    calculationVersionMismatch,
    currencyMismatch,
    percentageOutOfRange,
    percentageTotalMismatch,
    fixedSignMismatch,
    fixedTotalMismatch,
    apportionmentRejected,
    reconciliationMismatch,
    buildingAreaInvalid,
    buildingCoverageInvalid,
    buildingOverlappingPortions,
    buildingLayoutReviewRequired,
    buildingPeriodReviewRequired,
    stalePreview,
    invalidCommitState,
};

inline base::EnumTextTable enumTextTable(StageAFailureCode) {
    using C = StageAFailureCode;
    static constexpr base::EnumTextEntry texts[]{
        {C::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {C::invalidTargetSnapshot, "invalid_target_snapshot", "invalidTargetSnapshot"},
        {C::duplicateTarget, "duplicate_target", "duplicateTarget"},
        {C::partialTargets, "partial_targets", "partialTargets"},
        {C::invalidMethodTarget, "invalid_method_target", "invalidMethodTarget"},
        {C::unexpectedMethodInput, "unexpected_method_input", "unexpectedMethodInput"},
        {C::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {C::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {C::percentageOutOfRange, "percentage_out_of_range", "percentageOutOfRange"},
        {C::percentageTotalMismatch, "percentage_total_mismatch", "percentageTotalMismatch"},
        {C::fixedSignMismatch, "fixed_sign_mismatch", "fixedSignMismatch"},
        {C::fixedTotalMismatch, "fixed_total_mismatch", "fixedTotalMismatch"},
        {C::apportionmentRejected, "apportionment_rejected", "apportionmentRejected"},
        {C::reconciliationMismatch, "reconciliation_mismatch", "reconciliationMismatch"},
        {C::buildingAreaInvalid, "building_area_invalid", "buildingAreaInvalid"},
        {C::buildingCoverageInvalid, "building_coverage_invalid", "buildingCoverageInvalid"},
        {C::buildingOverlappingPortions, "building_overlapping_portions",
         "buildingOverlappingPortions"},
        {C::buildingLayoutReviewRequired, "building_layout_review_required",
         "buildingLayoutReviewRequired"},
        {C::buildingPeriodReviewRequired, "building_period_review_required",
         "buildingPeriodReviewRequired"},
        {C::stalePreview, "stale_preview", "stalePreview"},
        {C::invalidCommitState, "invalid_commit_state", "invalidCommitState"},
    };
    return {"StageAFailureCode", texts};
}

// Why a Stage A operation refused: the code, the refusing operation and the ids
// safe to show (a property id or an engine failure code; usually none).
class StageAFailure : public CodedFailure<StageAFailureCode> {
public:
    using CodedFailure::CodedFailure;

    // "StageAFailure(code: <wire text>, operation: <operation>)"
    QString toString() const { return describe("StageAFailure"); }
};

// StageASuccess (the value) or StageARejected (the failure). No Stage A
// operation throws for bad input.
template <class T>
using StageAResult = std::expected<T, StageAFailure>;

inline std::unexpected<StageAFailure> stageARejected(StageAFailureCode code, const char* operation,
                                                     QList<QString> safeIds = {}) {
    return std::unexpected(StageAFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
