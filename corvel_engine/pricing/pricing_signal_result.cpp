#include "corvel_engine/pricing/pricing_signal_result.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

namespace {

base::JsonObject contextOf(const RateAnalyticsResult& result) {
    const RateAnalyticsRequest& request = result.request();
    return base::JsonObject{
        {QStringLiteral("requested_scope"), request.scope().requested().toJson()},
        {QStringLiteral("resolved_scope"), request.scope().toJson()},
        {QStringLiteral("requested_period"), request.requestedPeriod().toJson()},
        {QStringLiteral("resolved_period"), request.resolvedPeriod().toJson()},
        {QStringLiteral("metric_id"), request.metric().metricId()},
        {QStringLiteral("basis"), base::enumText(request.basis())},
        {QStringLiteral("quality"), base::enumText(result.quality())},
    };
}

}  // namespace

base::JsonObject PricingSignalResult::toJson() const {
    base::JsonArray signalArray;
    for (const PricingObservationSignal& signal : pricingSignals_) {
        signalArray.append(signal.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("pricing-review-signals-v1")},
        {QStringLiteral("signal_set_id"), signalSetId_},
        {QStringLiteral("current_rate_result_fingerprint"), currentRateResult_.resultFingerprint()},
        {QStringLiteral("prior_rate_result_fingerprint"), base::JsonValue()},
        {QStringLiteral("current_context"), contextOf(currentRateResult_)},
        {QStringLiteral("prior_context"), base::JsonValue()},
        {QStringLiteral("signals"), std::move(signalArray)},
        {QStringLiteral("suppressed_rule_codes"), jsonTextList(suppressedRuleCodes_)},
        {QStringLiteral("language_boundary"),
         base::JsonObject{
             {QStringLiteral("observational_only"), true},
             {QStringLiteral("optimal_price_claims"), false},
             {QStringLiteral("market_or_competitor_claims"), false},
             {QStringLiteral("forecast_claims"), false},
             {QStringLiteral("automatic_write_back"), false},
         }},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
        {QStringLiteral("result_fingerprint_sha256"), resultFingerprint_},
    };
}

}  // namespace corvel::engine
