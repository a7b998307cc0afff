#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/contracts/financial_assumption.h"
#include "corvel_engine/contracts/financial_metric_request.h"
#include "corvel_engine/results/financial_notice.h"
#include "corvel_engine/results/financial_trace.h"
#include "corvel_engine/results/financial_value.h"
#include "corvel_engine/vocabulary/financial_quality_code.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace corvel::engine {

class JsonDigestWriter;

// How many traces a result counted and left out.
struct FinancialTraceSummary {
    qsizetype includedCount = 0;
    qsizetype excludedCount = 0;

    // {"included_count", "excluded_count"} as JSON numbers
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialTraceSummary&, const FinancialTraceSummary&) = default;
};

// What FinancialMetricResult::create takes.
struct FinancialMetricResultFields {
    QString resultId;
    FinancialMetricRequest request;
    QString qualityCode;
    std::optional<FinancialValue> value = std::nullopt;
    QList<FinancialNotice> warnings = {};
    QList<FinancialAssumption> assumptions = {};
    QList<FinancialTrace> contributions = {};
    QList<FinancialTrace> exclusions = {};
    // In place of the two lists: the same traces as rows, made into objects
    // only when a caller reads them. `rowOwner` keeps what the rows point to.
    std::vector<FinancialTraceRow> contributionRows = {};
    std::vector<FinancialTraceRow> exclusionRows = {};
    std::shared_ptr<const void> rowOwner = {};
};

// The one result shape of every metric the engine produces: the question, the
// value or none, how far it can be trusted, what a reader must see beside it and
// the evidence of every record counted or left out.
class FinancialMetricResult {
public:
    // Operation "financial_metric_result_create". Refuses, in this order: an
    // unknown quality code (the lookup's refusal passed on), a result id that is
    // not stable or a metric another section owns (section05CalculationProhibited),
    // a value the quality or the metric's unit does not allow, "complete" without
    // a value or "true_zero" without a zero value (invalidQualityValuePair), a
    // contribution with an excluded reason, an exclusion with an included reason,
    // two traces that compare equal, or a trace of another calculation version
    // (invalidTrace). Sorts the traces, notices and assumptions.
    static FinanceContractResult<FinancialMetricResult> create(FinancialMetricResultFields fields);

    const QString& resultId() const { return resultId_; }
    const FinancialMetricRequest& request() const { return request_; }
    const QString& producerAuthorityOwner() const { return producerAuthorityOwner_; }
    const std::optional<FinancialValue>& value() const { return value_; }
    const FinancialQualityCode& quality() const { return quality_; }
    const QList<FinancialNotice>& warnings() const { return warnings_; }
    const QList<FinancialAssumption>& assumptions() const { return assumptions_; }
    // Traces kept as rows are made on first use; copies share them.
    const QList<FinancialTrace>& contributions() const;
    const QList<FinancialTrace>& exclusions() const;
    FinancialTraceSummary traceSummary() const;

    // {"result_id", "request", "producer_authority_owner", "value", "unit",
    //  "basis", "quality", "warnings", "assumptions", "trace_summary",
    //  "contributions", "exclusions", "calculation_version"}
    base::JsonObject toJson() const;
    // The same document streamed into a digest, one trace at a time.
    void writeJson(JsonDigestWriter& writer) const;

    friend bool operator==(const FinancialMetricResult& a, const FinancialMetricResult& b);

private:
    struct TraceRows;

    FinancialMetricResult(FinancialMetricResultFields fields, FinancialQualityCode quality);

    QString resultId_;
    FinancialMetricRequest request_;
    QString producerAuthorityOwner_;
    std::optional<FinancialValue> value_;
    FinancialQualityCode quality_;
    QList<FinancialNotice> warnings_;
    QList<FinancialAssumption> assumptions_;
    QList<FinancialTrace> contributions_;
    QList<FinancialTrace> exclusions_;
    // Set when the traces came as rows; the two lists above are then empty.
    std::shared_ptr<TraceRows> rows_;
};

// Notices ordered by code, message key, then affected ids joined with U+0000.
void sortNotices(QList<FinancialNotice>& notices);
void sortAssumptions(QList<FinancialAssumption>& assumptions);
// Stable sort in the natural trace order.
void sortTraces(QList<FinancialTrace>& traces);

}  // namespace corvel::engine
