#include "corvel_engine/pricing/pricing_review_signal_engine.h"
#include "corvel_engine/tests/rates/rate_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

// A stay from Wednesday 2024-05-01 whose every night is given exactly; the
// default weekend is Friday 05-03 and Saturday 05-04.
NightlyAllocation exactStay(const QList<std::int64_t>& amounts, const char* stayId = "stay-1") {
    QList<NightlyValueLine> lines;
    std::int64_t total = 0;
    LocalDate night = day("2024-05-01");
    QList<QByteArray> ids;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const QString lineId = QString::fromLatin1(stayId) + QStringLiteral("-n%1").arg(i);
        lines.append(NightlyValueLine::authoritative(money(amounts[i]), lineId, night,
                                                     QStringLiteral("p1"),
                                                     NightlyValueProvenance::sourceProvidedExact,
                                                     {}, QString::fromLatin1(stayId))
                         .value());
        total += amounts[i];
        night = night.addDays(1).value();
    }
    const QByteArray checkOut = night.toIso8601String().toLatin1();
    return allocationFor(
        {.stayId = stayId, .checkOut = checkOut.constData(), .total = total, .exact = lines});
}

PricingSignalResult signalsFor(const RateAnalyticsResult& rates,
                               const char* signalSetId = "pricing-signals:rates-1") {
    return PricingReviewSignalEngine::generate(rates, QString::fromLatin1(signalSetId)).value();
}

QList<PricingSignalCode> codesOf(const PricingSignalResult& result) {
    QList<PricingSignalCode> codes;
    for (const PricingObservationSignal& signal : result.pricingSignals()) {
        codes.append(signal.code());
    }
    return codes;
}

}  // namespace

TEST(PricingReviewSignalEngineTest, IncompleteDataWithoutBuckets) {
    const NightlyAllocation incomplete = NightlyAllocation::build(
        NightlyAllocationCoverage::incomplete, std::nullopt, {}, requestFor({}).value(), {});
    const PricingSignalResult result = signalsFor(ratesFor({incomplete}));
    ASSERT_EQ(result.pricingSignals().size(), 1);
    const PricingObservationSignal& signal = result.pricingSignals().first();
    EXPECT_EQ(signal.code(), PricingSignalCode::nightlyDataIncomplete);
    EXPECT_TRUE(signal.bucketIds().isEmpty());
    EXPECT_EQ(signal.qualityCodes(), QList<QString>{"incomplete"});
    EXPECT_EQ(signal.periodIds(), QList<QString>{"2024-05-01:2024-05-31"});
    EXPECT_EQ(result.suppressedRuleCodes(),
              (QList<QString>{"realized_rate_change_missing_prior_period",
                              "tag_target_no_tagged_nights", "weekend_weekday_insufficient_data"}));
    const QByteArray json = base::writeCompactJson(base::JsonValue(signal.toJson()));
    EXPECT_TRUE(
        json.contains(R"("code":"nightly_data_incomplete",)"
                      R"("label_key":"finance.pricing_signal.nightly_data_incomplete.label",)"
                      R"("help_key":"finance.pricing_signal.nightly_data_incomplete.help")"));
    EXPECT_TRUE(json.endsWith(R"("sufficiency_thresholds":{"minimum_night_count":2,)"
                              R"("minimum_exact_coverage":{"numerator":"1","denominator":"2"}},)"
                              R"("observational_only":true,"market_data_used":false,)"
                              R"("prescribes_price":false,"write_back_authorized":false})"));
}

TEST(PricingReviewSignalEngineTest, WeekendAgainstWeekday) {
    struct Case {
        QList<std::int64_t> amounts;  // Wed, Thu, Fri, Sat, Sun
        QList<PricingSignalCode> codes;
        bool suppressed;
    };
    const Case cases[] = {
        {{100, 100, 200, 200, 100}, {PricingSignalCode::weekendAboveWeekday}, false},
        {{100, 100, 50, 50, 100}, {PricingSignalCode::weekendBelowWeekday}, false},
        {{100, 100, 100, 100, 100}, {}, false},
        // One weekend night is not enough evidence.
        {{100, 100, 200}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amounts.size());
        const PricingSignalResult result = signalsFor(ratesFor({exactStay(c.amounts)}));
        EXPECT_EQ(codesOf(result), c.codes);
        EXPECT_EQ(result.suppressedRuleCodes().contains(
                      QStringLiteral("weekend_weekday_insufficient_data")),
                  c.suppressed);
        if (!c.codes.isEmpty()) {
            EXPECT_EQ(result.pricingSignals().first().bucketIds().size(), 2);
            EXPECT_EQ(result.pricingSignals().first().qualityCodes(),
                      (QList<QString>{"complete", "exact"}));
        }
    }
}

TEST(PricingReviewSignalEngineTest, TaggedPeriodsAgainstTheOwnersTargets) {
    // Festival: Wed and Thu at 150; school: Fri and Sat at 200; quiet: Sun alone.
    const RateConfig config{
        .tags = {tag("festival"), tag("school"), tag("quiet"), tag("unused")},
        .assignments = {tagged("a1", "festival", "2024-05-01"),
                        tagged("a2", "festival", "2024-05-02"),
                        tagged("a3", "school", "2024-05-03"), tagged("a4", "school", "2024-05-04"),
                        tagged("a5", "quiet", "2024-05-05")},
        .targets = {target("t-fest", RateDimension::dateTag, "festival", 150),
                    target("t-quiet", RateDimension::dateTag, "quiet", 10),
                    target("t-old", RateDimension::dateTag, "school", 500, "2023-01-01",
                           day("2023-12-31"))}};
    const RateAnalyticsResult rates = ratesFor({exactStay({150, 150, 200, 200, 90})}, config);
    PricingSignalResult result = signalsFor(rates);
    // Festival equals its target: neither a signal nor a suppressed code.
    EXPECT_EQ(codesOf(result), QList<PricingSignalCode>{PricingSignalCode::weekendAboveWeekday});
    EXPECT_EQ(result.suppressedRuleCodes(),
              (QList<QString>{"realized_rate_change_missing_prior_period",
                              "tag_target_insufficient:quiet", "tag_target_missing:school"}));

    RateConfig above = config;
    above.targets = {target("t-fest", RateDimension::dateTag, "festival", 100),
                     target("t-school", RateDimension::dateTag, "school", 300)};
    result = signalsFor(ratesFor({exactStay({150, 150, 200, 200, 90})}, above));
    EXPECT_EQ(codesOf(result),
              (QList<PricingSignalCode>{PricingSignalCode::taggedPeriodAboveLocalTarget,
                                        PricingSignalCode::taggedPeriodBelowLocalTarget,
                                        PricingSignalCode::weekendAboveWeekday}));
    EXPECT_TRUE(result.suppressedRuleCodes().contains(QStringLiteral("tag_target_missing:quiet")));
}

TEST(PricingReviewSignalEngineTest, TooLittleExactData) {
    // Derived nights only: exact coverage 0 is below 1/2.
    const RateAnalyticsResult rates = ratesFor({allocationFor({.checkOut = "2024-05-06"})});
    const PricingSignalResult result = signalsFor(rates);
    EXPECT_EQ(codesOf(result),
              QList<PricingSignalCode>{PricingSignalCode::exactCoverageInsufficient});
    EXPECT_EQ(result.pricingSignals().first().bucketIds(),
              QList<QString>{rates.portfolioBucket()->bucketId()});
    EXPECT_EQ(result.pricingSignals().first().qualityCodes(), (QList<QString>{"derived", "mixed"}));
    EXPECT_TRUE(
        result.suppressedRuleCodes().contains(QStringLiteral("weekend_weekday_insufficient_data")));
}

TEST(PricingReviewSignalEngineTest, IdsAndFingerprintFollowTheSignalSet) {
    const RateAnalyticsResult rates = ratesFor({exactStay({100, 100, 200, 200, 100})});
    const PricingSignalResult first = signalsFor(rates);
    const PricingSignalResult again = signalsFor(rates);
    const PricingSignalResult other = signalsFor(rates, "pricing-signals:other");
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(first.toJson())),
              base::writeCompactJson(base::JsonValue(again.toJson())));
    EXPECT_NE(first.resultFingerprint(), other.resultFingerprint());
    ASSERT_EQ(first.pricingSignals().size(), other.pricingSignals().size());
    for (qsizetype i = 0; i < first.pricingSignals().size(); ++i) {
        EXPECT_NE(first.pricingSignals()[i].signalId(), other.pricingSignals()[i].signalId());
    }
    const base::JsonObject json = first.toJson();
    EXPECT_EQ(*json.find(QStringLiteral("prior_rate_result_fingerprint")), base::JsonValue());
    EXPECT_EQ(*json.find(QStringLiteral("current_rate_result_fingerprint")),
              base::JsonValue(rates.resultFingerprint()));

    const RateAnalyticsOutcome<PricingSignalResult> refused =
        PricingReviewSignalEngine::generate(rates, QStringLiteral("bad id"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), RateAnalyticsFailure(RateAnalyticsFailureCode::malformedStableId,
                                                    "pricing_review_signals_generate"));
}
