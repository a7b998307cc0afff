#include "corvel_engine/stage_a/building_cost_allocation_plan.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/stage_a/building_fixtures.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::fixtures;

namespace {

StageATargetSnapshot periodPlanListings(const QList<QString>& ids = {"p1", "p2"}) {
    QList<StageATargetProperty> properties;
    for (const QString& id : ids) {
        properties.append(StageATargetProperty(id, properties.size()));
    }
    return StageATargetSnapshot::create("snap1", "pf1", StageATargetKind::propertyGroup,
                                        QStringLiteral("g1"), properties, 1)
        .value();
}

BuildingCostPeriodInput periodPlanPeriod(
    const BuildingAreaBasisInput& basis, std::int64_t amount,
    BuildingPeriodAmountBasis amountBasis = BuildingPeriodAmountBasis::documented) {
    return BuildingCostPeriodInput{
        .basis = BuildingAreaBasis::create(basis).value(),
        .targetSnapshot = periodPlanListings(),
        .amount = money(amount),
        .amountBasis = amountBasis,
    };
}

BuildingCostPeriodInput periodPlanPeriod(const LocalDate& start, const LocalDate& end,
                                         std::int64_t amount) {
    return periodPlanPeriod(buildingInput(start, end), amount);
}

StageAResult<BuildingCostAllocationPlan> periodPlanOf(QList<BuildingCostPeriodInput> periods,
                                                      std::int64_t amount,
                                                      const LocalDate& start = date(2024, 1, 1),
                                                      const LocalDate& end = date(2024, 1, 31),
                                                      const QString& requestId = "plan1") {
    return BuildingCostAllocationPlan::preview(
        CalculationVersionRegistry::lookupById(u"stage-a-allocation").value(),
        servicePeriod(start, end), money(amount), "expense1", std::move(periods), requestId, 3);
}

void periodPlanExpectRefused(const StageAResult<BuildingCostAllocationPlan>& result,
                             StageAFailureCode code) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(base::enumText(result.error().code()), base::enumText(code));
    EXPECT_EQ(result.error().operation(), QStringLiteral("building_period_plan"));
    EXPECT_TRUE(result.error().safeIds().isEmpty());
}

QList<std::pair<QString, base::BigInteger>> periodPlanTotals(std::int64_t p1, std::int64_t p2) {
    return {{"p1", base::BigInteger(static_cast<long>(p1))},
            {"p2", base::BigInteger(static_cast<long>(p2))}};
}

}  // namespace

TEST(BuildingCostAllocationPlanTest, OnePeriodOverTheWholeBillIsItsOwnSplit) {
    const BuildingCostAllocationPlan one =
        periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 31), 1001)}, 1001).value();
    ASSERT_EQ(one.periodPreviews().size(), 1);
    EXPECT_EQ(one.propertyTotalsMinor(), periodPlanTotals(400, 501));
    EXPECT_EQ(one.privateExcludedMinor(), 100);
    EXPECT_EQ(one.periodPreviews()[0].privateExcludedAmount(), money(100));
    EXPECT_EQ(one.propertyTotalMinor("p2"), base::BigInteger(501));
    EXPECT_EQ(one.propertyTotalMinor("p3"), std::nullopt);
}

TEST(BuildingCostAllocationPlanTest, SortsPeriodsAndSumsEachListingOverThem) {
    const BuildingCostAllocationPlan twoPeriods =
        periodPlanOf({periodPlanPeriod(buildingInput(date(2024, 1, 16), date(2024, 1, 31)), 400,
                                       BuildingPeriodAmountBasis::reviewedSchedule),
                      periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 15), 600)},
                     1000)
            .value();
    ASSERT_EQ(twoPeriods.periodPreviews().size(), 2);
    EXPECT_EQ(twoPeriods.periodPreviews()[0].request().originalAmount(), money(600));
    EXPECT_EQ(twoPeriods.amountBases(),
              (QList<BuildingPeriodAmountBasis>{BuildingPeriodAmountBasis::documented,
                                                BuildingPeriodAmountBasis::reviewedSchedule}));
    // 600 gives 240/300/60, 400 gives 160/200/40.
    EXPECT_EQ(twoPeriods.propertyTotalsMinor(), periodPlanTotals(400, 500));
    EXPECT_EQ(twoPeriods.privateExcludedMinor(), 100);

    // Period request ids: distinct per periodPlanPeriod, the same for the same periodPlanOf and
    // dates.
    const QString firstId = twoPeriods.periodPreviews()[0].request().requestId();
    const QString secondId = twoPeriods.periodPreviews()[1].request().requestId();
    EXPECT_TRUE(firstId.startsWith("building-period:"));
    EXPECT_EQ(firstId.size(), 16 + 64);
    EXPECT_NE(firstId, secondId);
    const BuildingCostAllocationPlan again =
        periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 15), 600),
                      periodPlanPeriod(date(2024, 1, 16), date(2024, 1, 31), 400)},
                     1000)
            .value();
    EXPECT_EQ(again.periodPreviews()[0].request().requestId(), firstId);
    const BuildingCostAllocationPlan otherPlan =
        periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 31), 1000)}, 1000,
                     date(2024, 1, 1), date(2024, 1, 31), "plan2")
            .value();
    EXPECT_NE(otherPlan.periodPreviews()[0].request().requestId(),
              periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 31), 1000)}, 1000)
                  .value()
                  .periodPreviews()[0]
                  .request()
                  .requestId());
}

TEST(BuildingCostAllocationPlanTest, PeriodsMustTileTheBillPeriod) {
    struct Case {
        const char* name;
        QList<std::pair<int, int>> days;  // January 2024, inclusive
    };
    const Case cases[] = {
        {"gap between the 15th and the 17th", {{1, 15}, {17, 31}}},
        {"the 16th twice", {{1, 16}, {16, 31}}},
        {"starting after the bill", {{2, 31}}},
        {"ending before the bill", {{1, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<BuildingCostPeriodInput> periods;
        for (const auto& [first, last] : c.days) {
            periods.append(periodPlanPeriod(date(2024, 1, first), date(2024, 1, last), 0));
        }
        periodPlanExpectRefused(periodPlanOf(periods, 0),
                                StageAFailureCode::buildingPeriodReviewRequired);
    }
    periodPlanExpectRefused(periodPlanOf({}, 0), StageAFailureCode::buildingPeriodReviewRequired);
}

TEST(BuildingCostAllocationPlanTest, AtMost2400Periods) {
    QList<BuildingCostPeriodInput> periods;
    LocalDate day = date(2024, 1, 1);
    for (int i = 0; i < 2401; ++i) {
        periods.append(periodPlanPeriod(day, day, 1));
        day = day.addDays(1).value();
    }
    const LocalDate last = periods.last().basis.costPeriod().end();
    periodPlanExpectRefused(periodPlanOf(periods, 2401, date(2024, 1, 1), last),
                            StageAFailureCode::buildingPeriodReviewRequired);
    periods.removeLast();
    const StageAResult<BuildingCostAllocationPlan> full =
        periodPlanOf(periods, 2400, date(2024, 1, 1), periods.last().basis.costPeriod().end());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->periodPreviews().size(), 2400);
}

TEST(BuildingCostAllocationPlanTest, EachLayoutRevisionMeansOneLayout) {
    BuildingAreaBasisInput second = buildingInput(date(2024, 1, 16), date(2024, 1, 31));
    const BuildingCostPeriodInput first =
        periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 15), 600);

    BuildingAreaBasisInput changedArea = second;
    changedArea.portions[0] = BuildingPhysicalPortion("A", squareMetres(45));
    periodPlanExpectRefused(periodPlanOf({first, periodPlanPeriod(changedArea, 400)}, 1000),
                            StageAFailureCode::invalidTargetSnapshot);

    BuildingAreaBasisInput changedMapping = second;
    changedMapping.mappings[1] = listingOn("p2", {"A"});
    changedMapping.mappings[0] = listingOn("p1", {"B"});
    periodPlanExpectRefused(periodPlanOf({first, periodPlanPeriod(changedMapping, 400)}, 1000),
                            StageAFailureCode::invalidTargetSnapshot);

    BuildingAreaBasisInput otherBuilding = second;
    otherBuilding.buildingId = "b2";
    periodPlanExpectRefused(periodPlanOf({first, periodPlanPeriod(otherBuilding, 400)}, 1000),
                            StageAFailureCode::invalidTargetSnapshot);

    // A new revision from the 16th: the first must end there, or the two overlap.
    BuildingAreaBasisInput revised = second;
    revised.profileRevision = 2;
    revised.effectiveFrom = date(2024, 1, 16);
    revised.portions[0] = BuildingPhysicalPortion("A", squareMetres(45));
    periodPlanExpectRefused(periodPlanOf({first, periodPlanPeriod(revised, 400)}, 1000),
                            StageAFailureCode::buildingPeriodReviewRequired);
    BuildingAreaBasisInput ending = buildingInput(date(2024, 1, 1), date(2024, 1, 15));
    ending.effectiveToExclusive = date(2024, 1, 16);
    const StageAResult<BuildingCostAllocationPlan> changed =
        periodPlanOf({periodPlanPeriod(ending, 600), periodPlanPeriod(revised, 400)}, 1000);
    ASSERT_TRUE(changed.has_value());
    // 400 over A 45, B 50, rest 5: 180 and 200.
    EXPECT_EQ(changed->propertyTotalsMinor(), periodPlanTotals(240 + 180, 300 + 200));
}

TEST(BuildingCostAllocationPlanTest, PeriodAmountsAddUpToTheCostWithItsSign) {
    struct Case {
        std::int64_t plan, first, second;
        std::optional<StageAFailureCode> refusal;
    };
    const Case cases[] = {
        {1000, 600, 400, std::nullopt},
        {1000, 0, 1000, std::nullopt},
        {-1000, -600, -400, std::nullopt},
        {1000, 600, 500, StageAFailureCode::fixedTotalMismatch},
        {1000, 1100, -100, StageAFailureCode::fixedSignMismatch},
        {0, 5, -5, StageAFailureCode::fixedSignMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.plan << " = " << c.first << " + " << c.second);
        const StageAResult<BuildingCostAllocationPlan> result =
            periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 15), c.first),
                          periodPlanPeriod(date(2024, 1, 16), date(2024, 1, 31), c.second)},
                         c.plan);
        if (c.refusal) {
            periodPlanExpectRefused(result, *c.refusal);
        } else {
            ASSERT_TRUE(result.has_value());
        }
    }

    BuildingCostPeriodInput euros = periodPlanPeriod(date(2024, 1, 16), date(2024, 1, 31), 400);
    euros.amount = money(400, "EUR");
    periodPlanExpectRefused(
        periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 15), 600), euros}, 1000),
        StageAFailureCode::currencyMismatch);
}

TEST(BuildingCostAllocationPlanTest, RefusesBadIdsAndPassesPeriodRefusalsThrough) {
    periodPlanExpectRefused(
        periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 31), 10)}, 10,
                     date(2024, 1, 1), date(2024, 1, 31), "bad id"),
        StageAFailureCode::invalidTargetSnapshot);

    // The period's periodPlanListings are not those of its layout: the request says so itself.
    BuildingCostPeriodInput strangers = periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 31), 10);
    strangers.targetSnapshot = periodPlanListings({"p1", "p9"});
    const StageAResult<BuildingCostAllocationPlan> result = periodPlanOf({strangers}, 10);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), StageAFailureCode::invalidTargetSnapshot);
    EXPECT_EQ(result.error().operation(), QStringLiteral("allocation_request_create"));
}

TEST(BuildingCostAllocationPlanTest, JsonEmbedsEachPeriodPreviewWithItsAmountBasis) {
    const BuildingCostAllocationPlan twoPeriods =
        periodPlanOf({periodPlanPeriod(date(2024, 1, 1), date(2024, 1, 15), 600),
                      periodPlanPeriod(buildingInput(date(2024, 1, 16), date(2024, 1, 31)), 400,
                                       BuildingPeriodAmountBasis::reviewedSchedule)},
                     1000)
            .value();
    const base::JsonObject json = twoPeriods.toJson();
    EXPECT_EQ(json.keys(),
              (QList<QString>{"version", "request_id", "original_expense_id", "source_revision",
                              "original_amount", "cost_period", "period_amounts_reviewed",
                              "periods", "private_excluded_minor", "atomic_plan_commit_required",
                              "independent_source_costs"}));
    EXPECT_EQ(json.value("version"), base::JsonValue("building-cost-period-plan/1.0.0"));
    EXPECT_EQ(json.value("private_excluded_minor"), base::JsonValue("100"));
    const base::JsonArray& periods = *json.find("periods")->toArray();
    ASSERT_EQ(periods.size(), 2);
    const base::JsonObject& second = *periods[1].toObject();
    EXPECT_EQ(second.keys(), (QList<QString>{"amount_basis", "allocation"}));
    EXPECT_EQ(second.value("amount_basis"), base::JsonValue("reviewedSchedule"));
    EXPECT_EQ(compact(*second.find("allocation")->toObject()),
              twoPeriods.periodPreviews()[1].toCanonicalJson());
    EXPECT_EQ(twoPeriods.fingerprint(), base::Sha256::hexDigest(compact(json)));
}
