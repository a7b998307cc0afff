#include "corvel_domain/allocation/stage_a_allocation.h"
#include "corvel_domain/properties/property_commands.h"
#include "corvel_domain/rental_use/rental_use_commands.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;

StageAAllocationShare share(int n, std::int64_t minor) {
    const Instant at = instant("2024-01-01T00:00:00Z");
    return {id(n),
            id(3),
            id(40),
            id(21),
            1,
            1,
            StageAAllocationLifecycle::draft,
            StageAAllocationMethod::fixedAmount,
            QStringLiteral("building-area/1.0.0"),
            minor,
            QStringLiteral("USD"),
            std::nullopt,
            minor,
            0,
            QString(64, u'a'),
            QStringLiteral("key"),
            at,
            std::nullopt,
            id(9),
            at};
}

TEST(StageAAllocationTest, RemainderCountsTheBuildingsPrivatePart) {
    StageAAllocationSet set{id(40),
                            1,
                            1,
                            StageAAllocationLifecycle::draft,
                            StageAAllocationMethod::fixedAmount,
                            QStringLiteral("x"),
                            1000,
                            QStringLiteral("USD"),
                            QString(64, u'a'),
                            QStringLiteral("key"),
                            {share(1, 400), share(2, 350)},
                            {}};
    EXPECT_EQ(set.allocatedMinor(), 750);
    EXPECT_EQ(set.remainderMinor(), 250);
    set.buildingSnapshot = BuildingCostSnapshot(
        BuildingCostReview::create(
            id(41), id(40), id(2), 1, 1, 1, 1000, QStringLiteral("USD"), date("2024-01-01"),
            date("2024-01-31"),
            {BuildingCostSlice::create(date("2024-01-01"), date("2024-01-31"), 1000, {id(21)}, true)
                 .value()})
            .value(),
        configuration({layout(31, 1, "0001-01-01")}), 250, QString(64, u'b'));
    EXPECT_EQ(set.remainderMinor(), 0);
}

TEST(StageAAllocationTest, RetainCommandHoldsEachListingOnceSorted) {
    const RetainStageASharedCommand command({id(3), id(9), instant("2024-01-01T00:00:00Z")}, id(40),
                                            {id(23), id(21), id(23), id(22)});
    EXPECT_EQ(command.propertyIds(), (QList<DomainId>{id(21), id(22), id(23)}));
}

TEST(StageAAllocationTest, ShareInputsFitTheirMethod) {
    using Method = StageAAllocationMethod;
    const auto input = [](int listing, std::int64_t share, std::optional<int> points = {},
                          std::optional<std::int64_t> fixed = {}, std::int64_t remainder = 0) {
        return StageAAllocationShareInput{id(listing), share, points, fixed, remainder};
    };
    EXPECT_TRUE(stageAShareInputsValid(Method::equal, {input(21, 50, {}, {}, 1), input(22, 50)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::equal, {}));
    EXPECT_FALSE(stageAShareInputsValid(Method::equal, {input(21, 50), input(21, 50)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::equal, {input(21, 50, 5000)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::equal, {input(21, 50, {}, {}, 1'000'000'000'001)}));
    EXPECT_TRUE(stageAShareInputsValid(Method::equal, {input(21, 50, {}, {}, -1'000'000'000'000)}));
    // A negative share is refused whatever the method.
    EXPECT_FALSE(stageAShareInputsValid(Method::equal, {input(21, -1)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::percentage, {input(21, -1, 10000)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::fixedAmount, {input(21, -1, {}, -1)}));

    EXPECT_FALSE(stageAShareInputsValid(
        Method::percentage, {input(21, 33, 3333), input(22, 33, 3333), input(23, 33, 3333)}));
    EXPECT_TRUE(stageAShareInputsValid(
        Method::percentage, {input(21, 34, 3334), input(22, 33, 3333), input(23, 33, 3333)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::percentage, {input(21, 100)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::percentage, {input(21, 100, 10000, 100)}));
    EXPECT_FALSE(
        stageAShareInputsValid(Method::percentage, {input(21, 100, 10001), input(22, 0, -1)}));

    EXPECT_TRUE(stageAShareInputsValid(Method::fixedAmount, {input(21, 70, {}, 70)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::fixedAmount, {input(21, 70, {}, 60)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::fixedAmount, {input(21, 70)}));
    EXPECT_FALSE(stageAShareInputsValid(Method::fixedAmount, {input(21, 70, 10000, 70)}));
    EXPECT_EQ(base::enumText(Method::fixedAmount), QStringLiteral("fixedAmount"));
    EXPECT_EQ(base::parseEnumText<RepositorySharedCostState>(u"retainedShared"),
              RepositorySharedCostState::retainedShared);
}

PreviewRentalUseResultCommand preview(RentalUseMethod method) {
    const EffectiveDatePeriod march(date("2024-03-01"), date("2024-04-01"));
    return PreviewRentalUseResultCommand{
        .context = {id(3), id(9), instant("2024-04-02T00:00:00Z")},
        .expense_id = id(40),
        .property_id = id(21),
        .stage_a_allocation_id = std::nullopt,
        .method = method,
        .envelope_contract_version = QStringLiteral("section05.rental-use-result.v1"),
        .calculation_version = QStringLiteral("stage-b-rental-use/1.0.0/rental-use-v1"),
        .idempotency_key = QStringLiteral("result-1"),
        .servicePeriod = march,
        .denominatorPeriod = march,
        .use_profile_id = id(50),
        .total_area_milliunits = 100'000,
        .rental_area_milliunits = 100'000,
        .area_unit = QStringLiteral("squareMeters"),
        .dedicated_rental = true,
        .derived_unique_rented_nights = std::nullopt,
        .denominator_days = std::nullopt,
        .derived_percentage_basis_points = 10000,
        .selected_percentage_basis_points = 10000,
        .override_percentage_basis_points = std::nullopt,
        .override_reason = std::nullopt,
        .basis_minor = 100,
        .result_minor = 100,
        .remainder_minor = 0,
        .currency_code = QStringLiteral("USD"),
        .sourceNights = {},
        .buildingProof = std::nullopt,
        .datedEvidence = std::nullopt,
    };
}

RentalUseSourceNightInput night(int stay, const char* day) {
    return {id(stay), id(stay + 100), date(day)};
}

TEST(RentalUseCommandsTest, PreviewShapeRules) {
    EXPECT_TRUE(rentalUsePreviewInputValid(preview(RentalUseMethod::fullNoReduction)));

    PreviewRentalUseResultCommand area = preview(RentalUseMethod::areaRatio);
    area.derived_percentage_basis_points = area.selected_percentage_basis_points = 6000;
    area.result_minor = 60;
    area.remainder_minor = 30;
    EXPECT_FALSE(rentalUsePreviewInputValid(area));  // 60 + 30 is not 100
    area.remainder_minor = 40;
    EXPECT_TRUE(rentalUsePreviewInputValid(area));
    PreviewRentalUseResultCommand withNights = area;
    withNights.sourceNights = {night(60, "2024-03-02")};
    EXPECT_FALSE(rentalUsePreviewInputValid(withNights));
    PreviewRentalUseResultCommand overridden = area;
    overridden.override_percentage_basis_points = 6000;
    EXPECT_FALSE(rentalUsePreviewInputValid(overridden));  // an override needs its reason
    overridden.override_reason = QStringLiteral("  ");
    EXPECT_FALSE(rentalUsePreviewInputValid(overridden));
    overridden.override_reason = QStringLiteral("Measured again");
    EXPECT_TRUE(rentalUsePreviewInputValid(overridden));
    overridden.selected_percentage_basis_points = 5000;
    EXPECT_FALSE(rentalUsePreviewInputValid(overridden));
    PreviewRentalUseResultCommand reasonOnly = area;
    reasonOnly.override_reason = QStringLiteral("why");
    EXPECT_FALSE(rentalUsePreviewInputValid(reasonOnly));
    PreviewRentalUseResultCommand openEnded = area;
    openEnded.servicePeriod = EffectiveDatePeriod(date("2024-03-01"), std::nullopt);
    EXPECT_FALSE(rentalUsePreviewInputValid(openEnded));
    PreviewRentalUseResultCommand badUnit = area;
    badUnit.area_unit = QStringLiteral("squareFoot");
    EXPECT_FALSE(rentalUsePreviewInputValid(badUnit));
    PreviewRentalUseResultCommand tooLarge = area;
    tooLarge.rental_area_milliunits = 100'001;
    EXPECT_FALSE(rentalUsePreviewInputValid(tooLarge));

    PreviewRentalUseResultCommand partial = preview(RentalUseMethod::fullNoReduction);
    partial.derived_percentage_basis_points = partial.selected_percentage_basis_points = 9999;
    EXPECT_FALSE(rentalUsePreviewInputValid(partial));

    PreviewRentalUseResultCommand nights = preview(RentalUseMethod::rentedNightRatio);
    nights.derived_percentage_basis_points = nights.selected_percentage_basis_points = 968;
    nights.result_minor = 10;
    nights.remainder_minor = 90;
    nights.derived_unique_rented_nights = 3;
    nights.denominator_days = 31;
    nights.sourceNights = {night(60, "2024-03-02"), night(60, "2024-03-03"),
                           night(61, "2024-03-31")};
    EXPECT_TRUE(rentalUsePreviewInputValid(nights));
    PreviewRentalUseResultCommand twice = nights;
    twice.sourceNights[2] = night(61, "2024-03-03");
    EXPECT_FALSE(rentalUsePreviewInputValid(twice));
    PreviewRentalUseResultCommand outside = nights;
    outside.sourceNights[2] = night(61, "2024-04-01");
    EXPECT_FALSE(rentalUsePreviewInputValid(outside));
    PreviewRentalUseResultCommand miscounted = nights;
    miscounted.derived_unique_rented_nights = 2;
    EXPECT_FALSE(rentalUsePreviewInputValid(miscounted));
    PreviewRentalUseResultCommand noDays = nights;
    noDays.denominator_days.reset();
    EXPECT_FALSE(rentalUsePreviewInputValid(noDays));

    // Dated settings that use nights: the evidence travels with a rentedNightRatio result and
    // the reason names the evidence's fingerprint.
    const auto evidence = DatedPropertyCostEvidence::create(MortgageMonthlyRentalShare(
        MortgageRentalUseMethod::rentedNights, std::nullopt, std::nullopt, std::nullopt,
        {MortgageRentalSharePeriod(
            date("2024-01-01"), date("2024-12-31"),
            MortgageMonthlyRentalShare(MortgageRentalUseMethod::rentedNights))}));
    ASSERT_TRUE(evidence.has_value());
    PreviewRentalUseResultCommand dated = nights;
    dated.datedEvidence = *evidence;
    dated.override_percentage_basis_points = 968;
    dated.override_reason = evidence->reason();
    EXPECT_TRUE(dated.override_reason->startsWith(QStringLiteral("Dated property settings: ")));
    EXPECT_TRUE(rentalUsePreviewInputValid(dated));
    dated.servicePeriod = EffectiveDatePeriod(date("2024-03-01"), date("2024-03-31"));
    EXPECT_FALSE(rentalUsePreviewInputValid(dated));  // 2024-03-31 is outside the service period
}

TEST(RentalUseCommandsTest, NightOverrideRules) {
    const auto command = [](RentedNightOverrideOperation operation, int expectedVersion,
                            std::optional<int> overrideCount, std::optional<int> derived = 12,
                            int denominator = 31) {
        return PersistRentedNightOverrideCommand{
            {id(3), id(9), instant("2024-04-02T00:00:00Z")},
            id(21),
            {date("2024-03-01"), date("2024-03-31")},
            operation,
            expectedVersion,
            overrideCount,
            QStringLiteral("Owner stayed two nights"),
            std::nullopt,
            derived,
            denominator,
            QStringLiteral("unique-rented-nights/1.0.0/rented-nights-v1"),
            QString(64, u'c'),
            true,
            QStringLiteral("result-1:nights")};
    };
    using Op = RentedNightOverrideOperation;
    EXPECT_TRUE(rentedNightOverrideInputValid(command(Op::create, 0, 10)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::create, 1, 10)));
    EXPECT_TRUE(rentedNightOverrideInputValid(command(Op::replace, 2, 31)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::replace, 0, 10)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::replace, 2, 32)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::create, 0, std::nullopt)));
    EXPECT_TRUE(rentedNightOverrideInputValid(command(Op::end, 3, std::nullopt)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::end, 3, 10)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::create, 0, 10, 40)));
    EXPECT_TRUE(rentedNightOverrideInputValid(command(Op::create, 0, 0, std::nullopt)));
    EXPECT_FALSE(rentedNightOverrideInputValid(command(Op::create, 0, 0, 0, 0)));
    EXPECT_EQ(base::enumText(RentalUseMethod::rentedNightRatio),
              QStringLiteral("rentedNightRatio"));
}

TEST(PropertyRecordsTest, MembershipIntervalAndWeekendMask) {
    const PropertyGroupMembershipRecord membership{id(1),
                                                   id(3),
                                                   id(2),
                                                   id(21),
                                                   instant("2024-01-01T00:00:00Z"),
                                                   instant("2024-02-01T00:00:00Z"),
                                                   instant("2024-01-01T00:00:00Z")};
    EXPECT_TRUE(membership.isEffectiveAt(instant("2024-01-01T00:00:00Z")));
    EXPECT_FALSE(membership.isEffectiveAt(instant("2024-02-01T00:00:00Z")));
    // 2024-01-31T23:30 at UTC-01:00 is already February in UTC.
    EXPECT_FALSE(membership.isEffectiveAt(instant("2024-01-31T23:30:00-01:00")));
    EXPECT_TRUE(membership.isEffectiveAt(instant("2024-02-01T00:30:00+01:00")));
    EXPECT_EQ(WeekendConfigurationRecord::daysFromMask(96), (QSet<int>{6, 7}));
}

}  // namespace
}  // namespace corvel::domain
