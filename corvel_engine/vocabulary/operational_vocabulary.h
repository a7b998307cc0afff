#pragma once

#include "corvel_base/text/enum_text.h"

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

inline base::EnumTextTable enumTextTable(OperationalMetricFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {OperationalMetricFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {OperationalMetricFailureCode::duplicateConflict, "duplicate_conflict",
         "duplicateConflict"},
        {OperationalMetricFailureCode::invalidInput, "invalid_input", "invalidInput"},
        {OperationalMetricFailureCode::invalidResult, "invalid_result", "invalidResult"},
        {OperationalMetricFailureCode::malformedStableId, "malformed_stable_id",
         "malformedStableId"},
        {OperationalMetricFailureCode::overflow, "overflow"},
        {OperationalMetricFailureCode::unsupportedMetric, "unsupported_metric",
         "unsupportedMetric"},
    };
    return {"OperationalMetricFailureCode", texts};
}
// Review state of a stay, nightly line or allocation issue. No caller produces
// `duplicate`; traces that meet it give an excluded-duplicate reason.
enum class OperationalRecordState {
    accepted,
    unreviewed,
    duplicate,
    rolledBack,
};

inline base::EnumTextTable enumTextTable(OperationalRecordState) {
    static constexpr base::EnumTextEntry texts[]{
        {OperationalRecordState::accepted, "accepted"},
        {OperationalRecordState::unreviewed, "unreviewed"},
        {OperationalRecordState::duplicate, "duplicate"},
        {OperationalRecordState::rolledBack, "rolled_back", "rolledBack"},
    };
    return {"OperationalRecordState", texts};
}
enum class NightlyAccommodationProvenance {
    exact,
    userConfirmedExact,
    derived,
};

inline base::EnumTextTable enumTextTable(NightlyAccommodationProvenance) {
    static constexpr base::EnumTextEntry texts[]{
        {NightlyAccommodationProvenance::exact, "exact"},
        {NightlyAccommodationProvenance::userConfirmedExact, "user_confirmed_exact",
         "userConfirmedExact"},
        {NightlyAccommodationProvenance::derived, "derived"},
    };
    return {"NightlyAccommodationProvenance", texts};
}
enum class NightlyAccommodationCoverage {
    derived,
    exact,
    incomplete,
    mixed,
    unknown,
    userConfirmedExact,
};

inline base::EnumTextTable enumTextTable(NightlyAccommodationCoverage) {
    static constexpr base::EnumTextEntry texts[]{
        {NightlyAccommodationCoverage::derived, "derived"},
        {NightlyAccommodationCoverage::exact, "exact"},
        {NightlyAccommodationCoverage::incomplete, "incomplete"},
        {NightlyAccommodationCoverage::mixed, "mixed"},
        {NightlyAccommodationCoverage::unknown, "unknown"},
        {NightlyAccommodationCoverage::userConfirmedExact, "user_confirmed_exact",
         "userConfirmedExact"},
    };
    return {"NightlyAccommodationCoverage", texts};
}
enum class MonthlyExtremumKind {
    best,
    weakest,
};

inline base::EnumTextTable enumTextTable(MonthlyExtremumKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MonthlyExtremumKind::best, "best"},
        {MonthlyExtremumKind::weakest, "weakest"},
    };
    return {"MonthlyExtremumKind", texts};
}
}  // namespace corvel::engine
