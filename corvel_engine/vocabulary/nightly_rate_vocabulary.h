#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<NightlyAllocationFailureCode> {
    static constexpr std::string_view typeName = "NightlyAllocationFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NightlyAllocationFailureCode>, 8> values{{
        {NightlyAllocationFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {NightlyAllocationFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {NightlyAllocationFailureCode::dateOutsideStay, "dateOutsideStay", "date_outside_stay"},
        {NightlyAllocationFailureCode::duplicateLine, "duplicateLine", "duplicate_line"},
        {NightlyAllocationFailureCode::invalidProvenance, "invalidProvenance",
         "invalid_provenance"},
        {NightlyAllocationFailureCode::malformedStableId, "malformedStableId",
         "malformed_stable_id"},
        {NightlyAllocationFailureCode::overflow, "overflow", "overflow"},
        {NightlyAllocationFailureCode::reconciliationMismatch, "reconciliationMismatch",
         "reconciliation_mismatch"},
    }};
};
enum class NightlyAllocationCoverage {
    exact,
    userConfirmedExact,
    derived,
    mixed,
    incomplete,
};

template <>
struct EnumTexts<NightlyAllocationCoverage> {
    static constexpr std::string_view typeName = "NightlyAllocationCoverage";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NightlyAllocationCoverage>, 5> values{{
        {NightlyAllocationCoverage::exact, "exact", "exact"},
        {NightlyAllocationCoverage::userConfirmedExact, "userConfirmedExact",
         "user_confirmed_exact"},
        {NightlyAllocationCoverage::derived, "derived", "derived"},
        {NightlyAllocationCoverage::mixed, "mixed", "mixed"},
        {NightlyAllocationCoverage::incomplete, "incomplete", "incomplete"},
    }};
};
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

template <>
struct EnumTexts<RateAnalyticsFailureCode> {
    static constexpr std::string_view typeName = "RateAnalyticsFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RateAnalyticsFailureCode>, 8> values{{
        {RateAnalyticsFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {RateAnalyticsFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {RateAnalyticsFailureCode::duplicateConflict, "duplicateConflict", "duplicate_conflict"},
        {RateAnalyticsFailureCode::invalidRequest, "invalidRequest", "invalid_request"},
        {RateAnalyticsFailureCode::malformedStableId, "malformedStableId", "malformed_stable_id"},
        {RateAnalyticsFailureCode::overflow, "overflow", "overflow"},
        {RateAnalyticsFailureCode::overlappingEffectiveConfiguration,
         "overlappingEffectiveConfiguration", "overlapping_effective_configuration"},
        {RateAnalyticsFailureCode::unsupportedMetric, "unsupportedMetric", "unsupported_metric"},
    }};
};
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

template <>
struct EnumTexts<RateDimension> {
    static constexpr std::string_view typeName = "RateDimension";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RateDimension>, 10> values{{
        {RateDimension::calendarMonth, "calendarMonth", "calendar_month"},
        {RateDimension::calendarYear, "calendarYear", "calendar_year"},
        {RateDimension::comparisonPeriod, "comparisonPeriod", "comparison_period"},
        {RateDimension::dateTag, "dateTag", "date_tag"},
        {RateDimension::isoWeekday, "isoWeekday", "iso_weekday"},
        {RateDimension::nightlyProvenance, "nightlyProvenance", "nightly_provenance"},
        {RateDimension::portfolio, "portfolio", "portfolio"},
        {RateDimension::property, "property", "property"},
        {RateDimension::propertyGroup, "propertyGroup", "property_group"},
        {RateDimension::weekendClass, "weekendClass", "weekend_class"},
    }};
};
enum class WeekendClass {
    weekday,
    weekend,
};

template <>
struct EnumTexts<WeekendClass> {
    static constexpr std::string_view typeName = "WeekendClass";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<WeekendClass>, 2> values{{
        {WeekendClass::weekday, "weekday", "weekday"},
        {WeekendClass::weekend, "weekend", "weekend"},
    }};
};
enum class RateAnalyticsQuality {
    complete,
    incomplete,
    mixed,
    notApplicable,
};

template <>
struct EnumTexts<RateAnalyticsQuality> {
    static constexpr std::string_view typeName = "RateAnalyticsQuality";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RateAnalyticsQuality>, 4> values{{
        {RateAnalyticsQuality::complete, "complete", "complete"},
        {RateAnalyticsQuality::incomplete, "incomplete", "incomplete"},
        {RateAnalyticsQuality::mixed, "mixed", "mixed"},
        {RateAnalyticsQuality::notApplicable, "notApplicable", "not_applicable"},
    }};
};
enum class RateAllocationExclusionCode {
    archivedProperty,
    incompleteNightlyAllocation,
    outOfScope,
    outsidePeriod,
};

template <>
struct EnumTexts<RateAllocationExclusionCode> {
    static constexpr std::string_view typeName = "RateAllocationExclusionCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<RateAllocationExclusionCode>, 4> values{{
        {RateAllocationExclusionCode::archivedProperty, "archivedProperty", "archived_property"},
        {RateAllocationExclusionCode::incompleteNightlyAllocation, "incompleteNightlyAllocation",
         "incomplete_nightly_allocation"},
        {RateAllocationExclusionCode::outOfScope, "outOfScope", "out_of_scope"},
        {RateAllocationExclusionCode::outsidePeriod, "outsidePeriod", "outside_period"},
    }};
};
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

template <>
struct EnumTexts<PricingSignalCode> {
    static constexpr std::string_view typeName = "PricingSignalCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<PricingSignalCode>, 8> values{{
        {PricingSignalCode::realizedRateAbovePrior, "realizedRateAbovePrior",
         "realized_rate_above_prior"},
        {PricingSignalCode::realizedRateBelowPrior, "realizedRateBelowPrior",
         "realized_rate_below_prior"},
        {PricingSignalCode::weekendAboveWeekday, "weekendAboveWeekday", "weekend_above_weekday"},
        {PricingSignalCode::weekendBelowWeekday, "weekendBelowWeekday", "weekend_below_weekday"},
        {PricingSignalCode::taggedPeriodAboveLocalTarget, "taggedPeriodAboveLocalTarget",
         "tagged_period_above_local_target"},
        {PricingSignalCode::taggedPeriodBelowLocalTarget, "taggedPeriodBelowLocalTarget",
         "tagged_period_below_local_target"},
        {PricingSignalCode::exactCoverageInsufficient, "exactCoverageInsufficient",
         "exact_coverage_insufficient"},
        {PricingSignalCode::nightlyDataIncomplete, "nightlyDataIncomplete",
         "nightly_data_incomplete"},
    }};
};
}  // namespace corvel::engine
