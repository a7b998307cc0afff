#pragma once

#include "corvel_base/text/enum_text.h"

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

inline base::EnumTextTable enumTextTable(ComparisonFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonFailureCode::basisMismatch, "basis_mismatch", "basisMismatch"},
        {ComparisonFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {ComparisonFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {ComparisonFailureCode::invalidPeriod, "invalid_period", "invalidPeriod"},
        {ComparisonFailureCode::invalidRequest, "invalid_request", "invalidRequest"},
        {ComparisonFailureCode::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {ComparisonFailureCode::metricMismatch, "metric_mismatch", "metricMismatch"},
        {ComparisonFailureCode::overflow, "overflow"},
        {ComparisonFailureCode::periodMismatch, "period_mismatch", "periodMismatch"},
        {ComparisonFailureCode::scopeMismatch, "scope_mismatch", "scopeMismatch"},
        {ComparisonFailureCode::unitMismatch, "unit_mismatch", "unitMismatch"},
        {ComparisonFailureCode::unsupportedNormalization, "unsupported_normalization",
         "unsupportedNormalization"},
    };
    return {"ComparisonFailureCode", texts};
}
enum class ComparisonNormalizationKind {
    none,
    perDay,
    perNight,
    perStay,
    perFullMonth,
};

inline base::EnumTextTable enumTextTable(ComparisonNormalizationKind) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonNormalizationKind::none, "none"},
        {ComparisonNormalizationKind::perDay, "per_day", "perDay"},
        {ComparisonNormalizationKind::perNight, "per_night", "perNight"},
        {ComparisonNormalizationKind::perStay, "per_stay", "perStay"},
        {ComparisonNormalizationKind::perFullMonth, "per_full_month", "perFullMonth"},
    };
    return {"ComparisonNormalizationKind", texts};
}
enum class NormalizationCoverage {
    complete,
};

inline base::EnumTextTable enumTextTable(NormalizationCoverage) {
    static constexpr base::EnumTextEntry texts[]{
        {NormalizationCoverage::complete, "complete"},
    };
    return {"NormalizationCoverage", texts};
}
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

inline base::EnumTextTable enumTextTable(ComparisonPeriodPairKind) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonPeriodPairKind::calendarMonths, "calendar_months", "calendarMonths"},
        {ComparisonPeriodPairKind::calendarYears, "calendar_years", "calendarYears"},
        {ComparisonPeriodPairKind::custom, "custom"},
        {ComparisonPeriodPairKind::explicitResolved, "explicit_resolved", "explicitResolved"},
        {ComparisonPeriodPairKind::monthToDateMonths, "month_to_date_months", "monthToDateMonths"},
        {ComparisonPeriodPairKind::priorEqualDateCount, "prior_equal_date_count",
         "priorEqualDateCount"},
        {ComparisonPeriodPairKind::samePriorYear, "same_prior_year", "samePriorYear"},
        {ComparisonPeriodPairKind::yearToDateYears, "year_to_date_years", "yearToDateYears"},
    };
    return {"ComparisonPeriodPairKind", texts};
}
enum class ComparisonInputPolicy {
    allowNumericWarnings,
};

inline base::EnumTextTable enumTextTable(ComparisonInputPolicy) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonInputPolicy::allowNumericWarnings, "allow_numeric_warnings",
         "allowNumericWarnings"},
    };
    return {"ComparisonInputPolicy", texts};
}
enum class ComparisonQuality {
    complete,
    unavailable,
    warning,
};

inline base::EnumTextTable enumTextTable(ComparisonQuality) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonQuality::complete, "complete"},
        {ComparisonQuality::unavailable, "unavailable"},
        {ComparisonQuality::warning, "warning"},
    };
    return {"ComparisonQuality", texts};
}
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

inline base::EnumTextTable enumTextTable(ComparisonWarningCode) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonWarningCode::partialPeriod, "partial_period", "partialPeriod"},
        {ComparisonWarningCode::unequalPeriods, "unequal_periods", "unequalPeriods"},
        {ComparisonWarningCode::zeroBaseline, "zero_baseline", "zeroBaseline"},
        {ComparisonWarningCode::negativeBaseline, "negative_baseline", "negativeBaseline"},
        {ComparisonWarningCode::signTransition, "sign_transition", "signTransition"},
        {ComparisonWarningCode::inputUnavailable, "input_unavailable", "inputUnavailable"},
        {ComparisonWarningCode::inputQualityWarning, "input_quality_warning",
         "inputQualityWarning"},
        {ComparisonWarningCode::inputQualityExcluded, "input_quality_excluded",
         "inputQualityExcluded"},
        {ComparisonWarningCode::normalizationUnavailable, "normalization_unavailable",
         "normalizationUnavailable"},
        {ComparisonWarningCode::nonComparableRawTotals, "noncomparable_raw_totals",
         "nonComparableRawTotals"},
        {ComparisonWarningCode::nonAdditiveScope, "nonadditive_scope", "nonAdditiveScope"},
    };
    return {"ComparisonWarningCode", texts};
}
enum class FinancialApiFailureCode {
    calculationRejected,
    duplicateRequest,
    invalidRequest,
    resultSetRejected,
};

inline base::EnumTextTable enumTextTable(FinancialApiFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {FinancialApiFailureCode::calculationRejected, "calculation_rejected",
         "calculationRejected"},
        {FinancialApiFailureCode::duplicateRequest, "duplicate_request", "duplicateRequest"},
        {FinancialApiFailureCode::invalidRequest, "invalid_request", "invalidRequest"},
        {FinancialApiFailureCode::resultSetRejected, "result_set_rejected", "resultSetRejected"},
    };
    return {"FinancialApiFailureCode", texts};
}
}  // namespace corvel::engine
