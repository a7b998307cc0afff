#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/financial_metric_request.h"
#include "corvel_engine/core_metrics/core_input_coverage.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/scalars/currency_code.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// One core money metric asked over a snapshot of the caller's records.
class CoreMetricsRequest {
public:
    // Operation "core_metrics_request_create". Review codes are made canonical.
    // Refuses a snapshot id or review code that is not a stable finance id, or a
    // review code that cannot form the message key of its warning
    // (malformedStableId); a metric that is not one of the fourteen core metrics
    // (unsupportedMetric, the metric id); another calculation version than the
    // registered "financial-metrics" (calculationVersionMismatch).
    static CoreMetricResult<CoreMetricsRequest> create(const CurrencyCode& currency,
                                                       CoreInputCoverage inputCoverage,
                                                       const FinancialMetricRequest& metricRequest,
                                                       const QString& querySnapshotId,
                                                       const QList<QString>& inputReviewCodes = {});

    // The fourteen metrics this engine computes, in catalog order.
    static const QList<QString>& coreMetricIds();

    const QString& querySnapshotId() const { return querySnapshotId_; }
    int queryAuthorityRevision() const { return 1; }
    const FinancialMetricRequest& metricRequest() const { return metricRequest_; }
    const CurrencyCode& currency() const { return currency_; }
    CoreInputCoverage inputCoverage() const { return inputCoverage_; }
    const QList<QString>& inputReviewCodes() const { return inputReviewCodes_; }

    // {"query_snapshot_id", "query_authority_revision": 1, "metric_request",
    //  "currency_code", "input_coverage", ["input_review_codes"]}
    base::JsonObject toJson() const;

    friend bool operator==(const CoreMetricsRequest&, const CoreMetricsRequest&) = default;

private:
    CoreMetricsRequest(QString querySnapshotId, FinancialMetricRequest metricRequest,
                       CurrencyCode currency, CoreInputCoverage inputCoverage,
                       QList<QString> inputReviewCodes)
        : querySnapshotId_(std::move(querySnapshotId)),
          metricRequest_(std::move(metricRequest)),
          currency_(std::move(currency)),
          inputCoverage_(inputCoverage),
          inputReviewCodes_(std::move(inputReviewCodes)) {}

    QString querySnapshotId_;
    FinancialMetricRequest metricRequest_;
    CurrencyCode currency_;
    CoreInputCoverage inputCoverage_;
    QList<QString> inputReviewCodes_;
};

}  // namespace corvel::engine
