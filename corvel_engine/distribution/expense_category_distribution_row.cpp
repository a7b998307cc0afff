#include "corvel_engine/distribution/expense_category_distribution_row.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/results/financial_metric_result.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

QList<QString> canonical(QList<QString> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QList<FinancialTrace> deduplicated(const QList<FinancialTrace>& traces) {
    QSet<QByteArray> seen;
    QList<FinancialTrace> kept;
    for (const FinancialTrace& trace : traces) {
        QByteArray text;
        trace.appendCompactJson(text);
        if (!seen.contains(text)) {
            seen.insert(std::move(text));
            kept.append(trace);
        }
    }
    sortTraces(kept);
    return kept;
}

base::JsonArray traceList(const QList<FinancialTrace>& traces) {
    base::JsonArray list;
    list.reserve(traces.size());
    for (const FinancialTrace& trace : traces) {
        list.append(base::JsonValue(trace.toJson()));
    }
    return list;
}

}  // namespace

ExpenseCategoryDistributionRow::ExpenseCategoryDistributionRow(
    ExpenseCategoryDistributionRowFields fields)
    : f_(std::move(fields)) {
    f_.sourceCategoryIds = canonical(std::move(f_.sourceCategoryIds));
    f_.sourceResultIds = canonical(std::move(f_.sourceResultIds));
    f_.contributions = deduplicated(f_.contributions);
    f_.exclusions = deduplicated(f_.exclusions);
}

base::JsonObject ExpenseCategoryDistributionRow::toJson() const {
    return base::JsonObject{
        {"row_id", f_.rowId},
        {"category_id", f_.categoryId ? base::JsonValue(*f_.categoryId) : base::JsonValue()},
        {"label", f_.label},
        {"display_order", f_.displayOrder},
        {"is_other", f_.isOther},
        {"amount", f_.amount ? base::JsonValue(f_.amount->toJson()) : base::JsonValue()},
        {"quality_code", f_.qualityCode},
        {"source_category_ids", jsonTextList(f_.sourceCategoryIds)},
        {"source_result_ids", jsonTextList(f_.sourceResultIds)},
        {"contributions", traceList(f_.contributions)},
        {"exclusions", traceList(f_.exclusions)}};
}

}  // namespace corvel::engine
