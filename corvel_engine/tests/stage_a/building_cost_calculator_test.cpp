#include "corvel_engine/stage_a/building_cost_calculator.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_domain/buildings/building_cost_review.h"
#include "corvel_domain/tests/buildings/building_fixtures.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>

using namespace corvel;
using namespace corvel::engine;
using corvel::domain::fixtures::id;
namespace dom = corvel::domain;

namespace {

dom::LocalDate costCalcDay(const char* text) {
    return dom::fixtures::date(text);
}

dom::BuildingCostSlice costCalcSlice(const char* start, const char* end, std::int64_t amount,
                                     QList<dom::DomainId> listings = {id(21), id(22)},
                                     bool documented = true) {
    return dom::BuildingCostSlice::create(costCalcDay(start), costCalcDay(end), amount,
                                          std::move(listings), documented)
        .value();
}

struct CostCalcReviewFields {
    QList<dom::BuildingCostSlice> slices = {};
    std::int64_t amount = 1001;
    const char* start = "2024-01-01";
    const char* end = "2024-01-31";
    int configurationVersion = 1;
    dom::DomainId groupId = id(2);
    QString currency = QStringLiteral("USD");
};

dom::BuildingCostReview costCalcReview(const CostCalcReviewFields& fields) {
    return dom::BuildingCostReview::create(
               id(7), id(8), fields.groupId, 4, fields.configurationVersion, 9, fields.amount,
               fields.currency, costCalcDay(fields.start), costCalcDay(fields.end), fields.slices)
        .value();
}

dom::BuildingLayout costCalcLayoutOf(std::int64_t whole, std::int64_t first, std::int64_t second,
                                     dom::AreaUnit unit, bool enabled = true) {
    return dom::BuildingLayout::create(
               id(5), 1, dom::initialPropertyAreaDate(), enabled, whole, unit,
               {dom::BuildingSpace(id(11), QStringLiteral("Upstairs"), first),
                dom::BuildingSpace(id(12), QStringLiteral("Downstairs"), second)},
               {dom::BuildingPropertyMapping(id(21), {id(11)}),
                dom::BuildingPropertyMapping(id(22), {id(12)})},
               true)
        .value();
}

dom::SharedBuildingConfiguration costCalcBuilding(const QString& currency = QStringLiteral("USD")) {
    return dom::SharedBuildingConfiguration::create(
               id(1), id(2), id(3), currency, 1, id(4),
               dom::fixtures::instant("2024-05-01T10:00:00.000Z"),
               {costCalcLayoutOf(100'000, 40'000, 50'000, dom::AreaUnit::squareMeters)})
        .value();
}

// Layout 5 until 2024-01-16, then layout 6 (the same spaces).
dom::SharedBuildingConfiguration costCalcRebuilt() {
    return dom::fixtures::configuration(
        {dom::fixtures::layout(5, 1, "0001-01-01"), dom::fixtures::layout(6, 2, "2024-01-16")});
}

void costCalcExpectOwnFailure(const StageAResult<BuildingCostAllocationPlan>& result) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), StageAFailureCode::buildingLayoutReviewRequired);
    EXPECT_EQ(result.error().operation(), QStringLiteral("building_cost_review"));
    EXPECT_TRUE(result.error().safeIds().isEmpty());
}

const base::JsonObject& costCalcMember(const base::JsonObject& object, const char* key) {
    return *object.find(QString::fromLatin1(key))->toObject();
}

// The costCalcBuilding area basis document of one period of a plan.
base::JsonObject costCalcPeriodBasis(const BuildingCostAllocationPlan& plan, qsizetype index) {
    const base::JsonObject json = plan.toJson();
    const base::JsonObject& period = *(*json.find("periods")->toArray())[index].toObject();
    return costCalcMember(costCalcMember(costCalcMember(period, "allocation"), "request"),
                          "building_basis");
}

// Twelve flats re-measured on 2020-03-01 and a bill of 2,400 daily slices from 2018, each
// with its own amount and every third one documented: the longest plan there can be.
StageAResult<BuildingCostAllocationPlan> costCalcLongestPlan() {
    const auto layout = [](int layoutId, int revision, const dom::LocalDate& from,
                           std::int64_t flatArea) {
        QList<dom::BuildingSpace> spaces;
        QList<dom::BuildingPropertyMapping> mappings;
        for (int i = 0; i < 12; ++i) {
            spaces.append(dom::BuildingSpace(id(100 + i), QStringLiteral("Flat %1").arg(i + 1),
                                             flatArea + 1'117 * i));
            mappings.append(dom::BuildingPropertyMapping(id(200 + i), {id(100 + i)}));
        }
        return dom::BuildingLayout::create(id(layoutId), revision, from, true, 1'000'000,
                                           dom::AreaUnit::squareMeters, spaces, mappings, true)
            .value();
    };
    const dom::SharedBuildingConfiguration configuration =
        dom::SharedBuildingConfiguration::create(
            id(1), id(2), id(3), QStringLiteral("USD"), 2, id(4),
            dom::fixtures::instant("2023-11-14T22:13:20.000Z"),
            {layout(5, 1, dom::initialPropertyAreaDate(), 60'000),
             layout(6, 2, costCalcDay("2020-03-01"), 62'500)})
            .value();
    QList<dom::DomainId> listings;
    for (int i = 0; i < 12; ++i) {
        listings.append(id(200 + i));
    }
    const QDate first(2018, 1, 1);
    QList<dom::BuildingCostSlice> slices;
    std::int64_t total = 0;
    for (int i = 0; i < 2400; ++i) {
        const dom::LocalDate day =
            dom::LocalDate::parse(first.addDays(i).toString(Qt::ISODate)).value();
        const std::int64_t amount = 1'000 + (i * 7'919) % 5'003;
        total += amount;
        slices.append(
            dom::BuildingCostSlice::create(day, day, amount, listings, i % 3 == 0).value());
    }
    return calculateBuildingCost(
        dom::BuildingCostReview::create(id(7), id(8), id(2), 1, 2, 1, total, QStringLiteral("USD"),
                                        costCalcDay("2018-01-01"), slices.last().end(), slices)
            .value(),
        configuration);
}

}  // namespace

TEST(BuildingCostCalculatorTest, TheLongestPlanKeepsEveryTextByteForByte) {
    const StageAResult<BuildingCostAllocationPlan> plan = costCalcLongestPlan();
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->periodPreviews().size(), 2400);
    const QByteArray document = base::writeCompactJson(plan->toJson());
    EXPECT_EQ(base::Sha256::hexDigest(document).toStdString(),
              "b8038dc8e1eb9a89dec87c1bcd9ad810596c295ba5e17e7e0ca71412488e8319");
    EXPECT_EQ(plan->fingerprint(), base::Sha256::hexDigest(document));
    // The texts each period hands out on its own: the stored preview and the request it
    // fingerprints.
    base::Sha256 periods;
    for (const StageAAllocationPreview& preview : plan->periodPreviews()) {
        periods.update(preview.toCanonicalJson());
        periods.update(preview.request().toCanonicalJson());
    }
    EXPECT_EQ(base::toLowerHex(periods.finish()).toStdString(),
              "c8716d918525f4d90dc583c5a9211b242da76318206cff58f8a51f122654aeaf");
}

TEST(BuildingCostCalculatorTest, SplitsTheBillByTheFloorAreasOfTheLayout) {
    const BuildingCostAllocationPlan plan =
        calculateBuildingCost(
            costCalcReview({.slices = {costCalcSlice("2024-01-01", "2024-01-31", 1001)}}),
            costCalcBuilding())
            .value();
    EXPECT_EQ(plan.propertyTotalsMinor(), (QList<std::pair<QString, base::BigInteger>>{
                                              {id(21).text(), 400}, {id(22).text(), 501}}));
    EXPECT_EQ(plan.privateExcludedMinor(), 100);
    EXPECT_EQ(plan.requestId(), id(7).text());
    EXPECT_EQ(plan.originalExpenseId(), id(8).text());
    EXPECT_EQ(plan.sourceRevision(), 4);
    EXPECT_EQ(plan.amountBases(),
              (QList<BuildingPeriodAmountBasis>{BuildingPeriodAmountBasis::documented}));
    const base::JsonObject basis = costCalcPeriodBasis(plan, 0);
    EXPECT_EQ(basis.value("building_id"), base::JsonValue(id(1).text()));
    EXPECT_EQ(basis.value("profile_id"), base::JsonValue(id(5).text()));
    EXPECT_EQ(basis.value("effective_from"), base::JsonValue("0001-01-01"));
    EXPECT_EQ(basis.value("effective_to_exclusive"), base::JsonValue());
    EXPECT_EQ(costCalcMember(basis, "whole_building_area").value("original_input"),
              base::JsonValue("100.000"));
}

TEST(BuildingCostCalculatorTest, EachSliceUsesTheLayoutInForceAtItsStart) {
    const BuildingCostAllocationPlan plan =
        calculateBuildingCost(
            costCalcReview(
                {.slices = {costCalcSlice("2024-01-01", "2024-01-15", 600),
                            costCalcSlice("2024-01-16", "2024-01-31", 401, {id(22)}, false)},
                 .configurationVersion = 2}),
            costCalcRebuilt())
            .value();
    ASSERT_EQ(plan.periodPreviews().size(), 2);
    EXPECT_EQ(costCalcPeriodBasis(plan, 0).value("profile_id"), base::JsonValue(id(5).text()));
    EXPECT_EQ(costCalcPeriodBasis(plan, 0).value("effective_to_exclusive"),
              base::JsonValue("2024-01-16"));
    EXPECT_EQ(costCalcPeriodBasis(plan, 1).value("profile_id"), base::JsonValue(id(6).text()));
    EXPECT_EQ(plan.amountBases(),
              (QList<BuildingPeriodAmountBasis>{BuildingPeriodAmountBasis::documented,
                                                BuildingPeriodAmountBasis::reviewedSchedule}));
    // Both slices name the review's request and group version as their target snapshot.
    for (const StageAAllocationPreview& preview : plan.periodPreviews()) {
        EXPECT_EQ(preview.request().targetSnapshot().snapshotId(), id(7).text());
        EXPECT_EQ(preview.request().targetSnapshot().authorityRevision(), 9);
    }
    // 600: 240, 300, 60. 401 with only listing 22 billed: the other 50 m² are excluded, and
    // of the two equal halves the excluded line comes first and takes the odd unit.
    EXPECT_EQ(plan.propertyTotalsMinor(), (QList<std::pair<QString, base::BigInteger>>{
                                              {id(21).text(), 240}, {id(22).text(), 300 + 200}}));
    EXPECT_EQ(plan.privateExcludedMinor(), 60 + 201);

    // One costCalcSlice across the change: the first layout is not in force for all of it.
    const StageAResult<BuildingCostAllocationPlan> across = calculateBuildingCost(
        costCalcReview({.slices = {costCalcSlice("2024-01-01", "2024-01-31", 1001)},
                        .configurationVersion = 2}),
        costCalcRebuilt());
    ASSERT_FALSE(across.has_value());
    EXPECT_EQ(across.error().code(), StageAFailureCode::buildingPeriodReviewRequired);
    EXPECT_EQ(across.error().operation(), QStringLiteral("building_area_basis"));
}

TEST(BuildingCostCalculatorTest, SlicesThatDoNotTileTheBillAreRefusedByThePlan) {
    const StageAResult<BuildingCostAllocationPlan> gap = calculateBuildingCost(
        costCalcReview({.slices = {costCalcSlice("2024-01-01", "2024-01-15", 500),
                                   costCalcSlice("2024-01-17", "2024-01-31", 501)}}),
        costCalcBuilding());
    ASSERT_FALSE(gap.has_value());
    EXPECT_EQ(gap.error().code(), StageAFailureCode::buildingPeriodReviewRequired);
    EXPECT_EQ(gap.error().operation(), QStringLiteral("building_period_plan"));
}

TEST(BuildingCostCalculatorTest, AreasInSquareFeetMustBeExact) {
    // 1000 thousandths of a square foot are exactly 0.09290304 m².
    const BuildingCostAllocationPlan plan =
        calculateBuildingCost(
            costCalcReview({.slices = {costCalcSlice("2024-01-01", "2024-01-31", 1001)}}),
            dom::SharedBuildingConfiguration::create(
                id(1), id(2), id(3), QStringLiteral("USD"), 1, id(4),
                dom::fixtures::instant("2024-05-01T10:00:00.000Z"),
                {costCalcLayoutOf(3000, 1000, 2000, dom::AreaUnit::squareFeet)})
                .value())
            .value();
    const base::JsonObject basis = costCalcPeriodBasis(plan, 0);
    const base::JsonObject& portion =
        costCalcMember(*(*basis.find("portions")->toArray())[0].toObject(), "area");
    EXPECT_EQ(portion.value("square_metre_e8"), base::JsonValue("9290304"));
    EXPECT_EQ(portion.value("display_unit"), base::JsonValue("square_foot"));
    EXPECT_EQ(portion.value("original_input"), base::JsonValue("1.000"));
    EXPECT_EQ(costCalcMember(basis, "whole_building_area").value("square_metre_e8"),
              base::JsonValue("27870912"));

    // 1234 × 9290304 leaves 136 over a whole 1e-8 m².
    costCalcExpectOwnFailure(calculateBuildingCost(
        costCalcReview({.slices = {costCalcSlice("2024-01-01", "2024-01-31", 1001)}}),
        dom::SharedBuildingConfiguration::create(
            id(1), id(2), id(3), QStringLiteral("USD"), 1, id(4),
            dom::fixtures::instant("2024-05-01T10:00:00.000Z"),
            {costCalcLayoutOf(3000, 1234, 1000, dom::AreaUnit::squareFeet)})
            .value()));
}

TEST(BuildingCostCalculatorTest, AReviewThatDoesNotFitTheBuildingIsItsOwnFailure) {
    struct Case {
        const char* name;
        std::function<dom::BuildingCostReview()> review;
        std::function<dom::SharedBuildingConfiguration()> configuration;
    };
    const auto jan = [](CostCalcReviewFields fields) {
        if (fields.slices.isEmpty()) {
            fields.slices = {costCalcSlice(fields.start, fields.end, fields.amount)};
        }
        return costCalcReview(fields);
    };
    const Case cases[] = {
        {"configuration version one behind", [&] { return jan({.configurationVersion = 1}); },
         costCalcRebuilt},
        {"another group", [&] { return jan({.groupId = id(99)}); },
         [] { return costCalcBuilding(); }},
        {"another currency", [&] { return jan({.currency = "EUR"}); },
         [] { return costCalcBuilding(); }},
        {"an unknown currency", [&] { return jan({.currency = "ZZZ"}); },
         [] { return costCalcBuilding("ZZZ"); }},
        {"a bill starting in year 0000",
         [&] {
             return jan({.slices = {costCalcSlice("0001-01-01", "0001-01-31", 1001)},
                         .start = "0000-12-31",
                         .end = "0001-01-31"});
         },
         [] { return costCalcBuilding(); }},
        {"a costCalcSlice before the first layout",
         [&] { return jan({.start = "0000-12-31", .end = "0001-01-31"}); },
         [] { return costCalcBuilding(); }},
        {"a listing the layout does not map",
         [&] {
             return jan(
                 {.slices = {costCalcSlice("2024-01-01", "2024-01-31", 1001, {id(21), id(23)})}});
         },
         [] { return costCalcBuilding(); }},
        {"a disabled layout", [&] { return jan({}); },
         [] {
             return dom::SharedBuildingConfiguration::create(
                        id(1), id(2), id(3), QStringLiteral("USD"), 1, id(4),
                        dom::fixtures::instant("2024-05-01T10:00:00.000Z"),
                        {costCalcLayoutOf(100'000, 40'000, 50'000, dom::AreaUnit::squareMeters,
                                          false)})
                 .value();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        costCalcExpectOwnFailure(calculateBuildingCost(c.review(), c.configuration()));
    }
}
