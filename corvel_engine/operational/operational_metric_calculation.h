#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/operational/operational_metrics_request.h"
#include "corvel_engine/results/financial_metric_result.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvel::engine {

class JsonDigestWriter;

// The answer of the operational metrics engine: the metric result, one decision
// record per input it looked at, and a fingerprint over result and inputs.
class OperationalMetricCalculation {
public:
    // Decisions are given as their compact JSON texts, already in final order.
    OperationalMetricCalculation(QString resultFingerprint, OperationalMetricsRequest request,
                                 FinancialMetricResult metricResult,
                                 QList<QByteArray> decisionTexts);

    const QString& resultFingerprint() const { return resultFingerprint_; }
    const OperationalMetricsRequest& request() const { return request_; }
    const FinancialMetricResult& metricResult() const { return metricResult_; }
    // The decision records, parsed back from their texts.
    QList<base::JsonObject> decisions() const;
    const QList<QByteArray>& decisionTexts() const { return decisionTexts_; }

    // {"schema_version": "operational-metric-result-v1", ["result_fingerprint"],
    //  "request", "metric_result", "decisions", "label_key", "definition_key",
    //  "requested_scope", "resolved_scope", "requested_period", "resolved_period",
    //  "applicable_basis", "calculation_version"}
    base::JsonObject toJson(bool includeFingerprint = true) const;
    void writeJson(JsonDigestWriter& writer, bool includeFingerprint = true) const;

private:
    QString resultFingerprint_;
    OperationalMetricsRequest request_;
    FinancialMetricResult metricResult_;
    QList<QByteArray> decisionTexts_;
};

}  // namespace corvel::engine
