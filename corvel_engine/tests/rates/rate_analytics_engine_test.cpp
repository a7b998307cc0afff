#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/rates/rate_test_support.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

using corvel::engine::fixtures::compact;

const RateBucket& bucketOf(const RateAnalyticsResult& result, RateDimension dimension,
                           const char* key) {
    const RateBucket* bucket = result.bucket(dimension, QString::fromLatin1(key));
    if (!bucket) {
        throw std::runtime_error(std::string("no bucket ") + key);
    }
    return *bucket;
}

template <class T>
void expectRateFailure(const RateAnalyticsOutcome<T>& outcome, RateAnalyticsFailureCode code,
                       const char* operation, const QList<QString>& safeIds = {}) {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), RateAnalyticsFailure(code, QString::fromLatin1(operation), safeIds))
        << outcome.error().toString().toStdString();
}

NightlyAllocation incompleteAllocation(const StayRecipe& recipe) {
    const NightlyAllocationRequest request = requestFor(recipe).value();
    return NightlyAllocation::build(NightlyAllocationCoverage::incomplete, std::nullopt, {},
                                    request, {});
}

}  // namespace

TEST(RateAnalyticsEngineTest, EmptyAndIncompleteRuns) {
    const RateAnalyticsResult empty = ratesFor({});
    EXPECT_TRUE(empty.buckets().isEmpty());
    EXPECT_EQ(empty.quality(), RateAnalyticsQuality::notApplicable);
    EXPECT_TRUE(empty.warningCodes().isEmpty());
    EXPECT_EQ(empty.portfolioBucket(), nullptr);
    EXPECT_EQ(ratesFor({}, {.scope = corvel::engine::testing::portfolioScope({"p1"}, true)})
                  .warningCodes(),
              QList<QString>{"scope_nonadditive"});

    const NightlyAllocation incomplete = incompleteAllocation({});
    const RateAnalyticsResult result = ratesFor({incomplete});
    EXPECT_TRUE(result.buckets().isEmpty());
    EXPECT_EQ(result.quality(), RateAnalyticsQuality::incomplete);
    EXPECT_EQ(result.warningCodes(), QList<QString>{"incomplete_nightly_allocation_excluded"});
    EXPECT_EQ(
        result.exclusionTraces(),
        QList<RateAllocationExclusion>{RateAllocationExclusion(
            incomplete.resultId(), RateAllocationExclusionCode::incompleteNightlyAllocation)});
}

TEST(RateAnalyticsEngineTest, CountsOnlyNightsInsideThePeriodAndExcludesForeignAllocations) {
    const NightlyAllocation straddling = allocationFor(
        {.stayId = "s-straddle", .checkIn = "2024-04-29", .checkOut = "2024-05-03", .total = 400});
    const NightlyAllocation otherListing = allocationFor({.stayId = "s-p9", .propertyId = "p9"});
    const NightlyAllocation otherPortfolio =
        allocationFor({.stayId = "s-port", .portfolioId = "portfolio-2"});
    const NightlyAllocation archived = allocationFor({.stayId = "s-arch", .archived = true});
    const NightlyAllocation june =
        allocationFor({.stayId = "s-june", .checkIn = "2024-06-01", .checkOut = "2024-06-03"});
    const RateAnalyticsResult result =
        ratesFor({straddling, otherListing, otherPortfolio, archived, june});

    const RateBucket& portfolio = *result.portfolioBucket();
    EXPECT_EQ(portfolio.bookedNightCount(), 2);
    EXPECT_EQ(portfolio.totalAccommodationRevenue(), money(200));
    EXPECT_EQ(portfolio.trace().nightKeys(), (QList<QString>{"p1:2024-05-01", "p1:2024-05-02"}));
    EXPECT_EQ(result.quality(), RateAnalyticsQuality::mixed);
    EXPECT_EQ(result.inputTraces().size(), 5);

    QList<std::pair<QString, RateAllocationExclusionCode>> expected{
        {otherListing.resultId(), RateAllocationExclusionCode::outOfScope},
        {otherPortfolio.resultId(), RateAllocationExclusionCode::outOfScope},
        {archived.resultId(), RateAllocationExclusionCode::archivedProperty},
        {june.resultId(), RateAllocationExclusionCode::outsidePeriod},
    };
    std::sort(expected.begin(), expected.end());
    QList<std::pair<QString, RateAllocationExclusionCode>> actual;
    for (const RateAllocationExclusion& exclusion : result.exclusionTraces()) {
        actual.append({exclusion.allocationResultId(), exclusion.reason()});
    }
    EXPECT_EQ(actual, expected);

    // Archived listings count when the scope includes them.
    const RateAnalyticsResult withArchived =
        ratesFor({archived}, {.scope = corvel::engine::testing::portfolioScope(
                                  {"p1", "p2", "p3"}, false, ArchiveRule::includeArchived)});
    EXPECT_EQ(withArchived.portfolioBucket()->bookedNightCount(), 3);
}

TEST(RateAnalyticsEngineTest, RepeatedAllocationsCountOnceUnlessTheyDisagree) {
    const NightlyAllocation allocation = allocationFor({});
    const RateAnalyticsResult result = ratesFor({allocation, allocation});
    EXPECT_EQ(result.inputTraces().size(), 1);
    EXPECT_EQ(result.portfolioBucket()->bookedNightCount(), 3);

    const NightlyAllocation sameIdOtherContent = incompleteAllocation({});
    ASSERT_EQ(sameIdOtherContent.resultId(), allocation.resultId());
    expectRateFailure(RateAnalyticsEngine::calculate({allocation, sameIdOtherContent},
                                                     rateRequestFor({}).value()),
                      RateAnalyticsFailureCode::duplicateConflict, "rate_analytics_calculate",
                      {allocation.resultId()});

    // Two allocations of one stay produce the same derived line ids.
    const NightlyAllocation renamed = allocationFor({.requestId = "request-again"});
    const RateAnalyticsOutcome<RateAnalyticsResult> twice =
        RateAnalyticsEngine::calculate({allocation, renamed}, rateRequestFor({}).value());
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().code(), RateAnalyticsFailureCode::duplicateConflict);

    const NightlyAllocation euros = allocationFor({.currencyCode = "EUR"});
    expectRateFailure(RateAnalyticsEngine::calculate({euros}, rateRequestFor({}).value()),
                      RateAnalyticsFailureCode::currencyMismatch, "rate_analytics_calculate",
                      {euros.resultId()});
}

TEST(RateAnalyticsEngineTest, OverlappingRecordsOfOneNightCollapseIntoOneMixedFact) {
    const NightlyAllocation derived = allocationFor(
        {.stayId = "s-a", .checkIn = "2024-05-06", .checkOut = "2024-05-07", .total = 700});
    const NightlyAllocation exact =
        allocationFor({.stayId = "s-b",
                       .checkIn = "2024-05-06",
                       .checkOut = "2024-05-07",
                       .total = 300,
                       .exact = {exactLine("exact-b", "2024-05-06", 300, "s-b")}});
    const RateAnalyticsResult result = ratesFor({derived, exact});
    const RateBucket& night = bucketOf(result, RateDimension::property, "p1");
    EXPECT_EQ(night.bookedNightCount(), 1);
    EXPECT_EQ(night.totalAccommodationRevenue(), money(1000));
    EXPECT_EQ(night.coverage(), NightlyAllocationCoverage::mixed);
    EXPECT_EQ(night.exactCoverage(), ExactRatio::zero());
    EXPECT_EQ(night.trace().stayIds(), (QList<QString>{"s-a", "s-b"}));
    EXPECT_EQ(night.trace().lineIds().size(), 2);
    EXPECT_NE(result.bucket(RateDimension::nightlyProvenance, QStringLiteral("mixed")), nullptr);
}

TEST(RateAnalyticsEngineTest, WeekendRulesAndTheirDefault) {
    // Wednesday 2024-05-01 to Monday 2024-05-13: twelve nights.
    const NightlyAllocation stay =
        allocationFor({.checkIn = "2024-05-01", .checkOut = "2024-05-13", .total = 1200});
    const RateAnalyticsResult byDefault = ratesFor({stay});
    const RateBucket& weekend = bucketOf(byDefault, RateDimension::weekendClass, "weekend");
    EXPECT_EQ(weekend.trace().nightKeys(),
              (QList<QString>{"p1:2024-05-03", "p1:2024-05-04", "p1:2024-05-10", "p1:2024-05-11"}));
    EXPECT_EQ(weekend.trace().weekendRuleIds(), QList<QString>{"product-default-fri-sat-v1"});
    EXPECT_EQ(bucketOf(byDefault, RateDimension::isoWeekday, "3").bookedNightCount(), 2);
    EXPECT_EQ(bucketOf(byDefault, RateDimension::isoWeekday, "7").bookedNightCount(), 2);

    const EffectiveWeekendRule satSun =
        EffectiveWeekendRule::create(std::nullopt, QStringLiteral("p1"), QStringLiteral("rule-1"),
                                     day("2024-05-08"), {7, 6})
            .value();
    const RateAnalyticsResult ruled = ratesFor({stay}, {.rules = {satSun}});
    const RateBucket& ruledWeekend = bucketOf(ruled, RateDimension::weekendClass, "weekend");
    EXPECT_EQ(ruledWeekend.trace().nightKeys(),
              (QList<QString>{"p1:2024-05-03", "p1:2024-05-04", "p1:2024-05-11", "p1:2024-05-12"}));
    EXPECT_EQ(ruledWeekend.trace().weekendRuleIds(),
              (QList<QString>{"product-default-fri-sat-v1", "rule-1"}));
}

TEST(RateAnalyticsEngineTest, GroupsAndTagsThatOverlapAreNonAdditive) {
    const NightlyAllocation p1 = allocationFor({.stayId = "s1", .propertyId = "p1"});
    const NightlyAllocation p2 = allocationFor({.stayId = "s2", .propertyId = "p2"});
    const RateAnalyticsResult result = ratesFor(
        {p1, p2},
        {.groups = {RatePropertyGroup::create(QStringLiteral("g-a"), false, {"p1", "p2"}).value(),
                    RatePropertyGroup::create(QStringLiteral("g-b"), false, {"p2"}).value(),
                    RatePropertyGroup::create(QStringLiteral("g-c"), false, {"p3"}).value()},
         .tags = {tag("festival"), tag("holiday")},
         .assignments = {tagged("as-1", "festival", "2024-05-01"),
                         tagged("as-2", "holiday", "2024-05-01"),
                         tagged("as-3", "holiday", "2024-05-02", "p2")}});
    EXPECT_TRUE(bucketOf(result, RateDimension::propertyGroup, "g-a").nonAdditive());
    EXPECT_TRUE(bucketOf(result, RateDimension::propertyGroup, "g-b").nonAdditive());
    EXPECT_EQ(result.bucket(RateDimension::propertyGroup, QStringLiteral("g-c")), nullptr);
    EXPECT_EQ(bucketOf(result, RateDimension::propertyGroup, "g-a").bookedNightCount(), 6);

    const RateBucket& festival = bucketOf(result, RateDimension::dateTag, "festival");
    const RateBucket& holiday = bucketOf(result, RateDimension::dateTag, "holiday");
    EXPECT_TRUE(festival.nonAdditive());
    EXPECT_TRUE(festival.overlappingTags());
    EXPECT_TRUE(holiday.overlappingTags());
    EXPECT_EQ(holiday.bookedNightCount(), 2);
    EXPECT_FALSE(bucketOf(result, RateDimension::property, "p1").overlappingTags());
    EXPECT_EQ(result.warningCodes(), QList<QString>{"overlapping_tag_views_nonadditive"});

    // Buckets are ordered by dimension wire text, then key.
    QList<QString> order;
    for (const RateBucket& bucket : result.buckets()) {
        order.append(base::enumText(bucket.dimension()) + QLatin1Char(':') + bucket.dimensionKey());
    }
    QList<QString> sortedOrder = order;
    std::sort(sortedOrder.begin(), sortedOrder.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char(':'), 0, 0) != b.section(QLatin1Char(':'), 0, 0)
                   ? a.section(QLatin1Char(':'), 0, 0) < b.section(QLatin1Char(':'), 0, 0)
                   : a < b;
    });
    EXPECT_EQ(order, sortedOrder);
    EXPECT_EQ(order.first(), QStringLiteral("calendar_month:2024-05"));
}

TEST(RateAnalyticsEngineTest, ExactRatesCoveragesKeysAndTargets) {
    const NightlyAllocation mixed = allocationFor(
        {.total = 1000,
         .exact = {exactLine("x1", "2024-05-01", 400), exactLine("x2", "2024-05-02", 300)}});
    const LocalRateTarget lateTarget =
        target("t-late", RateDimension::calendarMonth, "2024-05", 300, "2024-06-01");
    const LocalRateTarget propertyTarget = target("t-p1", RateDimension::property, "p1", 300);
    const RateAnalyticsResult result = ratesFor({mixed}, {.targets = {lateTarget, propertyTarget}});
    const RateBucket& bucket = bucketOf(result, RateDimension::property, "p1");
    EXPECT_EQ(bucket.exactRateMinorUnitsPerNight(), ratio(1000, 3));
    EXPECT_EQ(bucket.exactCoverage(), ratio(2, 3));
    EXPECT_EQ(bucket.coverage(), NightlyAllocationCoverage::mixed);
    EXPECT_EQ(bucket.target(), propertyTarget);
    EXPECT_EQ(bucket.targetVarianceActualMinusTarget(), ratio(100, 3));
    EXPECT_FALSE(bucketOf(result, RateDimension::calendarMonth, "2024-05").target().has_value());
    EXPECT_EQ(bucketOf(result, RateDimension::comparisonPeriod, "2024-05-01:2024-05-31")
                  .bookedNightCount(),
              3);
    EXPECT_EQ(bucket.bucketId(),
              QStringLiteral("rate-bucket:") + fingerprintDigest(u"rates-1:property:p1").left(32));
    EXPECT_TRUE(compact(bucket.toJson())
                    .startsWith(R"({"bucket_id":")" + bucket.bucketId().toUtf8() +
                                R"(","dimension":"property","dimension_key":"p1",)"
                                R"("total_accommodation_revenue":{"minor_units":"1000",)"
                                R"("currency_code":"USD"},"booked_night_count":3,)"
                                R"("exact_rate_minor_units_per_night":{"numerator":"1000",)"
                                R"("denominator":"3"},"exact_coverage":{"numerator":"2",)"
                                R"("denominator":"3"},"coverage":"mixed",)"));

    const NightlyAllocation ancient =
        allocationFor({.checkIn = "0987-05-10", .checkOut = "0987-05-11", .total = 5});
    const RateAnalyticsResult old =
        ratesFor({ancient}, {.period = mayPeriod("0987-05-01", "0987-05-31")});
    EXPECT_NE(old.bucket(RateDimension::calendarMonth, QStringLiteral("0987-05")), nullptr);
    EXPECT_NE(old.bucket(RateDimension::calendarYear, QStringLiteral("987")), nullptr);
    EXPECT_EQ(old.quality(), RateAnalyticsQuality::mixed);

    const QList<NightlyValueLine> allExact{exactLine("y1", "2024-05-01", 100),
                                           exactLine("y2", "2024-05-02", 100)};
    EXPECT_EQ(ratesFor({allocationFor({.checkOut = "2024-05-03", .total = 200, .exact = allExact})})
                  .quality(),
              RateAnalyticsQuality::complete);
}

TEST(RateAnalyticsEngineTest, ShuffledAllocationsGiveByteIdenticalResults) {
    QList<NightlyAllocation> allocations;
    const char* properties[] = {"p1", "p2", "p3"};
    for (int i = 0; i < 24; ++i) {
        const QByteArray stayId = "stay-" + QByteArray::number(i);
        const QByteArray checkIn = "2024-05-" + QByteArray::number(1 + i).rightJustified(2, '0');
        const QByteArray checkOut = "2024-05-" + QByteArray::number(3 + i).rightJustified(2, '0');
        allocations.append(allocationFor({.stayId = stayId.constData(),
                                          .propertyId = properties[i % 3],
                                          .checkIn = checkIn.constData(),
                                          .checkOut = checkOut.constData(),
                                          .total = 1000 + 37 * i}));
    }
    const RateConfig config{
        .groups = {RatePropertyGroup::create(QStringLiteral("g"), false, {"p1", "p3"}).value()},
        .tags = {tag("festival")},
        .assignments = {tagged("a1", "festival", "2024-05-10", "p2")}};
    const QByteArray reference = compact(ratesFor(allocations, config).toJson());
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(allocations.begin(), allocations.end(), random);
        EXPECT_EQ(compact(ratesFor(allocations, config).toJson()), reference);
    }
}

TEST(RateAnalyticsRequestTest, RefusesInconsistentConfiguration) {
    using Code = RateAnalyticsFailureCode;
    const char* op = "rate_analytics_request_create";
    const EffectiveWeekendRule fromJanuary =
        EffectiveWeekendRule::create(std::nullopt, QStringLiteral("p1"), QStringLiteral("r-jan"),
                                     day("2024-01-01"), {5, 6})
            .value();
    const EffectiveWeekendRule fromMarch =
        EffectiveWeekendRule::create(std::nullopt, QStringLiteral("p1"), QStringLiteral("r-mar"),
                                     day("2024-03-01"), {6, 7})
            .value();
    const EffectiveWeekendRule untilFebruary =
        EffectiveWeekendRule::create(day("2024-02-29"), QStringLiteral("p1"),
                                     QStringLiteral("r-jan"), day("2024-01-01"), {5, 6})
            .value();
    EXPECT_TRUE(rateRequestFor({.rules = {fromMarch, untilFebruary}}).has_value());
    expectRateFailure(rateRequestFor({.rules = {fromMarch, fromJanuary}}),
                      Code::overlappingEffectiveConfiguration, op);
    expectRateFailure(rateRequestFor({.targets = {target("t1", RateDimension::property, "p1", 10),
                                                  target("t2", RateDimension::property, "p1", 20,
                                                         "2024-04-01")}}),
                      Code::overlappingEffectiveConfiguration, op);
    expectRateFailure(rateRequestFor({.rules = {fromJanuary, untilFebruary}}),
                      Code::duplicateConflict, op);
    expectRateFailure(rateRequestFor({.analyticsId = "rates 1"}), Code::malformedStableId, op);
    expectRateFailure(rateRequestFor({.minimumExactCoverage = ratio(3, 2)}), Code::invalidRequest,
                      op);
    expectRateFailure(rateRequestFor({.scope = corvel::engine::testing::portfolioScope({"p2"}),
                                      .rules = {fromJanuary}}),
                      Code::invalidRequest, op);
    expectRateFailure(rateRequestFor({.assignments = {tagged("a1", "festival", "2024-05-01")}}),
                      Code::invalidRequest, op);
    const LocalRateTarget euroTarget =
        LocalRateTarget::create(currency("EUR"), RateDimension::portfolio,
                                QStringLiteral("portfolio-1"), std::nullopt,
                                QStringLiteral("accommodation_revenue_per_booked_night"),
                                day("2024-01-01"), QStringLiteral("t-eur"), ratio(1))
            .value();
    expectRateFailure(rateRequestFor({.targets = {euroTarget}}), Code::invalidRequest, op);
    expectRateFailure(
        RateAnalyticsRequest::create(QStringLiteral("r"), registered("comparison"), currency(),
                                     ratio(1, 2), mayPeriod(), {},
                                     corvel::engine::testing::portfolioScope(), {}, {}, {}, {}),
        Code::calculationVersionMismatch, op);

    const RateAnalyticsRequest request = rateRequestFor({}).value();
    EXPECT_EQ(request.requestedPeriod().preset(), PeriodPreset::custom);
    EXPECT_EQ(request.requestedPeriod().explicitStart(), day("2024-05-01"));
    const QByteArray json = compact(request.toJson());
    EXPECT_TRUE(json.contains(R"("default_weekend_iso_weekdays":[5,6])"));
    EXPECT_TRUE(json.contains(R"("basis":"basis_independent")"));
    EXPECT_TRUE(json.contains(R"("minimum_signal_night_count":2,"minimum_exact_coverage":)"
                              R"({"numerator":"1","denominator":"2"})"));
}

TEST(RateAnalyticsRequestTest, ConfigurationFactoriesCheckTheirValues) {
    using Code = RateAnalyticsFailureCode;
    expectRateFailure(EffectiveWeekendRule::create(day("2024-01-01"), QStringLiteral("p1"),
                                                   QStringLiteral("r1"), day("2024-02-01"), {6}),
                      Code::invalidRequest, "effective_weekend_rule_create", {"r1"});
    expectRateFailure(EffectiveWeekendRule::create(std::nullopt, QStringLiteral("p1"),
                                                   QStringLiteral("r1"), day("2024-02-01"), {}),
                      Code::invalidRequest, "effective_weekend_rule_create", {"r1"});
    expectRateFailure(EffectiveWeekendRule::create(std::nullopt, QStringLiteral("p1"),
                                                   QStringLiteral("r1"), day("2024-02-01"), {0, 6}),
                      Code::invalidRequest, "effective_weekend_rule_create", {"r1"});
    expectRateFailure(EffectiveWeekendRule::create(std::nullopt, QStringLiteral("p 1"),
                                                   QStringLiteral("r1"), day("2024-02-01"), {6}),
                      Code::malformedStableId, "effective_weekend_rule_create");
    expectRateFailure(LocalDateTag::create(QStringLiteral("-x")), Code::malformedStableId,
                      "local_date_tag_create");
    expectRateFailure(RatePropertyGroup::create(QStringLiteral("g"), false, {}),
                      Code::invalidRequest, "rate_property_group_create");
    expectRateFailure(LocalRateTarget::create(
                          currency(), RateDimension::isoWeekday, QStringLiteral("6"), std::nullopt,
                          QStringLiteral("accommodation_revenue_per_booked_night"),
                          day("2024-01-01"), QStringLiteral("t"), ratio(1)),
                      Code::invalidRequest, "local_rate_target_create", {"t"});
    expectRateFailure(
        LocalRateTarget::create(currency(), RateDimension::property, QStringLiteral("p1"),
                                std::nullopt, QStringLiteral("gross_revenue"), day("2024-01-01"),
                                QStringLiteral("t"), ratio(1)),
        Code::invalidRequest, "local_rate_target_create", {"t"});
    expectRateFailure(LocalRateTarget::create(
                          currency(), RateDimension::property, QStringLiteral("p1"), std::nullopt,
                          QStringLiteral("accommodation_revenue_per_booked_night"),
                          day("2024-01-01"), QStringLiteral("t"), ratio(-1)),
                      Code::invalidRequest, "local_rate_target_create", {"t"});
    EXPECT_EQ(isoWeekday(day("2024-05-06")), 1);
    EXPECT_EQ(isoWeekday(day("1999-12-26")), 7);
    EXPECT_EQ(isoWeekday(day("0001-01-01")), 1);
}

TEST(RateAnalyticsEngineTest, FingerprintIsTheDigestOfTheDocumentedMap) {
    const NightlyAllocation first =
        allocationFor({.total = 1000, .exact = {exactLine("x1", "2024-05-02", 400)}});
    const NightlyAllocation second = allocationFor({.stayId = "s2",
                                                    .propertyId = "p2",
                                                    .checkIn = "2024-05-20",
                                                    .checkOut = "2024-05-23",
                                                    .total = 999});
    const NightlyAllocation outside = allocationFor({.stayId = "s3", .propertyId = "p9"});
    const RateAnalyticsResult result = ratesFor(
        {second, outside, first},
        {.scope = corvel::engine::testing::portfolioScope({"p1", "p2", "p3"}, true),
         .groups = {RatePropertyGroup::create(QStringLiteral("g"), false, {"p1", "p2"}).value()},
         .tags = {tag("festival")},
         .assignments = {tagged("a1", "festival", "2024-05-02")},
         .targets = {target("t1", RateDimension::property, "p2", 333)}});

    base::JsonArray buckets;
    for (const RateBucket& bucket : result.buckets()) {
        buckets.append(bucket.toJson());
    }
    base::JsonArray inputs;
    for (const NightlyAllocation& allocation : result.inputTraces()) {
        inputs.append(allocation.resultFingerprint());
    }
    base::JsonArray exclusions;
    for (const RateAllocationExclusion& exclusion : result.exclusionTraces()) {
        exclusions.append(exclusion.toJson());
    }
    base::JsonArray warnings;
    for (const QString& warning : result.warningCodes()) {
        warnings.append(warning);
    }
    const base::JsonObject documented{
        {QStringLiteral("request"), result.request().toJson()},
        {QStringLiteral("quality"), base::enumText(result.quality())},
        {QStringLiteral("buckets"), buckets},
        {QStringLiteral("input_fingerprints"), inputs},
        {QStringLiteral("exclusions"), exclusions},
        {QStringLiteral("warnings"), warnings},
    };
    EXPECT_EQ(result.resultFingerprint(), compactJsonDigest(base::JsonValue(documented)));
    EXPECT_EQ(result.toJson().value(QStringLiteral("result_fingerprint_sha256")),
              base::JsonValue(result.resultFingerprint()));
}

// The walk goes through the allocations in result id order: a line id met a
// second time, or an allocation in another currency, refuses the run, and the
// first of the two the walk meets is the one reported.
TEST(RateAnalyticsEngineTest, RefusalNamesWhatTheWalkMeetsFirst) {
    const NightlyAllocation first =
        allocationFor({.stayId = "s-1", .exact = {exactLine("x-1", "2024-05-01", 300, "s-1")}});
    const NightlyAllocation repeating =
        allocationFor({.stayId = "s-2",
                       .checkIn = "2024-05-10",
                       .checkOut = "2024-05-12",
                       .exact = {exactLine("x-1", "2024-05-11", 300, "s-2")}});
    const NightlyAllocation& later = first.resultId() < repeating.resultId() ? repeating : first;
    // Allocations in another currency on either side of the later one.
    std::optional<NightlyAllocation> eurosBefore;
    std::optional<NightlyAllocation> eurosAfter;
    for (int i = 0; i < 40 && (!eurosBefore || !eurosAfter); ++i) {
        const QByteArray stayId = "s-eur-" + QByteArray::number(i);
        NightlyAllocation euros = allocationFor({.stayId = stayId.constData(),
                                                 .checkIn = "2024-05-20",
                                                 .checkOut = "2024-05-22",
                                                 .currencyCode = "EUR"});
        (euros.resultId() < later.resultId() ? eurosBefore : eurosAfter) = euros;
    }
    ASSERT_TRUE(eurosBefore && eurosAfter);
    const RateAnalyticsFailure duplicate(RateAnalyticsFailureCode::duplicateConflict,
                                         "rate_analytics_calculate", {"x-1"});
    const auto currency = [](const NightlyAllocation& euros) {
        return RateAnalyticsFailure(RateAnalyticsFailureCode::currencyMismatch,
                                    "rate_analytics_calculate", {euros.resultId()});
    };
    struct Case {
        QList<NightlyAllocation> allocations;
        RateAnalyticsFailure expected;
    };
    const Case cases[] = {
        {{repeating, first}, duplicate},
        {{*eurosAfter, first}, currency(*eurosAfter)},
        {{first, *eurosBefore, repeating}, currency(*eurosBefore)},
        {{first, *eurosAfter, repeating}, duplicate},
    };
    for (const Case& c : cases) {
        const RateAnalyticsOutcome<RateAnalyticsResult> outcome =
            RateAnalyticsEngine::calculate(c.allocations, rateRequestFor({}).value());
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), c.expected) << outcome.error().toString().toStdString();
    }
}
