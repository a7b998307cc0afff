#pragma once

#include "corvel_engine/pricing/pricing_observation_signal.h"
#include "corvel_engine/rates/rate_analytics_result.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The pricing observations of one rate result, with the rules that could not
// be evaluated named as suppressed codes.
class PricingSignalResult {
public:
    PricingSignalResult(QString signalSetId, RateAnalyticsResult currentRateResult,
                        QList<PricingObservationSignal> pricingSignals,
                        QList<QString> suppressedRuleCodes, CalculationVersion calculationVersion,
                        QString resultFingerprint)
        : signalSetId_(std::move(signalSetId)),
          currentRateResult_(std::move(currentRateResult)),
          pricingSignals_(std::move(pricingSignals)),
          suppressedRuleCodes_(std::move(suppressedRuleCodes)),
          calculationVersion_(std::move(calculationVersion)),
          resultFingerprint_(std::move(resultFingerprint)) {}

    const QString& signalSetId() const { return signalSetId_; }
    const RateAnalyticsResult& currentRateResult() const { return currentRateResult_; }
    // Sorted by code wire text, then signal id.
    const QList<PricingObservationSignal>& pricingSignals() const { return pricingSignals_; }
    // Distinct and sorted.
    const QList<QString>& suppressedRuleCodes() const { return suppressedRuleCodes_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }
    const QString& resultFingerprint() const { return resultFingerprint_; }

    // {"schema_version", "signal_set_id", "current_rate_result_fingerprint",
    //  "prior_rate_result_fingerprint", "current_context", "prior_context",
    //  "signals", "suppressed_rule_codes", "language_boundary",
    //  "calculation_version", "result_fingerprint_sha256"}
    base::JsonObject toJson() const;

private:
    QString signalSetId_;
    RateAnalyticsResult currentRateResult_;
    QList<PricingObservationSignal> pricingSignals_;
    QList<QString> suppressedRuleCodes_;
    CalculationVersion calculationVersion_;
    QString resultFingerprint_;
};

}  // namespace corvel::engine
