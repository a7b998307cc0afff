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

template <>
struct EnumTexts<ComparisonDirection> {
    static constexpr std::string_view typeName = "ComparisonDirection";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonDirection>, 4> values{{
        {ComparisonDirection::increased, "increased", "increased"},
        {ComparisonDirection::decreased, "decreased", "decreased"},
        {ComparisonDirection::noChange, "noChange", "no_change"},
        {ComparisonDirection::unavailable, "unavailable", "unavailable"},
    }};
};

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

template <>
struct EnumTexts<ComparisonChangeState> {
    static constexpr std::string_view typeName = "ComparisonChangeState";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonChangeState>, 7> values{{
        {ComparisonChangeState::calculated, "calculated", "calculated"},
        {ComparisonChangeState::bothZero, "bothZero", "both_zero"},
        {ComparisonChangeState::zeroBaseline, "zeroBaseline", "zero_baseline"},
        {ComparisonChangeState::signTransition, "signTransition", "sign_transition"},
        {ComparisonChangeState::negativeBaseline, "negativeBaseline", "negative_baseline"},
        {ComparisonChangeState::unavailable, "unavailable", "unavailable"},
        {ComparisonChangeState::normalizationUnavailable, "normalizationUnavailable",
         "normalization_unavailable"},
    }};
};

// Whether the two figures may be set against each other as they stand.
enum class ComparisonComparability {
    comparable,
    comparableWithWarnings,
    nonComparable,
    normalizedComparable,
    unavailable,
};

template <>
struct EnumTexts<ComparisonComparability> {
    static constexpr std::string_view typeName = "ComparisonComparability";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonComparability>, 5> values{{
        {ComparisonComparability::comparable, "comparable", "comparable"},
        {ComparisonComparability::comparableWithWarnings, "comparableWithWarnings",
         "comparable_with_warnings"},
        {ComparisonComparability::nonComparable, "nonComparable", "noncomparable"},
        {ComparisonComparability::normalizedComparable, "normalizedComparable",
         "normalized_comparable"},
        {ComparisonComparability::unavailable, "unavailable", "unavailable"},
    }};
};

// "finance.comparison.<code>.label" and ".help".
QString labelKey(ComparisonWarningCode code);
QString helpKey(ComparisonWarningCode code);
// {"code", "label_key", "help_key"}
base::JsonObject comparisonWarningJson(ComparisonWarningCode code);

}  // namespace corvel::engine
