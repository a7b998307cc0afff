#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

// How a contribution counts in the recorded cash movement. It has no wire text:
// JSON shows the value name.
enum class CoreCashMovementPolicy {
    treatmentDefault,
    outflow,
};

inline base::EnumTextTable enumTextTable(CoreCashMovementPolicy) {
    static constexpr base::EnumTextEntry texts[]{
        {CoreCashMovementPolicy::treatmentDefault, "treatmentDefault"},
        {CoreCashMovementPolicy::outflow, "outflow"},
    };
    return {"CoreCashMovementPolicy", texts};
}

// The state of a rental-use (stage B) calculation.
enum class StageBCalculationState {
    complete,
    incomplete,
    reviewRequired,
};

inline base::EnumTextTable enumTextTable(StageBCalculationState) {
    static constexpr base::EnumTextEntry texts[]{
        {StageBCalculationState::complete, "complete"},
        {StageBCalculationState::incomplete, "incomplete"},
        {StageBCalculationState::reviewRequired, "review_required", "reviewRequired"},
    };
    return {"StageBCalculationState", texts};
}

// Where the amount a rental-use result splits comes from.
enum class StageBSourceLayer {
    directPropertyOriginal,
    stageAAllocationShare,
};

inline base::EnumTextTable enumTextTable(StageBSourceLayer) {
    static constexpr base::EnumTextEntry texts[]{
        {StageBSourceLayer::directPropertyOriginal, "direct_property_original",
         "directPropertyOriginal"},
        {StageBSourceLayer::stageAAllocationShare, "stage_a_allocation_share",
         "stageAAllocationShare"},
    };
    return {"StageBSourceLayer", texts};
}

}  // namespace corvel::engine
