#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/financial_metric_request.h"
#include "corvel_engine/core_metrics/core_input_coverage.h"
#include "corvel_engine/operational/operational_metric_failure.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// One operational metric asked over a snapshot of stays, nightly lines, money
// records and allocation issues.
class OperationalMetricsRequest {
public:
    // Operation "operational_metrics_request_create", invalidInput naming the
    // metric id, unless the snapshot id is stable, the metric is one of the
    // seventeen operational metrics, and a stable cleaning category id is given
    // exactly for the three cleaning metrics.
    static OperationalMetricResult<OperationalMetricsRequest> create(
        const CurrencyCode& currency, CoreInputCoverage financialCoverage,
        const FinancialMetricRequest& metricRequest,
        NightlyAccommodationCoverage nightlyAccommodationCoverage, const QString& querySnapshotId,
        const std::optional<QString>& cleaningCategoryId = std::nullopt);

    // The seventeen metrics this engine computes.
    static const QList<QString>& operationalMetricIds();

    const QString& querySnapshotId() const { return querySnapshotId_; }
    int queryAuthorityRevision() const { return 1; }
    const FinancialMetricRequest& metricRequest() const { return metricRequest_; }
    const CurrencyCode& currency() const { return currency_; }
    CoreInputCoverage financialCoverage() const { return financialCoverage_; }
    CoreInputCoverage bookedNightCoverage() const { return CoreInputCoverage::complete; }
    CoreInputCoverage completedStayCoverage() const { return CoreInputCoverage::complete; }
    NightlyAccommodationCoverage nightlyAccommodationCoverage() const {
        return nightlyAccommodationCoverage_;
    }
    const std::optional<QString>& cleaningCategoryId() const { return cleaningCategoryId_; }

    // {"query_snapshot_id", "query_authority_revision": 1, "metric_request",
    //  "currency_code", "financial_coverage", "booked_night_coverage",
    //  "completed_stay_coverage", "nightly_accommodation_coverage",
    //  "cleaning_category_id"}
    base::JsonObject toJson() const;

    friend bool operator==(const OperationalMetricsRequest&,
                           const OperationalMetricsRequest&) = default;

private:
    OperationalMetricsRequest(QString querySnapshotId, FinancialMetricRequest metricRequest,
                              CurrencyCode currency, CoreInputCoverage financialCoverage,
                              NightlyAccommodationCoverage nightlyCoverage,
                              std::optional<QString> cleaningCategoryId)
        : querySnapshotId_(std::move(querySnapshotId)),
          metricRequest_(std::move(metricRequest)),
          currency_(std::move(currency)),
          financialCoverage_(financialCoverage),
          nightlyAccommodationCoverage_(nightlyCoverage),
          cleaningCategoryId_(std::move(cleaningCategoryId)) {}

    QString querySnapshotId_;
    FinancialMetricRequest metricRequest_;
    CurrencyCode currency_;
    CoreInputCoverage financialCoverage_;
    NightlyAccommodationCoverage nightlyAccommodationCoverage_;
    std::optional<QString> cleaningCategoryId_;
};

// The quality code a nightly coverage gives a rate: "nightly_exact",
// "nightly_user_confirmed_exact", "nightly_derived", "nightly_mixed", and
// "nightly_incomplete" for incomplete and unknown alike.
QString nightlyCoverageQualityCode(NightlyAccommodationCoverage coverage);

}  // namespace corvel::engine
