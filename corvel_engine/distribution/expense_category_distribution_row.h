#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/results/financial_trace.h"
#include "corvel_engine/scalars/money.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

struct ExpenseCategoryDistributionRowFields {
    QString rowId;
    std::optional<QString> categoryId;
    QString label;
    int displayOrder;
    bool isOther;
    std::optional<Money> amount;
    QString qualityCode;
    QList<QString> sourceCategoryIds;
    QList<QString> sourceResultIds;
    QList<FinancialTrace> contributions;
    QList<FinancialTrace> exclusions;
};

// One row of the cost breakdown: a category, or the "Other" row that folds the
// smaller ones, with the traces of the metric results behind it.
class ExpenseCategoryDistributionRow {
public:
    // Makes the id lists canonical and the trace lists free of repeats (equal
    // JSON text) and sorted.
    explicit ExpenseCategoryDistributionRow(ExpenseCategoryDistributionRowFields fields);

    const QString& rowId() const { return f_.rowId; }
    const std::optional<QString>& categoryId() const { return f_.categoryId; }
    const QString& label() const { return f_.label; }
    int displayOrder() const { return f_.displayOrder; }
    bool isOther() const { return f_.isOther; }
    const std::optional<Money>& amount() const { return f_.amount; }
    const QString& qualityCode() const { return f_.qualityCode; }
    const QList<QString>& sourceCategoryIds() const { return f_.sourceCategoryIds; }
    const QList<QString>& sourceResultIds() const { return f_.sourceResultIds; }
    const QList<FinancialTrace>& contributions() const { return f_.contributions; }
    const QList<FinancialTrace>& exclusions() const { return f_.exclusions; }

    // {"row_id", "category_id", "label", "display_order", "is_other", "amount",
    //  "quality_code", "source_category_ids", "source_result_ids",
    //  "contributions", "exclusions"}
    base::JsonObject toJson() const;

private:
    ExpenseCategoryDistributionRowFields f_;
};

}  // namespace corvel::engine
