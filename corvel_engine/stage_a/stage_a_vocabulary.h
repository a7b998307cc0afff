#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

// Kind of the target an expense is split over.
enum class StageATargetKind {
    directProperty,
    propertyGroup,
    selectedProperties,
    portfolio,
};

inline base::EnumTextTable enumTextTable(StageATargetKind) {
    static constexpr base::EnumTextEntry texts[]{
        {StageATargetKind::directProperty, "direct_property", "directProperty"},
        {StageATargetKind::propertyGroup, "property_group", "propertyGroup"},
        {StageATargetKind::selectedProperties, "selected_properties", "selectedProperties"},
        {StageATargetKind::portfolio, "portfolio"},
    };
    return {"StageATargetKind", texts};
}

// How the engine splits an expense. The stored allocation record has its own
// three-valued method of the same name in corvel::domain; the two are distinct.
enum class StageAAllocationMethod {
    directProperty,
    sharedGroup,
    sharedPortfolio,
    equalSplit,
    percentageSplit,
    fixedAmountSplit,
    buildingArea,
};

inline base::EnumTextTable enumTextTable(StageAAllocationMethod) {
    static constexpr base::EnumTextEntry texts[]{
        {StageAAllocationMethod::directProperty, "direct_property", "directProperty"},
        {StageAAllocationMethod::sharedGroup, "shared_group", "sharedGroup"},
        {StageAAllocationMethod::sharedPortfolio, "shared_portfolio", "sharedPortfolio"},
        {StageAAllocationMethod::equalSplit, "equal_split", "equalSplit"},
        {StageAAllocationMethod::percentageSplit, "percentage_split", "percentageSplit"},
        {StageAAllocationMethod::fixedAmountSplit, "fixed_amount_split", "fixedAmountSplit"},
        {StageAAllocationMethod::buildingArea, "building_area", "buildingArea"},
    };
    return {"StageAAllocationMethod", texts};
}

enum class StageAWarningCode {
    zeroOriginal,
    signedCreditOrRefund,
    remainderDistributed,
};

inline base::EnumTextTable enumTextTable(StageAWarningCode) {
    static constexpr base::EnumTextEntry texts[]{
        {StageAWarningCode::zeroOriginal, "stage_a.warning.zero_original", "zeroOriginal"},
        {StageAWarningCode::signedCreditOrRefund, "stage_a.warning.signed_credit_or_refund",
         "signedCreditOrRefund"},
        {StageAWarningCode::remainderDistributed, "stage_a.warning.remainder_distributed",
         "remainderDistributed"},
    };
    return {"StageAWarningCode", texts};
}

}  // namespace corvel::engine
