#include "corvel_engine/series/core_monthly_series.h"

#include "corvel_engine/results/json_digest_writer.h"

namespace corvel::engine {

bool CoreMonthlySeriesPoint::hasSufficientMetricCoverage() const {
    const FinancialMetricResult& result = calculation_.metricResult();
    static const QList<QString> trusted{
        QStringLiteral("complete"),        QStringLiteral("true_zero"),
        QStringLiteral("nightly_exact"),   QStringLiteral("nightly_user_confirmed_exact"),
        QStringLiteral("nightly_derived"), QStringLiteral("nightly_mixed")};
    return isFullCalendarMonth_ && result.value().has_value() &&
           trusted.contains(result.quality().code());
}

base::JsonObject CoreMonthlySeriesPoint::toJson() const {
    return base::JsonObject{{"month", month_.toJson()},
                            {"intersection", intersection_.toJson()},
                            {"is_full_calendar_month", isFullCalendarMonth_},
                            {"is_partial_edge_month", isPartialEdgeMonth_},
                            {"is_current_partial_month", isCurrentPartialMonth_},
                            {"metric_result", calculation_.metricResult().toJson()},
                            {"result_fingerprint", calculation_.resultFingerprint()}};
}

void CoreMonthlySeriesPoint::writeJson(JsonDigestWriter& writer) const {
    writer.beginObject();
    writer.member("month", month_.toJson());
    writer.member("intersection", intersection_.toJson());
    writer.member("is_full_calendar_month", isFullCalendarMonth_);
    writer.member("is_partial_edge_month", isPartialEdgeMonth_);
    writer.member("is_current_partial_month", isCurrentPartialMonth_);
    writer.key("metric_result");
    calculation_.metricResult().writeJson(writer);
    writer.member("result_fingerprint", calculation_.resultFingerprint());
    writer.endObject();
}

namespace {

QList<base::JsonObject::Member> headMembers(const CoreMonthlySeriesRequest& request) {
    const FinancialMetricRequest& metric = request.templateRequest().metricRequest();
    return {{"metric_id", metric.definition().metricId()},
            {"unit", base::enumText(metric.definition().unit())},
            {"basis", base::enumText(metric.basis())}};
}

QList<base::JsonObject::Member> tailMembers(const CoreMonthlySeriesRequest& request) {
    return {{"zero_months_materialized", true},
            {"partial_months_labeled", true},
            {"calculation_version",
             request.templateRequest().metricRequest().calculationVersion().toJson()}};
}

}  // namespace

base::JsonObject CoreMonthlySeries::toJson(bool includeFingerprint) const {
    base::JsonObject json;
    json.insert("schema_version", "core-monthly-financial-series-v1");
    if (includeFingerprint) {
        json.insert("series_fingerprint", seriesFingerprint_);
    }
    json.insert("request", request_.toJson());
    for (auto& [key, value] : headMembers(request_)) {
        json.insert(key, value);
    }
    base::JsonArray points;
    for (const CoreMonthlySeriesPoint& point : points_) {
        points.append(base::JsonValue(point.toJson()));
    }
    json.insert("points", points);
    for (auto& [key, value] : tailMembers(request_)) {
        json.insert(key, value);
    }
    return json;
}

void CoreMonthlySeries::writeJson(JsonDigestWriter& writer, bool includeFingerprint) const {
    writer.beginObject();
    writer.member("schema_version", "core-monthly-financial-series-v1");
    if (includeFingerprint) {
        writer.member("series_fingerprint", seriesFingerprint_);
    }
    writer.member("request", request_.toJson());
    for (const auto& [key, value] : headMembers(request_)) {
        writer.member(key.toLatin1().constData(), value);
    }
    writer.key("points");
    writer.beginArray();
    for (const CoreMonthlySeriesPoint& point : points_) {
        point.writeJson(writer);
    }
    writer.endArray();
    for (const auto& [key, value] : tailMembers(request_)) {
        writer.member(key.toLatin1().constData(), value);
    }
    writer.endObject();
}

}  // namespace corvel::engine
