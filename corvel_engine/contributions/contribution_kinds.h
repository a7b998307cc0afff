#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// How a contribution counts in the recorded cash movement. It has no wire text:
// JSON shows the value name.
enum class CoreCashMovementPolicy {
    treatmentDefault,
    outflow,
};

template <>
struct EnumTexts<CoreCashMovementPolicy> {
    static constexpr std::string_view typeName = "CoreCashMovementPolicy";
    static constexpr bool hasWireText = false;
    static constexpr std::array<EnumValueText<CoreCashMovementPolicy>, 2> values{{
        {CoreCashMovementPolicy::treatmentDefault, "treatmentDefault", ""},
        {CoreCashMovementPolicy::outflow, "outflow", ""},
    }};
};

// The state of a rental-use (stage B) calculation.
enum class StageBCalculationState {
    complete,
    incomplete,
    reviewRequired,
};

template <>
struct EnumTexts<StageBCalculationState> {
    static constexpr std::string_view typeName = "StageBCalculationState";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<StageBCalculationState>, 3> values{{
        {StageBCalculationState::complete, "complete", "complete"},
        {StageBCalculationState::incomplete, "incomplete", "incomplete"},
        {StageBCalculationState::reviewRequired, "reviewRequired", "review_required"},
    }};
};

// Where the amount a rental-use result splits comes from.
enum class StageBSourceLayer {
    directPropertyOriginal,
    stageAAllocationShare,
};

template <>
struct EnumTexts<StageBSourceLayer> {
    static constexpr std::string_view typeName = "StageBSourceLayer";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<StageBSourceLayer>, 2> values{{
        {StageBSourceLayer::directPropertyOriginal, "directPropertyOriginal",
         "direct_property_original"},
        {StageBSourceLayer::stageAAllocationShare, "stageAAllocationShare",
         "stage_a_allocation_share"},
    }};
};

}  // namespace corvel::engine
