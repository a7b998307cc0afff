#pragma once

#include "corvel_engine/api/financial_api_failure.h"
#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/core_metrics/core_metrics_request.h"
#include "corvel_engine/operational/operational_metrics_engine.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// One core metric asked of the facade, with its contributions.
struct FinancialMetricQueryItem {
    CoreMetricsRequest request;
    QList<CoreFinancialContribution> contributions;

    // The metric request id.
    const QString& itemId() const { return request.metricRequest().requestId(); }
};

// One operational metric asked of the facade, with all its inputs.
struct FinancialOperationalMetricQueryItem {
    OperationalMetricsRequest request;
    QList<OperationalStayRecord> stays = {};
    QList<CoreFinancialContribution> financialContributions = {};
    QList<IncompleteAllocationRecord> incompleteAllocations = {};
    QList<NightlyAccommodationLine> nightlyAccommodationLines = {};

    const QString& itemId() const { return request.metricRequest().requestId(); }
};

// Validated core metric queries, ordered by item id.
class FinancialMetricQueryBatch {
public:
    // Operation "financial_metric_query_batch_create": invalidRequest for a
    // malformed batch id or no item, duplicateRequest naming an item id met twice.
    static FinancialApiOutcome<FinancialMetricQueryBatch> create(
        const QList<FinancialMetricQueryItem>& items, const QString& batchId);

    const QString& batchId() const { return batchId_; }
    const QList<FinancialMetricQueryItem>& items() const { return items_; }

private:
    FinancialMetricQueryBatch(QString batchId, QList<FinancialMetricQueryItem> items)
        : batchId_(std::move(batchId)), items_(std::move(items)) {}

    QString batchId_;
    QList<FinancialMetricQueryItem> items_;
};

// Validated operational metric queries, ordered by item id.
class FinancialOperationalMetricQueryBatch {
public:
    // As above under "financial_operational_metric_query_batch_create".
    static FinancialApiOutcome<FinancialOperationalMetricQueryBatch> create(
        const QList<FinancialOperationalMetricQueryItem>& items, const QString& batchId);

    const QString& batchId() const { return batchId_; }
    const QList<FinancialOperationalMetricQueryItem>& items() const { return items_; }

private:
    FinancialOperationalMetricQueryBatch(QString batchId,
                                         QList<FinancialOperationalMetricQueryItem> items)
        : batchId_(std::move(batchId)), items_(std::move(items)) {}

    QString batchId_;
    QList<FinancialOperationalMetricQueryItem> items_;
};

}  // namespace corvel::engine
