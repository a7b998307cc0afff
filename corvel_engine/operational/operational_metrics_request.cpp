#include "corvel_engine/operational/operational_metrics_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

const QList<QString>& OperationalMetricsRequest::operationalMetricIds() {
    static const QList<QString> ids{
        QStringLiteral("operating_margin"),
        QStringLiteral("tracked_net_margin"),
        QStringLiteral("booked_nights"),
        QStringLiteral("completed_stays"),
        QStringLiteral("average_stay_length"),
        QStringLiteral("accommodation_revenue_per_booked_night"),
        QStringLiteral("total_guest_revenue_per_booked_night"),
        QStringLiteral("operating_cost_per_booked_night"),
        QStringLiteral("tracked_net_per_booked_night"),
        QStringLiteral("cleaning_cost"),
        QStringLiteral("cleaning_cost_per_completed_stay"),
        QStringLiteral("cleaning_cost_per_booked_night"),
        QStringLiteral("selected_category_cost"),
        QStringLiteral("selected_category_cost_per_booked_night"),
        QStringLiteral("shared_unallocated_costs"),
        QStringLiteral("rental_use_allocated_costs"),
        QStringLiteral("incomplete_allocation_count"),
    };
    return ids;
}

OperationalMetricResult<OperationalMetricsRequest> OperationalMetricsRequest::create(
    const CurrencyCode& currency, CoreInputCoverage financialCoverage,
    const FinancialMetricRequest& metricRequest,
    NightlyAccommodationCoverage nightlyAccommodationCoverage, const QString& querySnapshotId,
    const std::optional<QString>& cleaningCategoryId) {
    const QString& metricId = metricRequest.definition().metricId();
    const bool cleaningMetric = metricId == QLatin1StringView("cleaning_cost") ||
                                metricId == QLatin1StringView("cleaning_cost_per_completed_stay") ||
                                metricId == QLatin1StringView("cleaning_cost_per_booked_night");
    if (!isStableFinanceId(querySnapshotId) || !operationalMetricIds().contains(metricId) ||
        (cleaningCategoryId && !isStableFinanceId(*cleaningCategoryId)) ||
        cleaningCategoryId.has_value() != cleaningMetric) {
        return operationalRejected(OperationalMetricFailureCode::invalidInput,
                                   "operational_metrics_request_create", {metricId});
    }
    return OperationalMetricsRequest(querySnapshotId, metricRequest, currency, financialCoverage,
                                     nightlyAccommodationCoverage, cleaningCategoryId);
}

base::JsonObject OperationalMetricsRequest::toJson() const {
    return base::JsonObject{
        {"query_snapshot_id", querySnapshotId_},
        {"query_authority_revision", 1},
        {"metric_request", metricRequest_.toJson()},
        {"currency_code", currency_.text()},
        {"financial_coverage", base::enumText(financialCoverage_)},
        {"booked_night_coverage", base::enumText(CoreInputCoverage::complete)},
        {"completed_stay_coverage", base::enumText(CoreInputCoverage::complete)},
        {"nightly_accommodation_coverage", base::enumText(nightlyAccommodationCoverage_)},
        {"cleaning_category_id",
         cleaningCategoryId_ ? base::JsonValue(*cleaningCategoryId_) : base::JsonValue()}};
}

QString nightlyCoverageQualityCode(NightlyAccommodationCoverage coverage) {
    switch (coverage) {
        case NightlyAccommodationCoverage::exact:
            return QStringLiteral("nightly_exact");
        case NightlyAccommodationCoverage::userConfirmedExact:
            return QStringLiteral("nightly_user_confirmed_exact");
        case NightlyAccommodationCoverage::derived:
            return QStringLiteral("nightly_derived");
        case NightlyAccommodationCoverage::mixed:
            return QStringLiteral("nightly_mixed");
        case NightlyAccommodationCoverage::incomplete:
        case NightlyAccommodationCoverage::unknown:
            break;
    }
    return QStringLiteral("nightly_incomplete");
}

}  // namespace corvel::engine
