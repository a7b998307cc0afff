#pragma once

#include "corvel_base/text/enum_text.h"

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

std::optional<ExpenseTargetKind> expenseTargetKindFromName(QStringView name);
std::optional<ExpenseSourceKind> expenseSourceKindFromName(QStringView name);
std::optional<ExpenseReviewState> expenseReviewStateFromName(QStringView name);
std::optional<ExpenseTreatmentKind> expenseTreatmentKindFromName(QStringView name);
std::optional<ReceiptExpectation> receiptExpectationFromName(QStringView name);
std::optional<ExpenseAllocationState> expenseAllocationStateFromName(QStringView name);
std::optional<ExpenseStayLinkState> expenseStayLinkStateFromName(QStringView name);

base::EnumTextTable enumTextTable(ExpenseTargetKind);
base::EnumTextTable enumTextTable(ExpenseSourceKind);
base::EnumTextTable enumTextTable(ExpenseReviewState);
base::EnumTextTable enumTextTable(ExpenseTreatmentKind);
base::EnumTextTable enumTextTable(ReceiptExpectation);
base::EnumTextTable enumTextTable(ExpenseAllocationState);
base::EnumTextTable enumTextTable(ExpenseStayLinkState);

}  // namespace corvel::domain
