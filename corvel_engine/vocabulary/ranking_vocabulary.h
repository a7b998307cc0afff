#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class RankingFailureCode {
    basisMismatch,
    calculationVersionMismatch,
    categoryMismatch,
    currencyMismatch,
    duplicateEntity,
    duplicateResult,
    invalidRequest,
    malformedStableId,
    metricMismatch,
    periodMismatch,
    scopeMismatch,
    sharedCostViolation,
    unitMismatch,
    unsupportedMetric,
};

inline base::EnumTextTable enumTextTable(RankingFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {RankingFailureCode::basisMismatch, "basis_mismatch", "basisMismatch"},
        {RankingFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {RankingFailureCode::categoryMismatch, "category_mismatch", "categoryMismatch"},
        {RankingFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {RankingFailureCode::duplicateEntity, "duplicate_entity", "duplicateEntity"},
        {RankingFailureCode::duplicateResult, "duplicate_result", "duplicateResult"},
        {RankingFailureCode::invalidRequest, "invalid_request", "invalidRequest"},
        {RankingFailureCode::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {RankingFailureCode::metricMismatch, "metric_mismatch", "metricMismatch"},
        {RankingFailureCode::periodMismatch, "period_mismatch", "periodMismatch"},
        {RankingFailureCode::scopeMismatch, "scope_mismatch", "scopeMismatch"},
        {RankingFailureCode::sharedCostViolation, "shared_cost_violation", "sharedCostViolation"},
        {RankingFailureCode::unitMismatch, "unit_mismatch", "unitMismatch"},
        {RankingFailureCode::unsupportedMetric, "unsupported_metric", "unsupportedMetric"},
    };
    return {"RankingFailureCode", texts};
}
enum class RankingEntityKind {
    property,
    propertyGroup,
};

inline base::EnumTextTable enumTextTable(RankingEntityKind) {
    static constexpr base::EnumTextEntry texts[]{
        {RankingEntityKind::property, "property"},
        {RankingEntityKind::propertyGroup, "property_group", "propertyGroup"},
    };
    return {"RankingEntityKind", texts};
}
enum class RankingDirection {
    ascending,
    descending,
};

inline base::EnumTextTable enumTextTable(RankingDirection) {
    static constexpr base::EnumTextEntry texts[]{
        {RankingDirection::ascending, "ascending"},
        {RankingDirection::descending, "descending"},
    };
    return {"RankingDirection", texts};
}
enum class RankingRowAvailability {
    archivedExcluded,
    available,
    missingResult,
    qualityFiltered,
    sourceUnavailable,
};

inline base::EnumTextTable enumTextTable(RankingRowAvailability) {
    static constexpr base::EnumTextEntry texts[]{
        {RankingRowAvailability::archivedExcluded, "archived_excluded", "archivedExcluded"},
        {RankingRowAvailability::available, "available"},
        {RankingRowAvailability::missingResult, "missing_result", "missingResult"},
        {RankingRowAvailability::qualityFiltered, "quality_filtered", "qualityFiltered"},
        {RankingRowAvailability::sourceUnavailable, "source_unavailable", "sourceUnavailable"},
    };
    return {"RankingRowAvailability", texts};
}
enum class RankingResultQuality {
    complete,
    partial,
    unavailable,
};

inline base::EnumTextTable enumTextTable(RankingResultQuality) {
    static constexpr base::EnumTextEntry texts[]{
        {RankingResultQuality::complete, "complete"},
        {RankingResultQuality::partial, "partial"},
        {RankingResultQuality::unavailable, "unavailable"},
    };
    return {"RankingResultQuality", texts};
}
enum class RankingNoticeCode {
    archivedEntityExcluded,
    competitionTie,
    groupDirectSharedCostsIncluded,
    groupOverlapNonadditive,
    higherLevelSharedCostsExcluded,
    propertySharedCostsExcluded,
    qualityFiltered,
    resultMissing,
    resultUnavailable,
};

inline base::EnumTextTable enumTextTable(RankingNoticeCode) {
    static constexpr base::EnumTextEntry texts[]{
        {RankingNoticeCode::archivedEntityExcluded, "archived_entity_excluded",
         "archivedEntityExcluded"},
        {RankingNoticeCode::competitionTie, "competition_tie", "competitionTie"},
        {RankingNoticeCode::groupDirectSharedCostsIncluded, "group_direct_shared_costs_included",
         "groupDirectSharedCostsIncluded"},
        {RankingNoticeCode::groupOverlapNonadditive, "group_overlap_nonadditive",
         "groupOverlapNonadditive"},
        {RankingNoticeCode::higherLevelSharedCostsExcluded, "higher_level_shared_costs_excluded",
         "higherLevelSharedCostsExcluded"},
        {RankingNoticeCode::propertySharedCostsExcluded, "property_shared_costs_excluded",
         "propertySharedCostsExcluded"},
        {RankingNoticeCode::qualityFiltered, "quality_filtered", "qualityFiltered"},
        {RankingNoticeCode::resultMissing, "result_missing", "resultMissing"},
        {RankingNoticeCode::resultUnavailable, "result_unavailable", "resultUnavailable"},
    };
    return {"RankingNoticeCode", texts};
}
}  // namespace corvel::engine
