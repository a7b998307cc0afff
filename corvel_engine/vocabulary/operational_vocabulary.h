#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class OperationalMetricFailureCode {
    currencyMismatch,
    duplicateConflict,
    invalidInput,
    invalidResult,
    malformedStableId,
    overflow,
    unsupportedMetric,
};

template <>
struct EnumTexts<OperationalMetricFailureCode> {
    static constexpr std::string_view typeName = "OperationalMetricFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<OperationalMetricFailureCode>, 7> values{{
        {OperationalMetricFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {OperationalMetricFailureCode::duplicateConflict, "duplicateConflict",
         "duplicate_conflict"},
        {OperationalMetricFailureCode::invalidInput, "invalidInput", "invalid_input"},
        {OperationalMetricFailureCode::invalidResult, "invalidResult", "invalid_result"},
        {OperationalMetricFailureCode::malformedStableId, "malformedStableId",
         "malformed_stable_id"},
        {OperationalMetricFailureCode::overflow, "overflow", "overflow"},
        {OperationalMetricFailureCode::unsupportedMetric, "unsupportedMetric",
         "unsupported_metric"},
    }};
};
// Review state of a stay, nightly line or allocation issue. No caller produces
// `duplicate`; traces that meet it give an excluded-duplicate reason.
enum class OperationalRecordState {
    accepted,
    unreviewed,
    duplicate,
    rolledBack,
};

template <>
struct EnumTexts<OperationalRecordState> {
    static constexpr std::string_view typeName = "OperationalRecordState";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<OperationalRecordState>, 4> values{{
        {OperationalRecordState::accepted, "accepted", "accepted"},
        {OperationalRecordState::unreviewed, "unreviewed", "unreviewed"},
        {OperationalRecordState::duplicate, "duplicate", "duplicate"},
        {OperationalRecordState::rolledBack, "rolledBack", "rolled_back"},
    }};
};
enum class NightlyAccommodationProvenance {
    exact,
    userConfirmedExact,
    derived,
};

template <>
struct EnumTexts<NightlyAccommodationProvenance> {
    static constexpr std::string_view typeName = "NightlyAccommodationProvenance";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NightlyAccommodationProvenance>, 3> values{{
        {NightlyAccommodationProvenance::exact, "exact", "exact"},
        {NightlyAccommodationProvenance::userConfirmedExact, "userConfirmedExact",
         "user_confirmed_exact"},
        {NightlyAccommodationProvenance::derived, "derived", "derived"},
    }};
};
enum class NightlyAccommodationCoverage {
    derived,
    exact,
    incomplete,
    mixed,
    unknown,
    userConfirmedExact,
};

template <>
struct EnumTexts<NightlyAccommodationCoverage> {
    static constexpr std::string_view typeName = "NightlyAccommodationCoverage";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<NightlyAccommodationCoverage>, 6> values{{
        {NightlyAccommodationCoverage::derived, "derived", "derived"},
        {NightlyAccommodationCoverage::exact, "exact", "exact"},
        {NightlyAccommodationCoverage::incomplete, "incomplete", "incomplete"},
        {NightlyAccommodationCoverage::mixed, "mixed", "mixed"},
        {NightlyAccommodationCoverage::unknown, "unknown", "unknown"},
        {NightlyAccommodationCoverage::userConfirmedExact, "userConfirmedExact",
         "user_confirmed_exact"},
    }};
};
enum class MonthlyExtremumKind {
    best,
    weakest,
};

template <>
struct EnumTexts<MonthlyExtremumKind> {
    static constexpr std::string_view typeName = "MonthlyExtremumKind";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<MonthlyExtremumKind>, 2> values{{
        {MonthlyExtremumKind::best, "best", "best"},
        {MonthlyExtremumKind::weakest, "weakest", "weakest"},
    }};
};
}  // namespace corvel::engine
