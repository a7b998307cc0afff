#include "corvel_engine/pricing/pricing_review_signal_engine.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <algorithm>

namespace corvel::engine {

namespace {

constexpr const char* kPricingReviewSignalEngineOperation = "pricing_review_signals_generate";

class SignalBuilder {
public:
    SignalBuilder(const RateAnalyticsResult& result, const QString& signalSetId)
        : result_(result), signalSetId_(signalSetId) {
        const InclusiveDateRange& period = result.request().resolvedPeriod().range();
        periodId_ =
            period.start().toIso8601String() + QLatin1Char(':') + period.end().toIso8601String();
    }

    bool sufficient(const RateBucket* bucket) const {
        const RateAnalyticsRequest& request = result_.request();
        return bucket && result_.quality() != RateAnalyticsQuality::incomplete &&
               bucket->bookedNightCount() >= request.minimumSignalNightCount() &&
               bucket->exactCoverage().compareTo(request.minimumExactCoverage()) >= 0;
    }

    bool coverageBelowMinimum(const RateBucket& bucket) const {
        return bucket.exactCoverage().compareTo(result_.request().minimumExactCoverage()) < 0;
    }

    void add(PricingSignalCode code, const QList<const RateBucket*>& evidence) {
        QList<QString> bucketIds;
        QList<QString> qualityCodes{base::enumText(result_.quality())};
        for (const RateBucket* bucket : evidence) {
            bucketIds.append(bucket->bucketId());
            qualityCodes.append(base::enumText(bucket->coverage()));
        }
        sortDistinct(bucketIds);
        sortDistinct(qualityCodes);
        QList<QString> idParts{signalSetId_, base::enumText(code), periodId_};
        idParts.append(bucketIds);
        const QString signalId = QStringLiteral("pricing-signal:") +
                                 fingerprintDigest(idParts.join(QLatin1Char(':'))).left(32);
        const RateAnalyticsRequest& request = result_.request();
        pricingSignals_.append(PricingObservationSignal(
            signalId, code, request.metric().metricId(), {periodId_}, std::move(bucketIds),
            std::move(qualityCodes), request.minimumSignalNightCount(),
            request.minimumExactCoverage()));
    }

    QList<PricingObservationSignal> takeSorted() {
        std::sort(pricingSignals_.begin(), pricingSignals_.end(), [](const auto& a, const auto& b) {
            const QString codeA = base::enumText(a.code());
            const QString codeB = base::enumText(b.code());
            return codeA != codeB ? codeA < codeB : a.signalId() < b.signalId();
        });
        return std::move(pricingSignals_);
    }

    static void sortDistinct(QList<QString>& texts) {
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    }

private:
    const RateAnalyticsResult& result_;
    const QString& signalSetId_;
    QString periodId_;
    QList<PricingObservationSignal> pricingSignals_;
};

}  // namespace

RateAnalyticsOutcome<PricingSignalResult> PricingReviewSignalEngine::generate(
    const RateAnalyticsResult& currentRateResult, const QString& signalSetId) {
    if (!isStableFinanceId(signalSetId)) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::malformedStableId,
                                     kPricingReviewSignalEngineOperation);
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"rate-analysis");
    if (!registered.isSuccess() ||
        *registered != currentRateResult.request().calculationVersion()) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::calculationVersionMismatch,
                                     kPricingReviewSignalEngineOperation);
    }

    SignalBuilder builder(currentRateResult, signalSetId);
    QList<QString> suppressed;
    const bool incomplete = currentRateResult.quality() == RateAnalyticsQuality::incomplete;
    const RateBucket* portfolio = currentRateResult.portfolioBucket();
    if (incomplete) {
        builder.add(PricingSignalCode::nightlyDataIncomplete,
                    portfolio ? QList<const RateBucket*>{portfolio} : QList<const RateBucket*>{});
    }
    if (portfolio && builder.coverageBelowMinimum(*portfolio)) {
        builder.add(PricingSignalCode::exactCoverageInsufficient, {portfolio});
    }
    suppressed.append(QStringLiteral("realized_rate_change_missing_prior_period"));

    const RateBucket* weekend =
        currentRateResult.bucket(RateDimension::weekendClass, QStringLiteral("weekend"));
    const RateBucket* weekday =
        currentRateResult.bucket(RateDimension::weekendClass, QStringLiteral("weekday"));
    if (builder.sufficient(weekend) && builder.sufficient(weekday)) {
        const int order = weekend->exactRateMinorUnitsPerNight().compareTo(
            weekday->exactRateMinorUnitsPerNight());
        if (order != 0) {
            builder.add(order > 0 ? PricingSignalCode::weekendAboveWeekday
                                  : PricingSignalCode::weekendBelowWeekday,
                        {weekend, weekday});
        }
    } else {
        suppressed.append(QStringLiteral("weekend_weekday_insufficient_data"));
    }

    bool anyTag = false;
    const ExactRatio& minimumCoverage = currentRateResult.request().minimumExactCoverage();
    const std::int64_t minimumNights = currentRateResult.request().minimumSignalNightCount();
    for (const RateBucket& bucket : currentRateResult.buckets()) {
        if (bucket.dimension() != RateDimension::dateTag) {
            continue;
        }
        anyTag = true;
        if (!bucket.target() || !bucket.targetVarianceActualMinusTarget()) {
            suppressed.append(QStringLiteral("tag_target_missing:") + bucket.dimensionKey());
        } else if (incomplete || bucket.bookedNightCount() < minimumNights ||
                   bucket.exactCoverage().compareTo(minimumCoverage) < 0) {
            suppressed.append(QStringLiteral("tag_target_insufficient:") + bucket.dimensionKey());
        } else {
            const int sign = sgn(bucket.targetVarianceActualMinusTarget()->numerator());
            if (sign != 0) {
                builder.add(sign > 0 ? PricingSignalCode::taggedPeriodAboveLocalTarget
                                     : PricingSignalCode::taggedPeriodBelowLocalTarget,
                            {&bucket});
            }
        }
    }
    if (!anyTag) {
        suppressed.append(QStringLiteral("tag_target_no_tagged_nights"));
    }

    QList<PricingObservationSignal> pricingSignals = builder.takeSorted();
    SignalBuilder::sortDistinct(suppressed);
    base::JsonArray signalsJson;
    for (const PricingObservationSignal& signal : pricingSignals) {
        signalsJson.append(signal.toJson());
    }
    const base::JsonObject fingerprintInput{
        {QStringLiteral("signal_set_id"), signalSetId},
        {QStringLiteral("current"), currentRateResult.resultFingerprint()},
        {QStringLiteral("prior"), base::JsonValue()},
        {QStringLiteral("signals"), std::move(signalsJson)},
        {QStringLiteral("suppressed"), jsonTextList(suppressed)},
        {QStringLiteral("calculation_version"), registered->toJson()},
    };
    QString fingerprint = compactJsonDigest(base::JsonValue(fingerprintInput));
    return PricingSignalResult(signalSetId, currentRateResult, std::move(pricingSignals),
                               std::move(suppressed), *registered, std::move(fingerprint));
}

}  // namespace corvel::engine
