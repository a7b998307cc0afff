#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

enum class ExpenseTargetKind { property, selectedProperties, propertyGroup, portfolio };
enum class ExpenseSourceKind { manual, import, document };
enum class ExpenseReviewState { pending, confirmed, rejected };
enum class ExpenseTreatmentKind {
    unreviewed,
    operating,
    financingPrincipal,
    financingInterest,
    capitalReview,
    personalSharedUseReview
};
enum class ReceiptExpectation { optional, expected, notExpected };
enum class ExpenseAllocationState { notRequired, retainedShared, required, committed };
enum class ExpenseStayLinkState { linked, unlinked };

// Stored and wire forms use the value names; diagnostics use "Enumeration.value".
QString enumName(ExpenseTargetKind value);
QString enumName(ExpenseSourceKind value);
QString enumName(ExpenseReviewState value);
QString enumName(ExpenseTreatmentKind value);
QString enumName(ReceiptExpectation value);
QString enumName(ExpenseAllocationState value);
QString enumName(ExpenseStayLinkState value);

QString diagnosticText(ExpenseTargetKind value);
QString diagnosticText(ExpenseSourceKind value);
QString diagnosticText(ExpenseReviewState value);
QString diagnosticText(ExpenseTreatmentKind value);
QString diagnosticText(ReceiptExpectation value);
QString diagnosticText(ExpenseAllocationState value);
QString diagnosticText(ExpenseStayLinkState value);

std::optional<ExpenseTargetKind> expenseTargetKindFromName(QStringView name);
std::optional<ExpenseSourceKind> expenseSourceKindFromName(QStringView name);
std::optional<ExpenseReviewState> expenseReviewStateFromName(QStringView name);
std::optional<ExpenseTreatmentKind> expenseTreatmentKindFromName(QStringView name);
std::optional<ReceiptExpectation> receiptExpectationFromName(QStringView name);
std::optional<ExpenseAllocationState> expenseAllocationStateFromName(QStringView name);
std::optional<ExpenseStayLinkState> expenseStayLinkStateFromName(QStringView name);

}  // namespace corvel::domain
