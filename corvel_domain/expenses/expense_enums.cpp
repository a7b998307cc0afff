#include "corvel_domain/expenses/expense_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

namespace {

constexpr EnumTexts<ExpenseTargetKind, 4> expenseTargetKindNames{{
    {ExpenseTargetKind::property, "property"},
    {ExpenseTargetKind::selectedProperties, "selectedProperties"},
    {ExpenseTargetKind::propertyGroup, "propertyGroup"},
    {ExpenseTargetKind::portfolio, "portfolio"},
}};

constexpr EnumTexts<ExpenseSourceKind, 3> expenseSourceKindNames{{
    {ExpenseSourceKind::manual, "manual"},
    {ExpenseSourceKind::import, "import"},
    {ExpenseSourceKind::document, "document"},
}};

constexpr EnumTexts<ExpenseReviewState, 3> expenseReviewStateNames{{
    {ExpenseReviewState::pending, "pending"},
    {ExpenseReviewState::confirmed, "confirmed"},
    {ExpenseReviewState::rejected, "rejected"},
}};

constexpr EnumTexts<ExpenseTreatmentKind, 6> expenseTreatmentKindNames{{
    {ExpenseTreatmentKind::unreviewed, "unreviewed"},
    {ExpenseTreatmentKind::operating, "operating"},
    {ExpenseTreatmentKind::financingPrincipal, "financingPrincipal"},
    {ExpenseTreatmentKind::financingInterest, "financingInterest"},
    {ExpenseTreatmentKind::capitalReview, "capitalReview"},
    {ExpenseTreatmentKind::personalSharedUseReview, "personalSharedUseReview"},
}};

constexpr EnumTexts<ReceiptExpectation, 3> receiptExpectationNames{{
    {ReceiptExpectation::optional, "optional"},
    {ReceiptExpectation::expected, "expected"},
    {ReceiptExpectation::notExpected, "notExpected"},
}};

constexpr EnumTexts<ExpenseAllocationState, 4> expenseAllocationStateNames{{
    {ExpenseAllocationState::notRequired, "notRequired"},
    {ExpenseAllocationState::retainedShared, "retainedShared"},
    {ExpenseAllocationState::required, "required"},
    {ExpenseAllocationState::committed, "committed"},
}};

constexpr EnumTexts<ExpenseStayLinkState, 2> expenseStayLinkStateNames{{
    {ExpenseStayLinkState::linked, "linked"},
    {ExpenseStayLinkState::unlinked, "unlinked"},
}};

}  // namespace

QString enumName(ExpenseTargetKind value) {
    return enumText(expenseTargetKindNames, value);
}

QString diagnosticText(ExpenseTargetKind value) {
    return QStringLiteral("ExpenseTargetKind.") + enumName(value);
}

std::optional<ExpenseTargetKind> expenseTargetKindFromName(QStringView name) {
    return enumFromText(expenseTargetKindNames, name);
}

QString enumName(ExpenseSourceKind value) {
    return enumText(expenseSourceKindNames, value);
}

QString diagnosticText(ExpenseSourceKind value) {
    return QStringLiteral("ExpenseSourceKind.") + enumName(value);
}

std::optional<ExpenseSourceKind> expenseSourceKindFromName(QStringView name) {
    return enumFromText(expenseSourceKindNames, name);
}

QString enumName(ExpenseReviewState value) {
    return enumText(expenseReviewStateNames, value);
}

QString diagnosticText(ExpenseReviewState value) {
    return QStringLiteral("ExpenseReviewState.") + enumName(value);
}

std::optional<ExpenseReviewState> expenseReviewStateFromName(QStringView name) {
    return enumFromText(expenseReviewStateNames, name);
}

QString enumName(ExpenseTreatmentKind value) {
    return enumText(expenseTreatmentKindNames, value);
}

QString diagnosticText(ExpenseTreatmentKind value) {
    return QStringLiteral("ExpenseTreatmentKind.") + enumName(value);
}

std::optional<ExpenseTreatmentKind> expenseTreatmentKindFromName(QStringView name) {
    return enumFromText(expenseTreatmentKindNames, name);
}

QString enumName(ReceiptExpectation value) {
    return enumText(receiptExpectationNames, value);
}

QString diagnosticText(ReceiptExpectation value) {
    return QStringLiteral("ReceiptExpectation.") + enumName(value);
}

std::optional<ReceiptExpectation> receiptExpectationFromName(QStringView name) {
    return enumFromText(receiptExpectationNames, name);
}

QString enumName(ExpenseAllocationState value) {
    return enumText(expenseAllocationStateNames, value);
}

QString diagnosticText(ExpenseAllocationState value) {
    return QStringLiteral("ExpenseAllocationState.") + enumName(value);
}

std::optional<ExpenseAllocationState> expenseAllocationStateFromName(QStringView name) {
    return enumFromText(expenseAllocationStateNames, name);
}

QString enumName(ExpenseStayLinkState value) {
    return enumText(expenseStayLinkStateNames, value);
}

QString diagnosticText(ExpenseStayLinkState value) {
    return QStringLiteral("ExpenseStayLinkState.") + enumName(value);
}

std::optional<ExpenseStayLinkState> expenseStayLinkStateFromName(QStringView name) {
    return enumFromText(expenseStayLinkStateNames, name);
}

}  // namespace corvel::domain
