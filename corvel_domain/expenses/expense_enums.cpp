#include "corvel_domain/expenses/expense_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry expenseTargetKindNames[]{
    {ExpenseTargetKind::property, "property"},
    {ExpenseTargetKind::selectedProperties, "selectedProperties"},
    {ExpenseTargetKind::propertyGroup, "propertyGroup"},
    {ExpenseTargetKind::portfolio, "portfolio"},
};

constexpr base::EnumTextEntry expenseSourceKindNames[]{
    {ExpenseSourceKind::manual, "manual"},
    {ExpenseSourceKind::import, "import"},
    {ExpenseSourceKind::document, "document"},
};

constexpr base::EnumTextEntry expenseReviewStateNames[]{
    {ExpenseReviewState::pending, "pending"},
    {ExpenseReviewState::confirmed, "confirmed"},
    {ExpenseReviewState::rejected, "rejected"},
};

constexpr base::EnumTextEntry expenseTreatmentKindNames[]{
    {ExpenseTreatmentKind::unreviewed, "unreviewed"},
    {ExpenseTreatmentKind::operating, "operating"},
    {ExpenseTreatmentKind::financingPrincipal, "financingPrincipal"},
    {ExpenseTreatmentKind::financingInterest, "financingInterest"},
    {ExpenseTreatmentKind::capitalReview, "capitalReview"},
    {ExpenseTreatmentKind::personalSharedUseReview, "personalSharedUseReview"},
};

constexpr base::EnumTextEntry receiptExpectationNames[]{
    {ReceiptExpectation::optional, "optional"},
    {ReceiptExpectation::expected, "expected"},
    {ReceiptExpectation::notExpected, "notExpected"},
};

constexpr base::EnumTextEntry expenseAllocationStateNames[]{
    {ExpenseAllocationState::notRequired, "notRequired"},
    {ExpenseAllocationState::retainedShared, "retainedShared"},
    {ExpenseAllocationState::required, "required"},
    {ExpenseAllocationState::committed, "committed"},
};

constexpr base::EnumTextEntry expenseStayLinkStateNames[]{
    {ExpenseStayLinkState::linked, "linked"},
    {ExpenseStayLinkState::unlinked, "unlinked"},
};

}  // namespace

base::EnumTextTable enumTextTable(ExpenseTargetKind) {
    return {"ExpenseTargetKind", expenseTargetKindNames};
}

base::EnumTextTable enumTextTable(ExpenseSourceKind) {
    return {"ExpenseSourceKind", expenseSourceKindNames};
}

base::EnumTextTable enumTextTable(ExpenseReviewState) {
    return {"ExpenseReviewState", expenseReviewStateNames};
}

base::EnumTextTable enumTextTable(ExpenseTreatmentKind) {
    return {"ExpenseTreatmentKind", expenseTreatmentKindNames};
}

base::EnumTextTable enumTextTable(ReceiptExpectation) {
    return {"ReceiptExpectation", receiptExpectationNames};
}

base::EnumTextTable enumTextTable(ExpenseAllocationState) {
    return {"ExpenseAllocationState", expenseAllocationStateNames};
}

base::EnumTextTable enumTextTable(ExpenseStayLinkState) {
    return {"ExpenseStayLinkState", expenseStayLinkStateNames};
}

std::optional<ExpenseTargetKind> expenseTargetKindFromName(QStringView name) {
    return base::parseEnumText<ExpenseTargetKind>(name);
}

std::optional<ExpenseSourceKind> expenseSourceKindFromName(QStringView name) {
    return base::parseEnumText<ExpenseSourceKind>(name);
}

std::optional<ExpenseReviewState> expenseReviewStateFromName(QStringView name) {
    return base::parseEnumText<ExpenseReviewState>(name);
}

std::optional<ExpenseTreatmentKind> expenseTreatmentKindFromName(QStringView name) {
    return base::parseEnumText<ExpenseTreatmentKind>(name);
}

std::optional<ReceiptExpectation> receiptExpectationFromName(QStringView name) {
    return base::parseEnumText<ReceiptExpectation>(name);
}

std::optional<ExpenseAllocationState> expenseAllocationStateFromName(QStringView name) {
    return base::parseEnumText<ExpenseAllocationState>(name);
}

std::optional<ExpenseStayLinkState> expenseStayLinkStateFromName(QStringView name) {
    return base::parseEnumText<ExpenseStayLinkState>(name);
}

}  // namespace corvel::domain
