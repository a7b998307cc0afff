#pragma once

#include "corvel_domain/core/enum_names.h"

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

inline constexpr EnumTexts<MortgageCostCategory, 4> mortgageCostCategoryNames{{
    {MortgageCostCategory::interest, "interest"},
    {MortgageCostCategory::propertyTax, "propertyTax"},
    {MortgageCostCategory::propertyInsurance, "propertyInsurance"},
    {MortgageCostCategory::mortgageInsurance, "mortgageInsurance"},
}};
inline constexpr EnumTexts<MortgageAmountEvidence, 5> mortgageAmountEvidenceNames{{
    {MortgageAmountEvidence::appliedPayment, "appliedPayment"},
    {MortgageAmountEvidence::amountDue, "amountDue"},
    {MortgageAmountEvidence::yearToDate, "yearToDate"},
    {MortgageAmountEvidence::estimate, "estimate"},
    {MortgageAmountEvidence::reportedCost, "reportedCost"},
}};
inline constexpr EnumTexts<MortgageEstimateBasisKind, 2> mortgageEstimateBasisKindNames{{
    {MortgageEstimateBasisKind::documentProjection, "documentProjection"},
    {MortgageEstimateBasisKind::priorConfirmedAnnual, "priorConfirmedAnnual"},
}};
inline constexpr EnumTexts<MortgagePaymentFunding, 3> mortgagePaymentFundingNames{{
    {MortgagePaymentFunding::direct, "direct"},
    {MortgagePaymentFunding::escrow, "escrow"},
    {MortgagePaymentFunding::unknown, "unknown"},
}};
inline constexpr EnumTexts<MortgageRentalUseMethod, 6> mortgageRentalUseMethodNames{{
    {MortgageRentalUseMethod::noReduction, "noReduction"},
    {MortgageRentalUseMethod::area, "area"},
    {MortgageRentalUseMethod::rentedNights, "rentedNights"},
    {MortgageRentalUseMethod::areaTimesNights, "areaTimesNights"},
    {MortgageRentalUseMethod::custom, "custom"},
    {MortgageRentalUseMethod::professional, "professional"},
}};
inline constexpr EnumTexts<MortgageRecordKind, 2> mortgageRecordKindNames{{
    {MortgageRecordKind::monthlyStatement, "monthlyStatement"},
    {MortgageRecordKind::annualDocument, "annualDocument"},
}};
inline constexpr EnumTexts<MortgageAnnualEntryOrigin, 4> mortgageAnnualEntryOriginNames{{
    {MortgageAnnualEntryOrigin::document, "document"},
    {MortgageAnnualEntryOrigin::manualPremium, "manualPremium"},
    {MortgageAnnualEntryOrigin::manualCosts, "manualCosts"},
    {MortgageAnnualEntryOrigin::documentWithoutIssueDate, "documentWithoutIssueDate"},
}};
inline constexpr EnumTexts<MortgageTargetKind, 2> mortgageTargetKindNames{{
    {MortgageTargetKind::property, "property"},
    {MortgageTargetKind::building, "building"},
}};
inline constexpr EnumTexts<MortgageRecordState, 3> mortgageRecordStateNames{{
    {MortgageRecordState::active, "active"},
    {MortgageRecordState::archived, "archived"},
    {MortgageRecordState::deleted, "deleted"},
}};
inline constexpr EnumTexts<MortgageObligationKind, 4> mortgageObligationKindNames{{
    {MortgageObligationKind::loan, "loan"},
    {MortgageObligationKind::propertyTax, "propertyTax"},
    {MortgageObligationKind::propertyInsurance, "propertyInsurance"},
    {MortgageObligationKind::mortgageInsurance, "mortgageInsurance"},
}};

// Evidence that proves a yearly cost: an applied payment or a reported cost.
constexpr bool supportsYearlyCost(MortgageAmountEvidence evidence) {
    return evidence == MortgageAmountEvidence::appliedPayment ||
           evidence == MortgageAmountEvidence::reportedCost;
}

// Each cost category belongs to the obligation kind at its own position.
constexpr MortgageObligationKind obligationKindOf(MortgageCostCategory category) {
    return static_cast<MortgageObligationKind>(static_cast<int>(category));
}

// "Enumeration.value", the text form of a value.
template <typename E, std::size_t N>
QString enumValueText(const char* enumeration, const EnumTexts<E, N>& names, E value) {
    return QString::fromLatin1(enumeration) + u'.' + enumText(names, value);
}

}  // namespace corvel::domain
