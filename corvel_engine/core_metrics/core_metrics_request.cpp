#include "corvel_engine/core_metrics/core_metrics_request.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"

namespace corvel::engine {

namespace {

constexpr const char* kCoreMetricsRequestOperation = "core_metrics_request_create";

}  // namespace

const QList<QString>& CoreMetricsRequest::coreMetricIds() {
    static const QList<QString> ids{
        QStringLiteral("gross_revenue"),
        QStringLiteral("unitemized_revenue"),
        QStringLiteral("payout_only_income"),
        QStringLiteral("accommodation_revenue"),
        QStringLiteral("cleaning_fees_collected"),
        QStringLiteral("other_qualifying_income"),
        QStringLiteral("platform_fees"),
        QStringLiteral("total_recorded_costs"),
        QStringLiteral("operating_expenses"),
        QStringLiteral("operating_result"),
        QStringLiteral("financing_costs"),
        QStringLiteral("tracked_net_after_recorded_costs"),
        QStringLiteral("capital_outlays"),
        QStringLiteral("recorded_cash_movement"),
    };
    return ids;
}

CoreMetricResult<CoreMetricsRequest> CoreMetricsRequest::create(
    const CurrencyCode& currency, CoreInputCoverage inputCoverage,
    const FinancialMetricRequest& metricRequest, const QString& querySnapshotId,
    const QList<QString>& inputReviewCodes) {
    const std::optional<QList<QString>> reviewCodes = canonicalStableIds(inputReviewCodes);
    bool codesFormKeys = reviewCodes.has_value();
    if (reviewCodes) {
        for (const QString& code : *reviewCodes) {
            // Each code becomes the last segment of its warning's message key.
            codesFormKeys =
                codesFormKeys &&
                isStableMessageKey(QStringLiteral("finance.core_metrics.warning.") + code);
        }
    }
    if (!isStableFinanceId(querySnapshotId) || !codesFormKeys) {
        return coreMetricRejected(CoreMetricFailureCode::malformedStableId,
                                  kCoreMetricsRequestOperation);
    }
    const QString& metricId = metricRequest.definition().metricId();
    if (!coreMetricIds().contains(metricId)) {
        return coreMetricRejected(CoreMetricFailureCode::unsupportedMetric,
                                  kCoreMetricsRequestOperation, {metricId});
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"financial-metrics");
    if (!registered || *registered != metricRequest.calculationVersion()) {
        return coreMetricRejected(CoreMetricFailureCode::calculationVersionMismatch,
                                  kCoreMetricsRequestOperation);
    }
    return CoreMetricsRequest(querySnapshotId, metricRequest, currency, inputCoverage,
                              std::move(*reviewCodes));
}

base::JsonObject CoreMetricsRequest::toJson() const {
    base::JsonObject json{{"query_snapshot_id", querySnapshotId_},
                          {"query_authority_revision", 1},
                          {"metric_request", metricRequest_.toJson()},
                          {"currency_code", currency_.text()},
                          {"input_coverage", base::enumText(inputCoverage_)}};
    if (!inputReviewCodes_.isEmpty()) {
        json.insert("input_review_codes", jsonTextList(inputReviewCodes_));
    }
    return json;
}

}  // namespace corvel::engine
