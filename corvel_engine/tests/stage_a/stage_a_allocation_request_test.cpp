#include "corvel_engine/stage_a/stage_a_allocation_request.h"
#include "corvel_engine/tests/stage_a/stage_a_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

using M = StageAAllocationMethod;
using C = StageAFailureCode;

StageAResult<StageAAllocationRequest> requestWith(const QString& requestId,
                                                  std::int64_t sourceRevision,
                                                  const CalculationVersion& version) {
    return StageAAllocationRequest::create(requestId, "exp-1", "pf1", money(100), sourceRevision,
                                           groupSnapshot(), M::equalSplit, version);
}

}  // namespace

TEST(StageAAllocationRequestTest, RefusesInTheOrderOfItsChecks) {
    const StageATargetSnapshot group = groupSnapshot();
    const StageATargetSnapshot direct =
        snapshotOf(StageATargetKind::directProperty, members({"p1"}), QStringLiteral("p1"));
    const StageATargetSnapshot otherPortfolio =
        StageATargetSnapshot::create("snap-2", "pf2", StageATargetKind::portfolio, std::nullopt,
                                     members({"p1"}), 1)
            .value();
    struct Case {
        const char* what;
        StageAResult<StageAAllocationRequest> result;
        C code;
        QList<QString> safeIds;
    };
    const Case cases[] = {
        {"malformed request id, before revision 0",
         requestWith("req 1", 0, stageAVersion()),
         C::malformedStableId,
         {}},
        {"source revision 0",
         requestWith("req-1", 0, stageAVersion()),
         C::invalidTargetSnapshot,
         {}},
        {"snapshot of another portfolio",
         requestFor(otherPortfolio, M::equalSplit, 100),
         C::invalidTargetSnapshot,
         {}},
        {"another result tag",
         requestWith("req-1", 1,
                     CalculationVersion::parse(u"stage-a-allocation", u"stage-a-v2").value()),
         C::calculationVersionMismatch,
         {}},
        {"building area without basis",
         requestFor(group, M::buildingArea, 100),
         C::unexpectedMethodInput,
         {}},
        {"equal split of a direct target",
         requestFor(direct, M::equalSplit, 100),
         C::invalidMethodTarget,
         {}},
        {"equal split with percentages",
         requestFor(group, M::equalSplit, 100, {percent("p1", 1, 1)}),
         C::invalidMethodTarget,
         {}},
        {"shared portfolio of a group",
         requestFor(group, M::sharedPortfolio, 100),
         C::invalidMethodTarget,
         {}},
        {"no percentages", requestFor(group, M::percentageSplit, 100), C::partialTargets, {}},
        {"a member left out",
         requestFor(group, M::percentageSplit, 100, {percent("p1", 1, 2), percent("p2", 1, 2)}),
         C::partialTargets,
         {}},
        {"a stranger",
         requestFor(group, M::percentageSplit, 100,
                    {percent("p1", 1, 2), percent("p2", 1, 2), percent("p4", 0, 1)}),
         C::partialTargets,
         {}},
        {"a repeated member",
         requestFor(group, M::percentageSplit, 100,
                    {percent("p1", 1, 2), percent("p1", 1, 2), percent("p2", 0, 1)}),
         C::duplicateTarget,
         {}},
        {"a malformed member",
         requestFor(group, M::percentageSplit, 100,
                    {percent("p1", 1, 2), percent("p 2", 1, 2), percent("p3", 0, 1)}),
         C::malformedStableId,
         {}},
        {"5/4 before the total",
         requestFor(group, M::percentageSplit, 100,
                    {percent("p1", 1, 3), percent("p2", 5, 4), percent("p3", -1, 4)}),
         C::percentageOutOfRange,
         {"p2"}},
        {"1/3 + 1/3 + 1/4",
         requestFor(group, M::percentageSplit, 100,
                    {percent("p1", 1, 3), percent("p2", 1, 3), percent("p3", 1, 4)}),
         C::percentageTotalMismatch,
         {}},
        {"fixed in another currency before its sign",
         requestFor(group, M::fixedAmountSplit, 100, {},
                    {fixed("p1", 50), fixed("p2", -10, "EUR"), fixed("p3", 60)}),
         C::currencyMismatch,
         {"p2"}},
        {"a negative part of a positive amount",
         requestFor(group, M::fixedAmountSplit, 100, {},
                    {fixed("p1", 50), fixed("p2", -10), fixed("p3", 60)}),
         C::fixedSignMismatch,
         {"p2"}},
        {"parts of zero must be zero",
         requestFor(group, M::fixedAmountSplit, 0, {},
                    {fixed("p1", 0), fixed("p2", 5), fixed("p3", -5)}),
         C::fixedSignMismatch,
         {"p2"}},
        {"parts that miss the total",
         requestFor(group, M::fixedAmountSplit, 100, {},
                    {fixed("p1", 50), fixed("p2", 10), fixed("p3", 39)}),
         C::fixedTotalMismatch,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(base::enumText(c.result.error().code()), base::enumText(c.code));
        EXPECT_EQ(c.result.error().operation(), "allocation_request_create");
        EXPECT_EQ(c.result.error().safeIds(), c.safeIds);
    }
}

TEST(StageAAllocationRequestTest, AcceptsExactInputsAndKeepsThemInTargetOrder) {
    const StageATargetSnapshot group = groupSnapshot();
    const StageAResult<StageAAllocationRequest> thirds =
        requestFor(group, M::percentageSplit, 100,
                   {percent("p3", 1, 3), percent("p1", 1, 3), percent("p2", 1, 3)});
    ASSERT_TRUE(thirds.has_value());
    EXPECT_EQ(thirds->percentages().front().propertyId(), "p1");
    EXPECT_EQ(thirds->percentages().back().propertyId(), "p3");

    const StageAResult<StageAAllocationRequest> fixedParts = requestFor(
        group, M::fixedAmountSplit, -100, {}, {fixed("p2", 0), fixed("p3", -60), fixed("p1", -40)});
    ASSERT_TRUE(fixedParts.has_value());
    EXPECT_EQ(
        QString::fromUtf8(fixedParts->toCanonicalJson()),
        R"({"request_id":"req-1","original_expense_id":"exp-1","portfolio_id":"pf1",)"
        R"("original_amount":{"minor_units":"-100","currency_code":"USD"},"source_revision":7,)"
        R"("target_snapshot":{"snapshot_id":"snap-1","portfolio_id":"pf1",)"
        R"("target_kind":"property_group","source_target_id":"g1","resolved_properties":[)"
        R"({"property_id":"p1","position":0},{"property_id":"p2","position":1},)"
        R"({"property_id":"p3","position":2}],"authority_revision":3,)"
        R"("membership_basis":"explicit_immutable_snapshot"},"method":"fixed_amount_split",)"
        R"("percentages":[],"fixed_amounts":[)"
        R"({"property_id":"p1","amount":{"minor_units":"-40","currency_code":"USD"}},)"
        R"({"property_id":"p2","amount":{"minor_units":"0","currency_code":"USD"}},)"
        R"({"property_id":"p3","amount":{"minor_units":"-60","currency_code":"USD"}}],)"
        R"("calculation_version":{"calculation_id":"stage-a-allocation","version":"1.0.0",)"
        R"("result_tag":"stage-a-v1"}})");
}

TEST(StageAAllocationRequestTest, ChecksTheBuildingBasisAgainstTargetAndAmount) {
    BuildingAreaBasisInput inEuro = fixtures::buildingInput();
    inEuro.currency = fixtures::currency("EUR");
    inEuro.mappings = {fixtures::listingOn("p1", {"A"}, "EUR"),
                       fixtures::listingOn("p2", {"B"}, "EUR")};
    const auto basis = std::make_shared<const BuildingAreaBasis>(fixtures::buildingBasis());
    struct Case {
        const char* what;
        StageAResult<StageAAllocationRequest> result;
        C code;
    };
    const Case cases[] = {
        {"basis of another group",
         buildingRequest(100, fixtures::buildingInput(), groupSnapshot({"p1", "p2"}, "g2")),
         C::invalidTargetSnapshot},
        {"a member without an area",
         buildingRequest(100, fixtures::buildingInput(), groupSnapshot({"p1", "p2", "p3"})),
         C::invalidTargetSnapshot},
        {"an area without a member",
         buildingRequest(100, fixtures::buildingInput(), groupSnapshot({"p1"})),
         C::invalidTargetSnapshot},
        {"basis in another currency", buildingRequest(100, inEuro), C::currencyMismatch},
        {"a basis with an equal split",
         requestFor(groupSnapshot({"p1", "p2"}), M::equalSplit, 100, {}, {}, basis),
         C::unexpectedMethodInput},
        {"a basis over selected listings",
         requestFor(snapshotOf(StageATargetKind::selectedProperties, members({"p1", "p2"})),
                    M::buildingArea, 100, {}, {}, basis),
         C::invalidTargetSnapshot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(base::enumText(c.result.error().code()), base::enumText(c.code));
    }

    const StageAResult<StageAAllocationRequest> accepted = buildingRequest(100);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->toJson().keys().back(), "building_basis");
    EXPECT_EQ(memberText(accepted->toJson(), "building_basis"),
              base::writeCompactJson(basis->toJson()));
    EXPECT_FALSE(
        requestFor(groupSnapshot(), M::equalSplit, 100)->toJson().contains("building_basis"));
}
