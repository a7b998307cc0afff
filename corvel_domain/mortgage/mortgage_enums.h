#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

enum class MortgageCostCategory { interest, propertyTax, propertyInsurance, mortgageInsurance };
enum class MortgageAmountEvidence { appliedPayment, amountDue, yearToDate, estimate, reportedCost };
enum class MortgageEstimateBasisKind { documentProjection, priorConfirmedAnnual };
enum class MortgagePaymentFunding { direct, escrow, unknown };
enum class MortgageRentalUseMethod {
    noReduction,
    area,
    rentedNights,
    areaTimesNights,
    custom,
    professional,
};
enum class MortgageRecordKind { monthlyStatement, annualDocument };
enum class MortgageAnnualEntryOrigin {
    document,
    manualPremium,
    manualCosts,
    documentWithoutIssueDate
};
enum class MortgageTargetKind { property, building };
enum class MortgageRecordState { active, archived, deleted };
enum class MortgageObligationKind { loan, propertyTax, propertyInsurance, mortgageInsurance };

inline base::EnumTextTable enumTextTable(MortgageCostCategory) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageCostCategory::interest, "interest"},
        {MortgageCostCategory::propertyTax, "propertyTax"},
        {MortgageCostCategory::propertyInsurance, "propertyInsurance"},
        {MortgageCostCategory::mortgageInsurance, "mortgageInsurance"},
    };
    return {"MortgageCostCategory", texts};
}
inline base::EnumTextTable enumTextTable(MortgageAmountEvidence) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageAmountEvidence::appliedPayment, "appliedPayment"},
        {MortgageAmountEvidence::amountDue, "amountDue"},
        {MortgageAmountEvidence::yearToDate, "yearToDate"},
        {MortgageAmountEvidence::estimate, "estimate"},
        {MortgageAmountEvidence::reportedCost, "reportedCost"},
    };
    return {"MortgageAmountEvidence", texts};
}
inline base::EnumTextTable enumTextTable(MortgageEstimateBasisKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageEstimateBasisKind::documentProjection, "documentProjection"},
        {MortgageEstimateBasisKind::priorConfirmedAnnual, "priorConfirmedAnnual"},
    };
    return {"MortgageEstimateBasisKind", texts};
}
inline base::EnumTextTable enumTextTable(MortgagePaymentFunding) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgagePaymentFunding::direct, "direct"},
        {MortgagePaymentFunding::escrow, "escrow"},
        {MortgagePaymentFunding::unknown, "unknown"},
    };
    return {"MortgagePaymentFunding", texts};
}
inline base::EnumTextTable enumTextTable(MortgageRentalUseMethod) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageRentalUseMethod::noReduction, "noReduction"},
        {MortgageRentalUseMethod::area, "area"},
        {MortgageRentalUseMethod::rentedNights, "rentedNights"},
        {MortgageRentalUseMethod::areaTimesNights, "areaTimesNights"},
        {MortgageRentalUseMethod::custom, "custom"},
        {MortgageRentalUseMethod::professional, "professional"},
    };
    return {"MortgageRentalUseMethod", texts};
}
inline base::EnumTextTable enumTextTable(MortgageRecordKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageRecordKind::monthlyStatement, "monthlyStatement"},
        {MortgageRecordKind::annualDocument, "annualDocument"},
    };
    return {"MortgageRecordKind", texts};
}
inline base::EnumTextTable enumTextTable(MortgageAnnualEntryOrigin) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageAnnualEntryOrigin::document, "document"},
        {MortgageAnnualEntryOrigin::manualPremium, "manualPremium"},
        {MortgageAnnualEntryOrigin::manualCosts, "manualCosts"},
        {MortgageAnnualEntryOrigin::documentWithoutIssueDate, "documentWithoutIssueDate"},
    };
    return {"MortgageAnnualEntryOrigin", texts};
}
inline base::EnumTextTable enumTextTable(MortgageTargetKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageTargetKind::property, "property"},
        {MortgageTargetKind::building, "building"},
    };
    return {"MortgageTargetKind", texts};
}
inline base::EnumTextTable enumTextTable(MortgageRecordState) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageRecordState::active, "active"},
        {MortgageRecordState::archived, "archived"},
        {MortgageRecordState::deleted, "deleted"},
    };
    return {"MortgageRecordState", texts};
}
inline base::EnumTextTable enumTextTable(MortgageObligationKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageObligationKind::loan, "loan"},
        {MortgageObligationKind::propertyTax, "propertyTax"},
        {MortgageObligationKind::propertyInsurance, "propertyInsurance"},
        {MortgageObligationKind::mortgageInsurance, "mortgageInsurance"},
    };
    return {"MortgageObligationKind", texts};
}

// Evidence that proves a yearly cost: an applied payment or a reported cost.
constexpr bool supportsYearlyCost(MortgageAmountEvidence evidence) {
    return evidence == MortgageAmountEvidence::appliedPayment ||
           evidence == MortgageAmountEvidence::reportedCost;
}

// Each cost category belongs to the obligation kind at its own position.
constexpr MortgageObligationKind obligationKindOf(MortgageCostCategory category) {
    return static_cast<MortgageObligationKind>(static_cast<int>(category));
}

}  // namespace corvel::domain
