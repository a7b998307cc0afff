#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/comparison_vocabulary.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// Which way the subject period moved against the baseline.
enum class ComparisonDirection {
    increased,
    decreased,
    noChange,
    unavailable,
};

inline base::EnumTextTable enumTextTable(ComparisonDirection) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonDirection::increased, "increased"},
        {ComparisonDirection::decreased, "decreased"},
        {ComparisonDirection::noChange, "no_change", "noChange"},
        {ComparisonDirection::unavailable, "unavailable"},
    };
    return {"ComparisonDirection", texts};
}

// Whether a relative change can be stated, and if not, why.
enum class ComparisonChangeState {
    calculated,
    bothZero,
    zeroBaseline,
    signTransition,
    negativeBaseline,
    unavailable,
    normalizationUnavailable,
};

inline base::EnumTextTable enumTextTable(ComparisonChangeState) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonChangeState::calculated, "calculated"},
        {ComparisonChangeState::bothZero, "both_zero", "bothZero"},
        {ComparisonChangeState::zeroBaseline, "zero_baseline", "zeroBaseline"},
        {ComparisonChangeState::signTransition, "sign_transition", "signTransition"},
        {ComparisonChangeState::negativeBaseline, "negative_baseline", "negativeBaseline"},
        {ComparisonChangeState::unavailable, "unavailable"},
        {ComparisonChangeState::normalizationUnavailable, "normalization_unavailable",
         "normalizationUnavailable"},
    };
    return {"ComparisonChangeState", texts};
}

// Whether the two figures may be set against each other as they stand.
enum class ComparisonComparability {
    comparable,
    comparableWithWarnings,
    nonComparable,
    normalizedComparable,
    unavailable,
};

inline base::EnumTextTable enumTextTable(ComparisonComparability) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonComparability::comparable, "comparable"},
        {ComparisonComparability::comparableWithWarnings, "comparable_with_warnings",
         "comparableWithWarnings"},
        {ComparisonComparability::nonComparable, "noncomparable", "nonComparable"},
        {ComparisonComparability::normalizedComparable, "normalized_comparable",
         "normalizedComparable"},
        {ComparisonComparability::unavailable, "unavailable"},
    };
    return {"ComparisonComparability", texts};
}

// "finance.comparison.<code>.label" and ".help".
QString labelKey(ComparisonWarningCode code);
QString helpKey(ComparisonWarningCode code);
// {"code", "label_key", "help_key"}
base::JsonObject comparisonWarningJson(ComparisonWarningCode code);

}  // namespace corvel::engine
