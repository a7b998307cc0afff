#include "corvel_domain/buildings/building_cost_review.h"
#include "corvel_domain/buildings/building_cost_snapshot.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;

BuildingCostSlice slice(const char* start, const char* end, std::int64_t amount = 100) {
    return BuildingCostSlice::create(fixtures::date(start), fixtures::date(end), amount,
                                     {fixtures::id(22), fixtures::id(21)}, true)
        .value();
}

record_json::Read<BuildingCostReview> review(QList<BuildingCostSlice> slices, int groupVersion = 3,
                                             std::int64_t amount = 1000) {
    return BuildingCostReview::create(fixtures::id(41), fixtures::id(42), fixtures::id(2), 1, 1,
                                      groupVersion, amount, QStringLiteral("USD"),
                                      fixtures::date("2024-01-01"), fixtures::date("2024-12-31"),
                                      std::move(slices));
}

TEST(BuildingCostSliceTest, ChecksDatesPropertiesAndCoverage) {
    using Options = BuildingCostSliceOptions;
    const auto make = [](const char* start, const char* end, QList<DomainId> properties,
                         Options options = {}) {
        return BuildingCostSlice::create(fixtures::date(start), fixtures::date(end), 5,
                                         std::move(properties), true, std::move(options));
    };
    EXPECT_TRUE(make("2024-01-01", "2024-01-01", {fixtures::id(21)}));
    EXPECT_TRUE(make(
        "2024-01-01", "2024-01-31", {fixtures::id(21)},
        Options{.wholeBuilding = false, .coveredSpaceIds = {}, .includeUnassignedArea = false}));
    const record_json::Read<BuildingCostSlice> refused[] = {
        make("2024-01-02", "2024-01-01", {fixtures::id(21)}),
        make("2024-01-01", "2024-01-31", {}),
        make("2024-01-01", "2024-01-31", {fixtures::id(21), fixtures::id(21)}),
        make("2024-01-01", "2024-01-31", {fixtures::id(21)},
             Options{.wholeBuilding = true,
                     .coveredSpaceIds = {fixtures::id(11)},
                     .includeUnassignedArea = false}),
        make("2024-01-01", "2024-01-31", {fixtures::id(21)},
             Options{.wholeBuilding = true, .coveredSpaceIds = {}, .includeUnassignedArea = true}),
        make("2024-01-01", "2024-01-31", {fixtures::id(21)},
             Options{.wholeBuilding = false,
                     .coveredSpaceIds = {fixtures::id(11), fixtures::id(11)},
                     .includeUnassignedArea = false}),
    };
    for (const auto& result : refused) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), QStringLiteral("building_cost_slice_invalid"));
    }
    EXPECT_EQ(slice("2024-01-01", "2024-01-31").properties(),
              (QList<DomainId>{fixtures::id(21), fixtures::id(22)}));
}

TEST(BuildingCostReviewTest, CountsSlicesAndVersions) {
    QList<BuildingCostSlice> many(2400, slice("2024-01-01", "2024-01-31"));
    EXPECT_TRUE(review(many));
    many.append(slice("2024-01-01", "2024-01-31"));
    const record_json::Read<BuildingCostReview> refused[] = {
        review(many), review({}), review({slice("2024-01-01", "2024-01-31")}, 0)};
    for (const auto& result : refused) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), QStringLiteral("building_cost_review_invalid"));
    }
}

TEST(BuildingCostReviewTest, SortsSlicesAndRoundTripsNegativeAmounts) {
    const BuildingCostReview refund =
        review({slice("2024-07-01", "2024-12-31"), slice("2024-01-01", "2024-06-30")}, 3, -1250)
            .value();
    EXPECT_EQ(refund.slices()[0].start(), fixtures::date("2024-01-01"));
    const QByteArray written = refund.toJsonText();
    EXPECT_TRUE(written.contains("\"amount\":\"-1250\",\"currency\":\"USD\""));
    EXPECT_EQ(BuildingCostReview::fromJson(object(written))->toJsonText(), written);
}

TEST(BuildingCostSnapshotTest, RoundTripsAndChecksVersionsOutsideIn) {
    const BuildingCostSnapshot snapshot(review({slice("2024-01-01", "2024-12-31", 1000)}).value(),
                                        configuration({layout(31, 1, "0001-01-01")}), 250,
                                        QString(64, u'a'));
    const QByteArray written = snapshot.toJsonText();
    EXPECT_TRUE(written.startsWith("{\"schema_version\":1,\"review\":{\"schema_version\":1,"));
    EXPECT_EQ(BuildingCostSnapshot::fromJson(object(written))->toJsonText(), written);

    // The outer version is checked before the nested review (whose version is made bad too).
    QByteArray outer = written;
    outer.replace("\"schema_version\":1", "\"schema_version\":2");
    EXPECT_EQ(BuildingCostSnapshot::fromJson(object(outer)).error().message(),
              QStringLiteral("building_cost_version_invalid"));

    QByteArray nested = written;
    nested.replace("\"configuration\":{\"schema_version\":1",
                   "\"configuration\":{\"schema_version\":2");
    EXPECT_EQ(BuildingCostSnapshot::fromJson(object(nested)).error().message(),
              QStringLiteral("building_version_unsupported"));
}

}  // namespace
}  // namespace corvel::domain
