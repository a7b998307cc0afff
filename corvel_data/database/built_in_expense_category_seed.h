#pragma once

#include "corvel_domain/expenses/expense_category.h"
#include "corvel_domain/expenses/expense_enums.h"

#include <QList>
#include <QString>

namespace corvel::data {

// A built-in expense category as every workspace receives it. The seeding stores the key, name,
// order, receipt expectation and allowed treatments; the evidence hint and the treatment code
// travel with the constant only.
struct BuiltInExpenseCategorySeed {
    domain::BuiltInExpenseCategory category;
    domain::ReceiptExpectation receiptExpectation;
    QString evidenceHint;
    QString treatmentCode;
    QList<domain::ExpenseTreatmentKind> allowedTreatments;

    QString key() const { return domain::builtInExpenseCategoryKey(category); }
    QString displayName() const { return domain::builtInExpenseCategoryDisplayName(category); }
    int displayOrder() const { return domain::builtInExpenseCategoryDisplayOrder(category); }
    // JSON array of the allowed kinds' names, sorted ascending: ["operating"].
    QString allowedTreatmentsJson() const;
};

// The 27 seeds in seeding order.
const QList<BuiltInExpenseCategorySeed>& builtInExpenseCategorySeeds();

}  // namespace corvel::data
