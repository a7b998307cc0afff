#include "corvel_engine/rental_use/building_rental_use_plan.h"

#include "corvel_engine/rental_use/rented_night_override.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"
#include "corvel_engine/tests/stage_a/building_fixtures.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
namespace ru = corvel::engine::rental_use_fixtures;
namespace sa = corvel::engine::fixtures;

namespace {

struct UseSharePeriod {
    int firstDay;  // of January 2024
    int lastDay;
    std::int64_t amount;
    QList<QString> listings;  // p1 on A, p2 on B
};

// A building of A and B (50 m² each); each period bills the listings it names. "whole"
// rents both.
BuildingCostAllocationPlan useShareCostPlan(const QList<UseSharePeriod>& shape) {
    QList<BuildingCostPeriodInput> periods;
    std::int64_t total = 0;
    for (const UseSharePeriod& p : shape) {
        BuildingAreaBasisInput input =
            sa::buildingInput(sa::date(2024, 1, p.firstDay), sa::date(2024, 1, p.lastDay));
        input.wholeBuildingArea = sa::squareMetres(100);
        input.portions = {BuildingPhysicalPortion("A", sa::squareMetres(50)),
                          BuildingPhysicalPortion("B", sa::squareMetres(50))};
        input.mappings.clear();
        QList<StageATargetProperty> members;
        for (const QString& listing : p.listings) {
            const QList<QString> portions = listing == "whole" ? QList<QString>{"A", "B"}
                                            : listing == "p1"  ? QList<QString>{"A"}
                                                               : QList<QString>{"B"};
            input.mappings.append(sa::listingOn(listing, portions));
            members.append(StageATargetProperty(listing, members.size()));
        }
        periods.append(BuildingCostPeriodInput{
            .basis = BuildingAreaBasis::create(input).value(),
            .targetSnapshot =
                StageATargetSnapshot::create("snap1", "pf1", StageATargetKind::propertyGroup,
                                             QStringLiteral("g1"), members, 1)
                    .value(),
            .amount = sa::money(p.amount),
            .amountBasis = BuildingPeriodAmountBasis::documented,
        });
        total += p.amount;
    }
    return BuildingCostAllocationPlan::preview(
               CalculationVersionRegistry::lookupById(u"stage-a-allocation").value(),
               sa::servicePeriod(sa::date(2024, 1, shape.first().firstDay),
                                 sa::date(2024, 1, shape.last().lastDay)),
               sa::money(total), "expense1", periods, "plan1", 1)
        .value();
}

// The listing's request for one period preview: its line as the source and that period.
StageBCalculationRequest useShareRequestFor(const StageAAllocationPreview& preview,
                                            const QString& listing, StageBMethod method,
                                            ru::StageBInputs inputs = {}) {
    inputs.servicePeriod = preview.request().buildingBasis()->costPeriod();
    return ru::tryStageB(
               method, StageBSourceAmount::fromBuildingAllocation(preview, listing).value(), inputs)
        .value();
}

StageBCalculationRequest useSharePercentageRequest(const StageAAllocationPreview& preview,
                                                   const char* percent,
                                                   const QString& listing = "p1") {
    return useShareRequestFor(preview, listing, StageBMethod::customPercentage,
                              {.percentage = ru::percentageOf(percent)});
}

ExactRatio useShareRatio(long numerator, long denominator) {
    return ExactRatio::create(numerator, denominator).value();
}

void useShareExpectRefused(const StageBResult<BuildingRentalUsePlan>& result,
                           StageBFailureCode code) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(base::enumText(result.error().code()), base::enumText(code));
}

}  // namespace

TEST(BuildingRentalUsePlanTest, WeighsEachPeriodsFactorByItsShare) {
    // The listing rents the whole building: its shares are the period amounts.
    const BuildingCostAllocationPlan plan =
        useShareCostPlan({{1, 15, 6000, {"whole"}}, {16, 31, 4000, {"whole"}}});
    const QList<StageAAllocationPreview>& periods = plan.periodPreviews();
    const BuildingRentalUsePlan rentalUse =
        BuildingRentalUsePlan::preview(plan, "whole",
                                       {useSharePercentageRequest(periods[0], "50", "whole"),
                                        useSharePercentageRequest(periods[1], "25", "whole")})
            .value();
    ASSERT_EQ(rentalUse.results().size(), 2);
    EXPECT_EQ(rentalUse.results()[0].rentalUseAmount(), sa::money(3000));
    EXPECT_EQ(rentalUse.results()[1].rentalUseAmount(), sa::money(1000));
    EXPECT_EQ(rentalUse.rentalAmount(), sa::money(4000));
    EXPECT_EQ(rentalUse.nonRentalAmount(), sa::money(6000));
    EXPECT_EQ(rentalUse.weightedFactor(), useShareRatio(2, 5));
}

TEST(BuildingRentalUsePlanTest, NeedsOneRequestPerPeriodOfTheListingInPeriodOrder) {
    const BuildingCostAllocationPlan plan = useShareCostPlan(
        {{1, 10, 100, {"p2"}}, {11, 20, 200, {"p1", "p2"}}, {21, 31, 300, {"p2"}}});
    const QList<StageAAllocationPreview>& periods = plan.periodPreviews();
    const BuildingRentalUsePlan onlyOne =
        BuildingRentalUsePlan::preview(plan, "p1", {useSharePercentageRequest(periods[1], "50")})
            .value();
    EXPECT_EQ(onlyOne.results().size(), 1);
    EXPECT_EQ(onlyOne.rentalAmount(), sa::money(50));
    EXPECT_EQ(onlyOne.nonRentalAmount(), sa::money(50));

    useShareExpectRefused(BuildingRentalUsePlan::preview(plan, "p1", {}),
                          StageBFailureCode::propertyMismatch);
    useShareExpectRefused(
        BuildingRentalUsePlan::preview(plan, "p1",
                                       {useSharePercentageRequest(periods[1], "50"),
                                        useSharePercentageRequest(periods[1], "50")}),
        StageBFailureCode::propertyMismatch);
    useShareExpectRefused(BuildingRentalUsePlan::preview(plan, "p9", {}),
                          StageBFailureCode::propertyMismatch);

    const StageBCalculationRequest first = useSharePercentageRequest(periods[0], "50", "p2");
    const StageBCalculationRequest second = useSharePercentageRequest(periods[1], "50", "p2");
    const StageBCalculationRequest third = useSharePercentageRequest(periods[2], "50", "p2");
    EXPECT_TRUE(BuildingRentalUsePlan::preview(plan, "p2", {first, second, third}).has_value());
    useShareExpectRefused(BuildingRentalUsePlan::preview(plan, "p2", {second, first, third}),
                          StageBFailureCode::periodMismatch);
}

TEST(BuildingRentalUsePlanTest, EveryPeriodCompleteWithTheSameMethodAndNoOverride) {
    const BuildingCostAllocationPlan plan =
        useShareCostPlan({{1, 15, 6000, {"p1"}}, {16, 31, 4000, {"p1"}}});
    const QList<StageAAllocationPreview>& periods = plan.periodPreviews();
    const ServicePeriod secondDays = periods[1].request().buildingBasis()->costPeriod();

    const StageBCalculationRequest professional = useShareRequestFor(
        periods[1], "p1", StageBMethod::professionalPercentage,
        {.percentage = ru::percentageOf("25", StageBPercentageKind::professional)});
    useShareExpectRefused(
        BuildingRentalUsePlan::preview(plan, "p1",
                                       {useSharePercentageRequest(periods[0], "50"), professional}),
        StageBFailureCode::unexpectedMethodInput);

    const UniqueRentedNightDerivation nights = ru::derivedNights(secondDays, 4);
    const StageBCalculationRequest firstNights = useShareRequestFor(
        periods[0], "p1", StageBMethod::rentedNightRatio,
        {.derivation = ru::derivedNights(periods[0].request().buildingBasis()->costPeriod(), 3)});
    const StageBCalculationRequest overridden = useShareRequestFor(
        periods[1], "p1", StageBMethod::rentedNightRatio,
        {.nightOverride = RentedNightOverride::create({.authorTimestamp = ru::confirmedAt(),
                                                       .derivation = nights,
                                                       .overrideId = QStringLiteral("ovr-1"),
                                                       .overrideNightCount = 8,
                                                       .reason = QStringLiteral("Owner stay")})
                              .value()});
    useShareExpectRefused(BuildingRentalUsePlan::preview(plan, "p1", {firstNights, overridden}),
                          StageBFailureCode::unexpectedMethodInput);
    const StageBCalculationRequest secondNights = useShareRequestFor(
        periods[1], "p1", StageBMethod::rentedNightRatio, {.derivation = nights});
    EXPECT_TRUE(
        BuildingRentalUsePlan::preview(plan, "p1", {firstNights, secondNights}).has_value());

    // Without its percentage the second period is incomplete: no plan at all.
    const StageBCalculationRequest missing =
        useShareRequestFor(periods[1], "p1", StageBMethod::customPercentage);
    useShareExpectRefused(BuildingRentalUsePlan::preview(
                              plan, "p1", {useSharePercentageRequest(periods[0], "50"), missing}),
                          StageBFailureCode::unexpectedMethodInput);
}

TEST(BuildingRentalUsePlanTest, AZeroTotalKeepsAFactorOnlyWhenAllPeriodsShareIt) {
    const BuildingCostAllocationPlan plan =
        useShareCostPlan({{1, 15, 0, {"p1"}}, {16, 31, 0, {"p1"}}});
    const QList<StageAAllocationPreview>& periods = plan.periodPreviews();
    const BuildingRentalUsePlan same =
        BuildingRentalUsePlan::preview(plan, "p1",
                                       {useSharePercentageRequest(periods[0], "50"),
                                        useSharePercentageRequest(periods[1], "50")})
            .value();
    EXPECT_EQ(same.weightedFactor(), useShareRatio(1, 2));
    EXPECT_EQ(same.rentalAmount(), sa::money(0));
    const BuildingRentalUsePlan differing =
        BuildingRentalUsePlan::preview(plan, "p1",
                                       {useSharePercentageRequest(periods[0], "50"),
                                        useSharePercentageRequest(periods[1], "25")})
            .value();
    EXPECT_EQ(differing.weightedFactor(), ExactRatio::zero());
}

TEST(BuildingRentalUsePlanTest, RoundedPeriodRoundsHalfAwayFromZero) {
    EXPECT_EQ(BuildingRentalUsePlan::roundedPeriod(sa::money(1001), useShareRatio(1, 2)), 501);
    EXPECT_EQ(BuildingRentalUsePlan::roundedPeriod(sa::money(-1001), useShareRatio(1, 2)), -501);
    EXPECT_EQ(BuildingRentalUsePlan::roundedPeriod(sa::money(1000), useShareRatio(3, 2)),
              std::nullopt);
}
