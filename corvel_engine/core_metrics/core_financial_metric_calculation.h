#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contributions/core_contribution_decision.h"
#include "corvel_engine/core_metrics/core_metrics_request.h"
#include "corvel_engine/results/financial_metric_result.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace corvel::engine {

class JsonDigestWriter;

// The answer of the core metrics engine: the metric result, the decision of
// every contribution and a fingerprint over both.
class CoreFinancialMetricCalculation {
public:
    CoreFinancialMetricCalculation(CoreMetricsRequest request, FinancialMetricResult metricResult,
                                   QList<CoreContributionDecision> decisions);
    // The decisions as rows, made into objects only when a caller reads them;
    // `rowOwner` keeps what the rows point to.
    CoreFinancialMetricCalculation(CoreMetricsRequest request, FinancialMetricResult metricResult,
                                   std::vector<CoreDecisionRow> decisionRows,
                                   std::shared_ptr<const void> rowOwner);

    const CoreMetricsRequest& request() const { return request_; }
    const FinancialMetricResult& metricResult() const { return metricResult_; }
    // Decisions kept as rows are made on first use; copies share them.
    const QList<CoreContributionDecision>& decisions() const;
    // The compact text of decisions()[index], without making the objects; a
    // writer of many asks for each a few steps ahead with prefetchDecisionJson.
    qsizetype decisionCount() const;
    void appendDecisionJson(qsizetype index, QByteArray& out) const;
    void prefetchDecisionJson(qsizetype index) const;

    // 64 lower-case hex digits over the JSON form without the fingerprint;
    // computed on first use, then kept (copies share it).
    const QString& resultFingerprint() const;

    // {"schema_version": "core-financial-metric-result-v1", ["result_fingerprint"],
    //  "request", "metric_result", "decisions", "label_key", "definition_key",
    //  "tracked_net_disclaimer_key", "requested_scope", "resolved_scope",
    //  "requested_period", "resolved_period", "applicable_basis", "calculation_version"}
    base::JsonObject toJson(bool includeFingerprint = true) const;
    void writeJson(JsonDigestWriter& writer, bool includeFingerprint = true) const;

private:
    struct FingerprintCache;
    struct DecisionRows;

    CoreMetricsRequest request_;
    FinancialMetricResult metricResult_;
    QList<CoreContributionDecision> decisions_;
    std::shared_ptr<FingerprintCache> fingerprint_;
    // Set when the decisions came as rows; `decisions_` is then empty.
    std::shared_ptr<DecisionRows> rows_;
};

}  // namespace corvel::engine
