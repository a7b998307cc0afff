#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<RankingFailureCode> {
    static constexpr std::string_view typeName = "RankingFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RankingFailureCode>, 14> values{{
        {RankingFailureCode::basisMismatch, "basisMismatch", "basis_mismatch"},
        {RankingFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {RankingFailureCode::categoryMismatch, "categoryMismatch", "category_mismatch"},
        {RankingFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {RankingFailureCode::duplicateEntity, "duplicateEntity", "duplicate_entity"},
        {RankingFailureCode::duplicateResult, "duplicateResult", "duplicate_result"},
        {RankingFailureCode::invalidRequest, "invalidRequest", "invalid_request"},
        {RankingFailureCode::malformedStableId, "malformedStableId", "malformed_stable_id"},
        {RankingFailureCode::metricMismatch, "metricMismatch", "metric_mismatch"},
        {RankingFailureCode::periodMismatch, "periodMismatch", "period_mismatch"},
        {RankingFailureCode::scopeMismatch, "scopeMismatch", "scope_mismatch"},
        {RankingFailureCode::sharedCostViolation, "sharedCostViolation", "shared_cost_violation"},
        {RankingFailureCode::unitMismatch, "unitMismatch", "unit_mismatch"},
        {RankingFailureCode::unsupportedMetric, "unsupportedMetric", "unsupported_metric"},
    }};
};
enum class RankingEntityKind {
    property,
    propertyGroup,
};

template <>
struct EnumTexts<RankingEntityKind> {
    static constexpr std::string_view typeName = "RankingEntityKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RankingEntityKind>, 2> values{{
        {RankingEntityKind::property, "property", "property"},
        {RankingEntityKind::propertyGroup, "propertyGroup", "property_group"},
    }};
};
enum class RankingDirection {
    ascending,
    descending,
};

template <>
struct EnumTexts<RankingDirection> {
    static constexpr std::string_view typeName = "RankingDirection";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RankingDirection>, 2> values{{
        {RankingDirection::ascending, "ascending", "ascending"},
        {RankingDirection::descending, "descending", "descending"},
    }};
};
enum class RankingRowAvailability {
    archivedExcluded,
    available,
    missingResult,
    qualityFiltered,
    sourceUnavailable,
};

template <>
struct EnumTexts<RankingRowAvailability> {
    static constexpr std::string_view typeName = "RankingRowAvailability";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RankingRowAvailability>, 5> values{{
        {RankingRowAvailability::archivedExcluded, "archivedExcluded", "archived_excluded"},
        {RankingRowAvailability::available, "available", "available"},
        {RankingRowAvailability::missingResult, "missingResult", "missing_result"},
        {RankingRowAvailability::qualityFiltered, "qualityFiltered", "quality_filtered"},
        {RankingRowAvailability::sourceUnavailable, "sourceUnavailable", "source_unavailable"},
    }};
};
enum class RankingResultQuality {
    complete,
    partial,
    unavailable,
};

template <>
struct EnumTexts<RankingResultQuality> {
    static constexpr std::string_view typeName = "RankingResultQuality";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RankingResultQuality>, 3> values{{
        {RankingResultQuality::complete, "complete", "complete"},
        {RankingResultQuality::partial, "partial", "partial"},
        {RankingResultQuality::unavailable, "unavailable", "unavailable"},
    }};
};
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

template <>
struct EnumTexts<RankingNoticeCode> {
    static constexpr std::string_view typeName = "RankingNoticeCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RankingNoticeCode>, 9> values{{
        {RankingNoticeCode::archivedEntityExcluded, "archivedEntityExcluded",
         "archived_entity_excluded"},
        {RankingNoticeCode::competitionTie, "competitionTie", "competition_tie"},
        {RankingNoticeCode::groupDirectSharedCostsIncluded, "groupDirectSharedCostsIncluded",
         "group_direct_shared_costs_included"},
        {RankingNoticeCode::groupOverlapNonadditive, "groupOverlapNonadditive",
         "group_overlap_nonadditive"},
        {RankingNoticeCode::higherLevelSharedCostsExcluded, "higherLevelSharedCostsExcluded",
         "higher_level_shared_costs_excluded"},
        {RankingNoticeCode::propertySharedCostsExcluded, "propertySharedCostsExcluded",
         "property_shared_costs_excluded"},
        {RankingNoticeCode::qualityFiltered, "qualityFiltered", "quality_filtered"},
        {RankingNoticeCode::resultMissing, "resultMissing", "result_missing"},
        {RankingNoticeCode::resultUnavailable, "resultUnavailable", "result_unavailable"},
    }};
};
}  // namespace corvel::engine
