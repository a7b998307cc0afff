#include "corvel_engine/pricing/pricing_observation_signal.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

QString labelKey(PricingSignalCode code) {
    return QStringLiteral("finance.pricing_signal.") + base::enumText(code) +
           QStringLiteral(".label");
}

QString helpKey(PricingSignalCode code) {
    return QStringLiteral("finance.pricing_signal.") + base::enumText(code) +
           QStringLiteral(".help");
}

base::JsonObject PricingObservationSignal::toJson() const {
    return base::JsonObject{
        {QStringLiteral("signal_id"), signalId_},
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("label_key"), labelKey(code_)},
        {QStringLiteral("help_key"), helpKey(code_)},
        {QStringLiteral("metric_id"), metricId_},
        {QStringLiteral("period_ids"), jsonTextList(periodIds_)},
        {QStringLiteral("bucket_ids"), jsonTextList(bucketIds_)},
        {QStringLiteral("quality_codes"), jsonTextList(qualityCodes_)},
        {QStringLiteral("sufficiency_thresholds"),
         base::JsonObject{
             {QStringLiteral("minimum_night_count"), minimumNightCount_},
             {QStringLiteral("minimum_exact_coverage"), minimumExactCoverage_.toJson()},
         }},
        {QStringLiteral("observational_only"), true},
        {QStringLiteral("market_data_used"), false},
        {QStringLiteral("prescribes_price"), false},
        {QStringLiteral("write_back_authorized"), false},
    };
}

}  // namespace corvel::engine
