#include "corvel_engine/stage_a/building_area_basis.h"

#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/stage_a/building_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::fixtures;

namespace {

const base::BigInteger areaBasisMetreE8 = base::BigInteger(100000000);

StageAFailureCode areaBasisRefusal(const BuildingAreaBasisInput& input) {
    const StageAResult<BuildingAreaBasis> basis = BuildingAreaBasis::create(input);
    EXPECT_FALSE(basis.has_value());
    if (basis) {
        return StageAFailureCode::invalidCommitState;
    }
    EXPECT_EQ(basis.error().operation(), QStringLiteral("building_area_basis"));
    EXPECT_TRUE(basis.error().safeIds().isEmpty());
    return basis.error().code();
}

}  // namespace

TEST(BuildingAreaBasisTest, WholeBuildingCoversTheUnassignedAreaAsExcluded) {
    const BuildingAreaBasis basis = buildingBasis();
    EXPECT_EQ(basis.coveredAreaE8(), areaBasisMetreE8 * 100);
    EXPECT_EQ(basis.excludedAreaE8(), areaBasisMetreE8 * 10);
    EXPECT_EQ(basis.listingAreasE8().keys(), (QList<QString>{"p1", "p2"}));
    EXPECT_EQ(basis.listingAreasE8().value("p1"), areaBasisMetreE8 * 40);
    EXPECT_EQ(basis.listingAreasE8().value("p2"), areaBasisMetreE8 * 50);
}

TEST(BuildingAreaBasisTest, SelectedPortionsCoverOnlyTheirAreaAndPerhapsTheUnassignedArea) {
    BuildingAreaBasisInput onlyA = buildingInput();
    onlyA.coverage = BuildingBillCoverage::selectedPortions;
    onlyA.coveredPortionIds = {"A"};
    onlyA.mappings = {listingOn("p1", {"A"})};
    const BuildingAreaBasis a = BuildingAreaBasis::create(onlyA).value();
    EXPECT_EQ(a.coveredAreaE8(), areaBasisMetreE8 * 40);
    EXPECT_EQ(a.excludedAreaE8(), 0);

    BuildingAreaBasisInput withUnassigned = onlyA;
    withUnassigned.includeUnassignedArea = true;
    EXPECT_EQ(BuildingAreaBasis::create(withUnassigned).value().coveredAreaE8(),
              areaBasisMetreE8 * 50);

    // Only the unassigned area: a listing can occupy none of it, so the whole bill is excluded.
    BuildingAreaBasisInput unassignedOnly = buildingInput();
    unassignedOnly.coverage = BuildingBillCoverage::selectedPortions;
    unassignedOnly.includeUnassignedArea = true;
    unassignedOnly.mappings = {};
    EXPECT_EQ(areaBasisRefusal(unassignedOnly), StageAFailureCode::buildingCoverageInvalid);
}

TEST(BuildingAreaBasisTest, LayoutMustBeInForceForTheWholeBillPeriod) {
    struct Case {
        const char* name;
        LocalDate from;
        std::optional<LocalDate> toExclusive;
        bool accepted;
    };
    const Case cases[] = {
        {"from the first day, open-ended", date(2024, 1, 1), std::nullopt, true},
        {"from the day after the start", date(2024, 1, 2), std::nullopt, false},
        {"ending on the last day", date(2023, 6, 1), date(2024, 1, 31), false},
        {"ending the day after the last day", date(2023, 6, 1), date(2024, 2, 1), true},
        {"ending before it starts", date(2024, 1, 1), date(2023, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildingAreaBasisInput input = buildingInput();
        input.effectiveFrom = c.from;
        input.effectiveToExclusive = c.toExclusive;
        if (c.accepted) {
            EXPECT_TRUE(BuildingAreaBasis::create(input).has_value());
        } else {
            EXPECT_EQ(areaBasisRefusal(input), StageAFailureCode::buildingPeriodReviewRequired);
        }
    }
}

TEST(BuildingAreaBasisTest, RefusesBadLayoutsWithTheirOwnCodes) {
    using Change = std::function<void(BuildingAreaBasisInput&)>;
    struct Case {
        const char* name;
        Change change;
        StageAFailureCode code;
    };
    const AreaValue fortyFeet =
        AreaValue::fromSquareMetreE8(base::BigInteger(371612160), AreaUnit::squareFoot, "40")
            .value();
    const Case cases[] = {
        {"malformed building id", [](auto& in) { in.buildingId = "-b1"; },
         StageAFailureCode::invalidTargetSnapshot},
        {"profile revision 0", [](auto& in) { in.profileRevision = 0; },
         StageAFailureCode::invalidTargetSnapshot},
        {"physical areas not reviewed", [](auto& in) { in.disjointPhysicalAreasConfirmed = false; },
         StageAFailureCode::buildingLayoutReviewRequired},
        {"portion of area 0",
         [](auto& in) { in.portions[0] = BuildingPhysicalPortion("A", squareMetres(0)); },
         StageAFailureCode::buildingAreaInvalid},
        {"portion in another unit",
         [&](auto& in) { in.portions[0] = BuildingPhysicalPortion("A", fortyFeet); },
         StageAFailureCode::buildingAreaInvalid},
        {"portions larger than the building",
         [](auto& in) { in.wholeBuildingArea = squareMetres(89); },
         StageAFailureCode::buildingAreaInvalid},
        {"no portions", [](auto& in) { in.portions.clear(); },
         StageAFailureCode::buildingAreaInvalid},
        {"repeated portion id",
         [](auto& in) { in.portions[1] = BuildingPhysicalPortion("A", squareMetres(5)); },
         StageAFailureCode::buildingOverlappingPortions},
        {"whole building with a covered portion", [](auto& in) { in.coveredPortionIds = {"A"}; },
         StageAFailureCode::unexpectedMethodInput},
        {"whole building with the unassigned area",
         [](auto& in) { in.includeUnassignedArea = true; },
         StageAFailureCode::unexpectedMethodInput},
        {"selected portions naming nothing",
         [](auto& in) { in.coverage = BuildingBillCoverage::selectedPortions; },
         StageAFailureCode::buildingCoverageInvalid},
        {"selected portion repeated",
         [](auto& in) {
             in.coverage = BuildingBillCoverage::selectedPortions;
             in.coveredPortionIds = {"A", "B", "A"};
         },
         StageAFailureCode::buildingCoverageInvalid},
        {"selected portion unknown",
         [](auto& in) {
             in.coverage = BuildingBillCoverage::selectedPortions;
             in.coveredPortionIds = {"A", "B", "C"};
         },
         StageAFailureCode::buildingCoverageInvalid},
        {"listing on a portion the bill does not cover",
         [](auto& in) {
             in.coverage = BuildingBillCoverage::selectedPortions;
             in.coveredPortionIds = {"A"};
         },
         StageAFailureCode::buildingCoverageInvalid},
        {"listing on an unknown portion", [](auto& in) { in.mappings[1] = listingOn("p2", {"C"}); },
         StageAFailureCode::buildingCoverageInvalid},
        {"two listings on one portion", [](auto& in) { in.mappings[1] = listingOn("p2", {"A"}); },
         StageAFailureCode::buildingOverlappingPortions},
        {"one listing naming a portion twice",
         [](auto& in) {
             in.mappings[1] = listingOn("p2", {"B", "B"});
         },
         StageAFailureCode::buildingOverlappingPortions},
        {"listing mapped twice", [](auto& in) { in.mappings[1] = listingOn("p1", {"B"}); },
         StageAFailureCode::invalidTargetSnapshot},
        {"listing without portions", [](auto& in) { in.mappings[1] = listingOn("p2", {}); },
         StageAFailureCode::invalidTargetSnapshot},
        {"listing of another portfolio",
         [](auto& in) { in.mappings[1] = BuildingListingMapping("p2", "pf2", currency(), {"B"}); },
         StageAFailureCode::invalidTargetSnapshot},
        {"listing in another currency",
         [](auto& in) { in.mappings[1] = listingOn("p2", {"B"}, "EUR"); },
         StageAFailureCode::currencyMismatch},
        {"no listings", [](auto& in) { in.mappings.clear(); },
         StageAFailureCode::buildingCoverageInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildingAreaBasisInput input = buildingInput();
        c.change(input);
        EXPECT_EQ(areaBasisRefusal(input), c.code);
    }
}

TEST(BuildingAreaBasisTest, JsonIsTheStoredDocumentWhateverTheInputOrder) {
    BuildingAreaBasisInput input = buildingInput();
    input.coverage = BuildingBillCoverage::selectedPortions;
    input.portions = {BuildingPhysicalPortion("B", squareMetres(50)),
                      BuildingPhysicalPortion("A", squareMetres(40)),
                      BuildingPhysicalPortion("C", squareMetres(5))};
    input.coveredPortionIds = {"C", "A"};
    input.mappings = {listingOn("p2", {"C", "A"})};
    input.includeUnassignedArea = true;
    const BuildingAreaBasis basis = BuildingAreaBasis::create(input).value();

    EXPECT_EQ(
        compact(basis.toJson()),
        QByteArray(
            R"({"version":"building-area-basis/1.0.0","building_id":"b1","group_id":"g1",)"
            R"("profile_id":"layout1","profile_revision":1,"portfolio_id":"pf1","currency":"USD",)"
            R"("whole_building_area":{"square_metre_e8":"10000000000","display_unit":"square_metre",)"
            R"("original_input":"100"},"effective_from":"2024-01-01","effective_to_exclusive":null,)"
            R"("cost_period":{"kind":"explicit_inclusive_service_period","range":{"start":"2024-01-01",)"
            R"("end":"2024-01-31","inclusive_date_count":31}},"coverage":"selectedPortions",)"
            R"("portions":[{"id":"A","area":{"square_metre_e8":"4000000000","display_unit":"square_metre",)"
            R"("original_input":"40"}},{"id":"B","area":{"square_metre_e8":"5000000000",)"
            R"("display_unit":"square_metre","original_input":"50"}},{"id":"C","area":)"
            R"({"square_metre_e8":"500000000","display_unit":"square_metre","original_input":"5"}}],)"
            R"("mappings":[{"property_id":"p2","portfolio_id":"pf1","currency":"USD",)"
            R"("physical_portion_ids":["A","C"]}],"covered_portion_ids":["A","C"],)"
            R"("include_unassigned_area":true,"disjoint_physical_areas_confirmed":true,)"
            R"("excluded_area_reviewed":true,"covered_area_e8":"5000000000","excluded_area_e8":"500000000"})"));
}
