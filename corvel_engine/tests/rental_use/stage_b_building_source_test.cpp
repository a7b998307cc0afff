#include "corvel_engine/rental_use/stage_b_calculator.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"
#include "corvel_engine/tests/stage_a/stage_a_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::rental_use_fixtures;

namespace {

// The fixture building billed 1001 for January 2024: p1 (40 m²) 400, p2 (50 m²) 501,
// 100 on the space no listing occupies.
StageAAllocationPreview buildingBill() {
    return engine::testing::previewOf(engine::testing::buildingRequest(1001));
}

}  // namespace

TEST(StageBBuildingSourceTest, TakesTheListingsLineAndKeepsTheBasis) {
    const StageAAllocationPreview bill = buildingBill();
    const StageBSourceAmount p2 =
        StageBSourceAmount::fromBuildingAllocation(bill, QStringLiteral("p2")).value();
    EXPECT_EQ(p2.propertyAssignedAmount().minorUnits(), 501);
    EXPECT_EQ(p2.sourceLayer(), StageBSourceLayer::stageAAllocationShare);
    EXPECT_EQ(p2.originalExpenseId(), QStringLiteral("exp-1"));
    EXPECT_EQ(p2.allocationLineId(), p2.sourceAmountId());
    ASSERT_NE(p2.buildingAreaAlreadyApplied(), nullptr);
    const base::JsonObject json = p2.toJson();
    EXPECT_EQ(json.keys().last(), QStringLiteral("building_area_already_applied"));
    EXPECT_EQ(json.value("building_area_already_applied"),
              base::JsonValue(bill.request().buildingBasis()->toJson()));

    using engine::testing::groupSnapshot;
    // Not a building split, no line for the listing, or a preview its request no longer makes.
    const StageAAllocationPreview equal = engine::testing::previewOf(engine::testing::requestFor(
        groupSnapshot({"p1", "p2"}), StageAAllocationMethod::equalSplit, 1001));
    EXPECT_EQ(
        StageBSourceAmount::fromBuildingAllocation(equal, QStringLiteral("p1")).error().code(),
        StageBFailureCode::unexpectedMethodInput);
    EXPECT_EQ(StageBSourceAmount::fromBuildingAllocation(bill, QStringLiteral("p3")).error().code(),
              StageBFailureCode::propertyMismatch);
    const StageAAllocationPreview altered = bill.withFingerprint(QString(64, u'0'));
    EXPECT_FALSE(StageBSourceAmount::fromBuildingAllocation(altered, QStringLiteral("p2")));
}

TEST(StageBBuildingSourceTest, TheAreaIsAlreadyAppliedSoTheAreaFactorIsOne) {
    const StageBSourceAmount p1 =
        StageBSourceAmount::fromBuildingAllocation(buildingBill(), QStringLiteral("p1")).value();
    const ServicePeriod january = rentalPeriod("2024-01-01", "2024-01-31");
    const StageBRentalUseResult area =
        calculatedShare(StageBMethod::areaRatio, p1, {.servicePeriod = january});
    EXPECT_EQ(area.areaFactor(), ExactRatio::one());
    EXPECT_EQ(area.state(), StageBCalculationState::complete);
    EXPECT_EQ(area.rentalUseAmount()->minorUnits(), 400);
    EXPECT_EQ(area.warningMessageKeys(),
              QList<QString>{"rental_use.stage_b.building_area_already_applied"});

    const StageBRentalUseResult areaNights =
        calculatedShare(StageBMethod::areaTimesNight, p1,
                        {.servicePeriod = january, .derivation = derivedNights(january, 31)});
    EXPECT_EQ(areaNights.exactFactor(), ExactRatio::one());

    // The request must carry the basis's period and no use resolution.
    const PropertyUseResolution resolution = useResolution(
        january, {useProfile({.id = "prof", .start = "2024-01-01", .end = "2024-12-31"})});
    const auto refusal = [&](const StageBInputs& in) {
        const StageBResult<StageBCalculationRequest> request =
            tryStageB(StageBMethod::areaRatio, p1, in);
        return request ? std::nullopt : std::optional(request.error().code());
    };
    EXPECT_EQ(refusal({}), StageBFailureCode::periodMismatch);
    EXPECT_EQ(refusal({.servicePeriod = rentalPeriod("2024-01-01", "2024-01-30")}),
              StageBFailureCode::periodMismatch);
    EXPECT_EQ(refusal({.servicePeriod = january, .resolution = resolution}),
              StageBFailureCode::unexpectedMethodInput);
}
