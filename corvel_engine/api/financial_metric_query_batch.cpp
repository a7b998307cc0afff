#include "corvel_engine/api/financial_metric_query_batch.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <algorithm>

namespace corvel::engine {

namespace {

// Sorts by item id and checks the batch; the error when it fails.
template <typename Item>
std::optional<FinancialApiFailure> sortAndCheck(QList<Item>& items, const QString& batchId,
                                                const char* operation) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.itemId() < b.itemId(); });
    if (!isStableFinanceId(batchId) || items.isEmpty()) {
        return FinancialApiFailure(FinancialApiFailureCode::invalidRequest,
                                   QString::fromLatin1(operation));
    }
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (items[i - 1].itemId() == items[i].itemId()) {
            return FinancialApiFailure(FinancialApiFailureCode::duplicateRequest,
                                       QString::fromLatin1(operation), std::nullopt,
                                       {items[i].itemId()});
        }
    }
    return std::nullopt;
}

}  // namespace

FinancialApiOutcome<FinancialMetricQueryBatch> FinancialMetricQueryBatch::create(
    const QList<FinancialMetricQueryItem>& items, const QString& batchId) {
    QList<FinancialMetricQueryItem> sorted = items;
    if (auto failure = sortAndCheck(sorted, batchId, "financial_metric_query_batch_create")) {
        return std::unexpected(*failure);
    }
    return FinancialMetricQueryBatch(batchId, std::move(sorted));
}

FinancialApiOutcome<FinancialOperationalMetricQueryBatch>
FinancialOperationalMetricQueryBatch::create(
    const QList<FinancialOperationalMetricQueryItem>& items, const QString& batchId) {
    QList<FinancialOperationalMetricQueryItem> sorted = items;
    if (auto failure =
            sortAndCheck(sorted, batchId, "financial_operational_metric_query_batch_create")) {
        return std::unexpected(*failure);
    }
    return FinancialOperationalMetricQueryBatch(batchId, std::move(sorted));
}

}  // namespace corvel::engine
