#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// "finance.pricing_signal.<wire text>.label" and ".help".
QString labelKey(PricingSignalCode code);
QString helpKey(PricingSignalCode code);

// One observation about realized rates that may deserve the owner's attention
// when reviewing prices. It names its evidence and the thresholds it was tested
// against; it never prescribes a price and uses no market data.
class PricingObservationSignal {
public:
    PricingObservationSignal(QString signalId, PricingSignalCode code, QString metricId,
                             QList<QString> periodIds, QList<QString> bucketIds,
                             QList<QString> qualityCodes, std::int64_t minimumNightCount,
                             ExactRatio minimumExactCoverage)
        : signalId_(std::move(signalId)),
          code_(code),
          metricId_(std::move(metricId)),
          periodIds_(std::move(periodIds)),
          bucketIds_(std::move(bucketIds)),
          qualityCodes_(std::move(qualityCodes)),
          minimumNightCount_(minimumNightCount),
          minimumExactCoverage_(std::move(minimumExactCoverage)) {}

    // "pricing-signal:" + 32 hex digits.
    const QString& signalId() const { return signalId_; }
    PricingSignalCode code() const { return code_; }
    const QString& metricId() const { return metricId_; }
    // One "<start>:<end>" entry: the rate result's resolved period.
    const QList<QString>& periodIds() const { return periodIds_; }
    // Evidence buckets, distinct and sorted.
    const QList<QString>& bucketIds() const { return bucketIds_; }
    // The rate quality and the evidence buckets' coverages, distinct and sorted.
    const QList<QString>& qualityCodes() const { return qualityCodes_; }
    std::int64_t minimumNightCount() const { return minimumNightCount_; }
    const ExactRatio& minimumExactCoverage() const { return minimumExactCoverage_; }

    // {"signal_id", "code", "label_key", "help_key", "metric_id", "period_ids",
    //  "bucket_ids", "quality_codes", "sufficiency_thresholds",
    //  "observational_only", "market_data_used", "prescribes_price",
    //  "write_back_authorized"}
    base::JsonObject toJson() const;

    friend bool operator==(const PricingObservationSignal&,
                           const PricingObservationSignal&) = default;

private:
    QString signalId_;
    PricingSignalCode code_;
    QString metricId_;
    QList<QString> periodIds_;
    QList<QString> bucketIds_;
    QList<QString> qualityCodes_;
    std::int64_t minimumNightCount_;
    ExactRatio minimumExactCoverage_;
};

}  // namespace corvel::engine
