#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class NightlyAllocationFailureCode {
    calculationVersionMismatch,
    currencyMismatch,
    dateOutsideStay,
    duplicateLine,
    invalidProvenance,
    malformedStableId,
    overflow,
    reconciliationMismatch,
};

inline base::EnumTextTable enumTextTable(NightlyAllocationFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {NightlyAllocationFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {NightlyAllocationFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {NightlyAllocationFailureCode::dateOutsideStay, "date_outside_stay", "dateOutsideStay"},
        {NightlyAllocationFailureCode::duplicateLine, "duplicate_line", "duplicateLine"},
        {NightlyAllocationFailureCode::invalidProvenance, "invalid_provenance",
         "invalidProvenance"},
        {NightlyAllocationFailureCode::malformedStableId, "malformed_stable_id",
         "malformedStableId"},
        {NightlyAllocationFailureCode::overflow, "overflow"},
        {NightlyAllocationFailureCode::reconciliationMismatch, "reconciliation_mismatch",
         "reconciliationMismatch"},
    };
    return {"NightlyAllocationFailureCode", texts};
}
enum class NightlyAllocationCoverage {
    exact,
    userConfirmedExact,
    derived,
    mixed,
    incomplete,
};

inline base::EnumTextTable enumTextTable(NightlyAllocationCoverage) {
    static constexpr base::EnumTextEntry texts[]{
        {NightlyAllocationCoverage::exact, "exact"},
        {NightlyAllocationCoverage::userConfirmedExact, "user_confirmed_exact",
         "userConfirmedExact"},
        {NightlyAllocationCoverage::derived, "derived"},
        {NightlyAllocationCoverage::mixed, "mixed"},
        {NightlyAllocationCoverage::incomplete, "incomplete"},
    };
    return {"NightlyAllocationCoverage", texts};
}
enum class RateAnalyticsFailureCode {
    calculationVersionMismatch,
    currencyMismatch,
    duplicateConflict,
    invalidRequest,
    malformedStableId,
    overflow,
    overlappingEffectiveConfiguration,
    unsupportedMetric,
};

inline base::EnumTextTable enumTextTable(RateAnalyticsFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {RateAnalyticsFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {RateAnalyticsFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {RateAnalyticsFailureCode::duplicateConflict, "duplicate_conflict", "duplicateConflict"},
        {RateAnalyticsFailureCode::invalidRequest, "invalid_request", "invalidRequest"},
        {RateAnalyticsFailureCode::malformedStableId, "malformed_stable_id", "malformedStableId"},
        {RateAnalyticsFailureCode::overflow, "overflow"},
        {RateAnalyticsFailureCode::overlappingEffectiveConfiguration,
         "overlapping_effective_configuration", "overlappingEffectiveConfiguration"},
        {RateAnalyticsFailureCode::unsupportedMetric, "unsupported_metric", "unsupportedMetric"},
    };
    return {"RateAnalyticsFailureCode", texts};
}
enum class RateDimension {
    calendarMonth,
    calendarYear,
    comparisonPeriod,
    dateTag,
    isoWeekday,
    nightlyProvenance,
    portfolio,
    property,
    propertyGroup,
    weekendClass,
};

inline base::EnumTextTable enumTextTable(RateDimension) {
    static constexpr base::EnumTextEntry texts[]{
        {RateDimension::calendarMonth, "calendar_month", "calendarMonth"},
        {RateDimension::calendarYear, "calendar_year", "calendarYear"},
        {RateDimension::comparisonPeriod, "comparison_period", "comparisonPeriod"},
        {RateDimension::dateTag, "date_tag", "dateTag"},
        {RateDimension::isoWeekday, "iso_weekday", "isoWeekday"},
        {RateDimension::nightlyProvenance, "nightly_provenance", "nightlyProvenance"},
        {RateDimension::portfolio, "portfolio"},
        {RateDimension::property, "property"},
        {RateDimension::propertyGroup, "property_group", "propertyGroup"},
        {RateDimension::weekendClass, "weekend_class", "weekendClass"},
    };
    return {"RateDimension", texts};
}
enum class WeekendClass {
    weekday,
    weekend,
};

inline base::EnumTextTable enumTextTable(WeekendClass) {
    static constexpr base::EnumTextEntry texts[]{
        {WeekendClass::weekday, "weekday"},
        {WeekendClass::weekend, "weekend"},
    };
    return {"WeekendClass", texts};
}
enum class RateAnalyticsQuality {
    complete,
    incomplete,
    mixed,
    notApplicable,
};

inline base::EnumTextTable enumTextTable(RateAnalyticsQuality) {
    static constexpr base::EnumTextEntry texts[]{
        {RateAnalyticsQuality::complete, "complete"},
        {RateAnalyticsQuality::incomplete, "incomplete"},
        {RateAnalyticsQuality::mixed, "mixed"},
        {RateAnalyticsQuality::notApplicable, "not_applicable", "notApplicable"},
    };
    return {"RateAnalyticsQuality", texts};
}
enum class RateAllocationExclusionCode {
    archivedProperty,
    incompleteNightlyAllocation,
    outOfScope,
    outsidePeriod,
};

inline base::EnumTextTable enumTextTable(RateAllocationExclusionCode) {
    static constexpr base::EnumTextEntry texts[]{
        {RateAllocationExclusionCode::archivedProperty, "archived_property", "archivedProperty"},
        {RateAllocationExclusionCode::incompleteNightlyAllocation, "incomplete_nightly_allocation",
         "incompleteNightlyAllocation"},
        {RateAllocationExclusionCode::outOfScope, "out_of_scope", "outOfScope"},
        {RateAllocationExclusionCode::outsidePeriod, "outside_period", "outsidePeriod"},
    };
    return {"RateAllocationExclusionCode", texts};
}
// The first two codes compare the realized rate with a prior period; no caller
// supplies a prior rate result, so they are never raised.
enum class PricingSignalCode {
    realizedRateAbovePrior,
    realizedRateBelowPrior,
    weekendAboveWeekday,
    weekendBelowWeekday,
    taggedPeriodAboveLocalTarget,
    taggedPeriodBelowLocalTarget,
    exactCoverageInsufficient,
    nightlyDataIncomplete,
};

inline base::EnumTextTable enumTextTable(PricingSignalCode) {
    static constexpr base::EnumTextEntry texts[]{
        {PricingSignalCode::realizedRateAbovePrior, "realized_rate_above_prior",
         "realizedRateAbovePrior"},
        {PricingSignalCode::realizedRateBelowPrior, "realized_rate_below_prior",
         "realizedRateBelowPrior"},
        {PricingSignalCode::weekendAboveWeekday, "weekend_above_weekday", "weekendAboveWeekday"},
        {PricingSignalCode::weekendBelowWeekday, "weekend_below_weekday", "weekendBelowWeekday"},
        {PricingSignalCode::taggedPeriodAboveLocalTarget, "tagged_period_above_local_target",
         "taggedPeriodAboveLocalTarget"},
        {PricingSignalCode::taggedPeriodBelowLocalTarget, "tagged_period_below_local_target",
         "taggedPeriodBelowLocalTarget"},
        {PricingSignalCode::exactCoverageInsufficient, "exact_coverage_insufficient",
         "exactCoverageInsufficient"},
        {PricingSignalCode::nightlyDataIncomplete, "nightly_data_incomplete",
         "nightlyDataIncomplete"},
    };
    return {"PricingSignalCode", texts};
}
}  // namespace corvel::engine
