#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class ComparisonFailureCode {
    basisMismatch,
    calculationVersionMismatch,
    currencyMismatch,
    invalidPeriod,
    invalidRequest,
    malformedStableId,
    metricMismatch,
    overflow,
    periodMismatch,
    scopeMismatch,
    unitMismatch,
    unsupportedNormalization,
};

template <>
struct EnumTexts<ComparisonFailureCode> {
    static constexpr std::string_view typeName = "ComparisonFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonFailureCode>, 12> values{{
        {ComparisonFailureCode::basisMismatch, "basisMismatch", "basis_mismatch"},
        {ComparisonFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {ComparisonFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {ComparisonFailureCode::invalidPeriod, "invalidPeriod", "invalid_period"},
        {ComparisonFailureCode::invalidRequest, "invalidRequest", "invalid_request"},
        {ComparisonFailureCode::malformedStableId, "malformedStableId", "malformed_stable_id"},
        {ComparisonFailureCode::metricMismatch, "metricMismatch", "metric_mismatch"},
        {ComparisonFailureCode::overflow, "overflow", "overflow"},
        {ComparisonFailureCode::periodMismatch, "periodMismatch", "period_mismatch"},
        {ComparisonFailureCode::scopeMismatch, "scopeMismatch", "scope_mismatch"},
        {ComparisonFailureCode::unitMismatch, "unitMismatch", "unit_mismatch"},
        {ComparisonFailureCode::unsupportedNormalization, "unsupportedNormalization",
         "unsupported_normalization"},
    }};
};
enum class ComparisonNormalizationKind {
    none,
    perDay,
    perNight,
    perStay,
    perFullMonth,
};

template <>
struct EnumTexts<ComparisonNormalizationKind> {
    static constexpr std::string_view typeName = "ComparisonNormalizationKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonNormalizationKind>, 5> values{{
        {ComparisonNormalizationKind::none, "none", "none"},
        {ComparisonNormalizationKind::perDay, "perDay", "per_day"},
        {ComparisonNormalizationKind::perNight, "perNight", "per_night"},
        {ComparisonNormalizationKind::perStay, "perStay", "per_stay"},
        {ComparisonNormalizationKind::perFullMonth, "perFullMonth", "per_full_month"},
    }};
};
enum class NormalizationCoverage {
    complete,
};

template <>
struct EnumTexts<NormalizationCoverage> {
    static constexpr std::string_view typeName = "NormalizationCoverage";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NormalizationCoverage>, 1> values{{
        {NormalizationCoverage::complete, "complete", "complete"},
    }};
};
enum class ComparisonPeriodPairKind {
    calendarMonths,
    calendarYears,
    custom,
    explicitResolved,
    monthToDateMonths,
    priorEqualDateCount,
    samePriorYear,
    yearToDateYears,
};

template <>
struct EnumTexts<ComparisonPeriodPairKind> {
    static constexpr std::string_view typeName = "ComparisonPeriodPairKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonPeriodPairKind>, 8> values{{
        {ComparisonPeriodPairKind::calendarMonths, "calendarMonths", "calendar_months"},
        {ComparisonPeriodPairKind::calendarYears, "calendarYears", "calendar_years"},
        {ComparisonPeriodPairKind::custom, "custom", "custom"},
        {ComparisonPeriodPairKind::explicitResolved, "explicitResolved", "explicit_resolved"},
        {ComparisonPeriodPairKind::monthToDateMonths, "monthToDateMonths", "month_to_date_months"},
        {ComparisonPeriodPairKind::priorEqualDateCount, "priorEqualDateCount",
         "prior_equal_date_count"},
        {ComparisonPeriodPairKind::samePriorYear, "samePriorYear", "same_prior_year"},
        {ComparisonPeriodPairKind::yearToDateYears, "yearToDateYears", "year_to_date_years"},
    }};
};
enum class ComparisonInputPolicy {
    allowNumericWarnings,
};

template <>
struct EnumTexts<ComparisonInputPolicy> {
    static constexpr std::string_view typeName = "ComparisonInputPolicy";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonInputPolicy>, 1> values{{
        {ComparisonInputPolicy::allowNumericWarnings, "allowNumericWarnings",
         "allow_numeric_warnings"},
    }};
};
enum class ComparisonQuality {
    complete,
    unavailable,
    warning,
};

template <>
struct EnumTexts<ComparisonQuality> {
    static constexpr std::string_view typeName = "ComparisonQuality";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonQuality>, 3> values{{
        {ComparisonQuality::complete, "complete", "complete"},
        {ComparisonQuality::unavailable, "unavailable", "unavailable"},
        {ComparisonQuality::warning, "warning", "warning"},
    }};
};
enum class ComparisonWarningCode {
    partialPeriod,
    unequalPeriods,
    zeroBaseline,
    negativeBaseline,
    signTransition,
    inputUnavailable,
    inputQualityWarning,
    inputQualityExcluded,
    normalizationUnavailable,
    nonComparableRawTotals,
    nonAdditiveScope,
};

template <>
struct EnumTexts<ComparisonWarningCode> {
    static constexpr std::string_view typeName = "ComparisonWarningCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonWarningCode>, 11> values{{
        {ComparisonWarningCode::partialPeriod, "partialPeriod", "partial_period"},
        {ComparisonWarningCode::unequalPeriods, "unequalPeriods", "unequal_periods"},
        {ComparisonWarningCode::zeroBaseline, "zeroBaseline", "zero_baseline"},
        {ComparisonWarningCode::negativeBaseline, "negativeBaseline", "negative_baseline"},
        {ComparisonWarningCode::signTransition, "signTransition", "sign_transition"},
        {ComparisonWarningCode::inputUnavailable, "inputUnavailable", "input_unavailable"},
        {ComparisonWarningCode::inputQualityWarning, "inputQualityWarning",
         "input_quality_warning"},
        {ComparisonWarningCode::inputQualityExcluded, "inputQualityExcluded",
         "input_quality_excluded"},
        {ComparisonWarningCode::normalizationUnavailable, "normalizationUnavailable",
         "normalization_unavailable"},
        {ComparisonWarningCode::nonComparableRawTotals, "nonComparableRawTotals",
         "noncomparable_raw_totals"},
        {ComparisonWarningCode::nonAdditiveScope, "nonAdditiveScope", "nonadditive_scope"},
    }};
};
enum class FinancialApiFailureCode {
    calculationRejected,
    duplicateRequest,
    invalidRequest,
    resultSetRejected,
};

template <>
struct EnumTexts<FinancialApiFailureCode> {
    static constexpr std::string_view typeName = "FinancialApiFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinancialApiFailureCode>, 4> values{{
        {FinancialApiFailureCode::calculationRejected, "calculationRejected",
         "calculation_rejected"},
        {FinancialApiFailureCode::duplicateRequest, "duplicateRequest", "duplicate_request"},
        {FinancialApiFailureCode::invalidRequest, "invalidRequest", "invalid_request"},
        {FinancialApiFailureCode::resultSetRejected, "resultSetRejected", "result_set_rejected"},
    }};
};
}  // namespace corvel::engine
