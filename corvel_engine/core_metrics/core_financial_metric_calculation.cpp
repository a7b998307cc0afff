#include "corvel_engine/core_metrics/core_financial_metric_calculation.h"

#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/results/memory_prefetch.h"

#include <mutex>

namespace corvel::engine {

struct CoreFinancialMetricCalculation::FingerprintCache {
    std::once_flag once;
    QString value;
};

CoreFinancialMetricCalculation::CoreFinancialMetricCalculation(
    CoreMetricsRequest request, FinancialMetricResult metricResult,
    QList<CoreContributionDecision> decisions)
    : request_(std::move(request)),
      metricResult_(std::move(metricResult)),
      decisions_(std::move(decisions)),
      fingerprint_(std::make_shared<FingerprintCache>()) {}

// Decisions kept as rows, and the objects made of them once a caller asks.
struct CoreFinancialMetricCalculation::DecisionRows {
    std::shared_ptr<const void> owner;
    std::vector<CoreDecisionRow> rows;
    std::once_flag once;
    QList<CoreContributionDecision> decisions;
};

CoreFinancialMetricCalculation::CoreFinancialMetricCalculation(
    CoreMetricsRequest request, FinancialMetricResult metricResult,
    std::vector<CoreDecisionRow> decisionRows, std::shared_ptr<const void> rowOwner)
    : request_(std::move(request)),
      metricResult_(std::move(metricResult)),
      fingerprint_(std::make_shared<FingerprintCache>()),
      rows_(std::make_shared<DecisionRows>()) {
    rows_->owner = std::move(rowOwner);
    rows_->rows = std::move(decisionRows);
}

const QList<CoreContributionDecision>& CoreFinancialMetricCalculation::decisions() const {
    if (!rows_) {
        return decisions_;
    }
    std::call_once(rows_->once, [rows = rows_.get()] {
        const std::vector<CoreDecisionRow>& list = rows->rows;
        CoreContributionDecision::Arena arena(list.size());
        rows->decisions.reserve(static_cast<qsizetype>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each decision copies its contribution, whose shared count lies scattered.
            prefetchAhead(
                list, static_cast<qsizetype>(i),
                [](const CoreDecisionRow& row) { __builtin_prefetch(row.contribution); },
                [](const CoreDecisionRow& row) { row.contribution->prefetchBody(); });
            rows->decisions.append(CoreContributionDecision::fromRow(list[i], &arena));
        }
    });
    return rows_->decisions;
}

qsizetype CoreFinancialMetricCalculation::decisionCount() const {
    return rows_ ? static_cast<qsizetype>(rows_->rows.size()) : decisions_.size();
}

void CoreFinancialMetricCalculation::appendDecisionJson(qsizetype index, QByteArray& out) const {
    if (rows_) {
        CoreContributionDecision::appendRowJson(out, rows_->rows[static_cast<std::size_t>(index)]);
    } else {
        decisions_[index].appendCompactJson(out);
    }
}

void CoreFinancialMetricCalculation::prefetchDecisionJson(qsizetype index) const {
    if (index < 0 || index >= decisionCount()) {
        return;
    }
    if (rows_) {
        const CoreDecisionRow& row = rows_->rows[static_cast<std::size_t>(index)];
        prefetchLines(row.head, row.headSize);
        prefetchLines(row.tail, row.tailSize);
    } else {
        decisions_[index].prefetchTexts();
    }
}

const QString& CoreFinancialMetricCalculation::resultFingerprint() const {
    std::call_once(fingerprint_->once, [this] {
        JsonDigestWriter writer;
        writeJson(writer, false);
        fingerprint_->value = writer.finishHex();
    });
    return fingerprint_->value;
}

namespace {

// The members after "decisions", shared by both writers.
QList<base::JsonObject::Member> trailingMembers(const CoreMetricsRequest& request) {
    const FinancialMetricRequest& metric = request.metricRequest();
    const QString& metricId = metric.definition().metricId();
    return {
        {"label_key", metric.definition().labelKey()},
        {"definition_key", metric.definition().helpKey()},
        {"tracked_net_disclaimer_key",
         metricId == QLatin1StringView("tracked_net_after_recorded_costs")
             ? base::JsonValue("finance.core_metrics.disclaimer.tracked_net_not_profit")
             : base::JsonValue()},
        {"requested_scope", metric.scope().requested().toJson()},
        {"resolved_scope", metric.scope().toJson()},
        {"requested_period", metric.requestedPeriod().toJson()},
        {"resolved_period", metric.resolvedPeriod().toJson()},
        {"applicable_basis", base::enumText(metric.basis())},
        {"calculation_version", metric.calculationVersion().toJson()},
    };
}

}  // namespace

base::JsonObject CoreFinancialMetricCalculation::toJson(bool includeFingerprint) const {
    base::JsonObject json;
    json.insert("schema_version", "core-financial-metric-result-v1");
    if (includeFingerprint) {
        json.insert("result_fingerprint", resultFingerprint());
    }
    json.insert("request", request_.toJson());
    json.insert("metric_result", metricResult_.toJson());
    base::JsonArray decisions;
    decisions.reserve(this->decisions().size());
    for (const CoreContributionDecision& decision : this->decisions()) {
        decisions.append(base::JsonValue(decision.toJson()));
    }
    json.insert("decisions", decisions);
    for (auto& [key, value] : trailingMembers(request_)) {
        json.insert(key, value);
    }
    return json;
}

void CoreFinancialMetricCalculation::writeJson(JsonDigestWriter& writer,
                                               bool includeFingerprint) const {
    writer.beginObject();
    writer.member("schema_version", "core-financial-metric-result-v1");
    if (includeFingerprint) {
        writer.member("result_fingerprint", resultFingerprint());
    }
    writer.member("request", request_.toJson());
    writer.key("metric_result");
    metricResult_.writeJson(writer);
    writer.key("decisions");
    writer.beginArray();
    if (rows_) {
        const std::vector<CoreDecisionRow>& rows = rows_->rows;
        constexpr std::size_t kRowTextDistance = 8;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + kRowTextDistance < rows.size()) {
                const CoreDecisionRow& ahead = rows[i + kRowTextDistance];
                prefetchLines(ahead.head, ahead.headSize);
                prefetchLines(ahead.tail, ahead.tailSize);
            }
            const CoreDecisionRow& row = rows[i];
            writer.compactValueWith(
                [&row](QByteArray& out) { CoreContributionDecision::appendRowJson(out, row); });
        }
    }
    for (qsizetype i = 0; i < decisions_.size(); ++i) {
        prefetchAhead(
            decisions_, i, [](const CoreContributionDecision& d) { d.prefetchBody(); },
            [](const CoreContributionDecision& d) { d.prefetchTexts(); });
        const CoreContributionDecision& decision = decisions_[i];
        writer.compactValueWith([&decision](QByteArray& out) { decision.appendCompactJson(out); });
    }
    writer.endArray();
    for (const auto& [key, value] : trailingMembers(request_)) {
        writer.member(key.toLatin1().constData(), value);
    }
    writer.endObject();
}

}  // namespace corvel::engine
