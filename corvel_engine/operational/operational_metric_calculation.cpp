#include "corvel_engine/operational/operational_metric_calculation.h"

#include "corvel_engine/results/json_digest_writer.h"

namespace corvel::engine {

namespace {

QList<base::JsonObject::Member> trailingMembers(const FinancialMetricRequest& metric) {
    return {
        {"label_key", metric.definition().labelKey()},
        {"definition_key", metric.definition().helpKey()},
        {"requested_scope", metric.scope().requested().toJson()},
        {"resolved_scope", metric.scope().toJson()},
        {"requested_period", metric.requestedPeriod().toJson()},
        {"resolved_period", metric.resolvedPeriod().toJson()},
        {"applicable_basis", base::enumText(metric.basis())},
        {"calculation_version", metric.calculationVersion().toJson()},
    };
}

base::JsonObject parsed(const QByteArray& text) {
    // The texts were written by the engine from objects, so they read back.
    return *base::readJson(text, {.maxDepth = 64,
                                  .maxBytes = 16 * 1024 * 1024,
                                  .bigIntegers = base::JsonBigIntegerPolicy::KeepAsText})
                ->toObject();
}

}  // namespace

OperationalMetricCalculation::OperationalMetricCalculation(QString resultFingerprint,
                                                           OperationalMetricsRequest request,
                                                           FinancialMetricResult metricResult,
                                                           QList<QByteArray> decisionTexts)
    : resultFingerprint_(std::move(resultFingerprint)),
      request_(std::move(request)),
      metricResult_(std::move(metricResult)),
      decisionTexts_(std::move(decisionTexts)) {}

QList<base::JsonObject> OperationalMetricCalculation::decisions() const {
    QList<base::JsonObject> decisions;
    decisions.reserve(decisionTexts_.size());
    for (const QByteArray& text : decisionTexts_) {
        decisions.append(parsed(text));
    }
    return decisions;
}

base::JsonObject OperationalMetricCalculation::toJson(bool includeFingerprint) const {
    base::JsonObject json;
    json.insert("schema_version", "operational-metric-result-v1");
    if (includeFingerprint) {
        json.insert("result_fingerprint", resultFingerprint_);
    }
    json.insert("request", request_.toJson());
    json.insert("metric_result", metricResult_.toJson());
    base::JsonArray decisions;
    for (base::JsonObject& decision : this->decisions()) {
        decisions.append(base::JsonValue(std::move(decision)));
    }
    json.insert("decisions", decisions);
    for (auto& [key, value] : trailingMembers(request_.metricRequest())) {
        json.insert(key, value);
    }
    return json;
}

void OperationalMetricCalculation::writeJson(JsonDigestWriter& writer,
                                             bool includeFingerprint) const {
    writer.beginObject();
    writer.member("schema_version", "operational-metric-result-v1");
    if (includeFingerprint) {
        writer.member("result_fingerprint", resultFingerprint_);
    }
    writer.member("request", request_.toJson());
    writer.key("metric_result");
    metricResult_.writeJson(writer);
    writer.key("decisions");
    writer.beginArray();
    for (const QByteArray& text : decisionTexts_) {
        writer.compactValue(text);
    }
    writer.endArray();
    for (const auto& [key, value] : trailingMembers(request_.metricRequest())) {
        writer.member(key.toLatin1().constData(), value);
    }
    writer.endObject();
}

}  // namespace corvel::engine
