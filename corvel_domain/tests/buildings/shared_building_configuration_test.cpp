#include "corvel_domain/buildings/shared_building_configuration.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;

QList<BuildingSpace> spacesOf(int count, std::int64_t area) {
    QList<BuildingSpace> spaces;
    for (int i = 0; i < count; ++i) {
        spaces.append(BuildingSpace(fixtures::id(1000 + i), QStringLiteral("Room"), area));
    }
    return spaces;
}

QList<BuildingPropertyMapping> mappingsOf(int count) {
    QList<BuildingPropertyMapping> mappings;
    for (int i = 0; i < count; ++i) {
        mappings.append(BuildingPropertyMapping(fixtures::id(5000 + i), {fixtures::id(1000)}));
    }
    return mappings;
}

record_json::Read<BuildingLayout> layoutWith(QList<BuildingSpace> spaces,
                                             QList<BuildingPropertyMapping> mappings,
                                             std::int64_t wholeArea = 1'000'000,
                                             bool reviewed = true, bool enabled = true) {
    return BuildingLayout::create(fixtures::id(7), 1, initialPropertyAreaDate(), enabled, wholeArea,
                                  AreaUnit::squareFeet, std::move(spaces), std::move(mappings),
                                  reviewed);
}

TEST(BuildingLayoutTest, AcceptsAndRefusesByEachRule) {
    const QString name120(120, u'a');
    const QString name121(121, u'a');
    struct Case {
        const char* what;
        record_json::Read<BuildingLayout> layout;
        bool valid;
    };
    const Case cases[] = {
        {"spaces fill the whole area", layoutWith(spacesOf(2, 500), mappingsOf(1), 1000), true},
        {"one milli-unit over", layoutWith(spacesOf(2, 500), mappingsOf(1), 999), false},
        {"256 spaces and mappings", layoutWith(spacesOf(256, 1), mappingsOf(256)), true},
        {"257 spaces", layoutWith(spacesOf(257, 1), mappingsOf(1)), false},
        {"257 mappings", layoutWith(spacesOf(1, 1), mappingsOf(257)), false},
        {"no spaces", layoutWith({}, mappingsOf(1)), false},
        {"no mappings", layoutWith(spacesOf(1, 1), {}), false},
        {"name of 120", layoutWith({BuildingSpace(fixtures::id(1000), name120, 1)}, mappingsOf(1)),
         true},
        {"name of 121", layoutWith({BuildingSpace(fixtures::id(1000), name121, 1)}, mappingsOf(1)),
         false},
        {"blank name",
         layoutWith({BuildingSpace(fixtures::id(1000), QStringLiteral("  \t"), 1)}, mappingsOf(1)),
         false},
        {"area 0", layoutWith(spacesOf(1, 0), mappingsOf(1)), false},
        {"same space id twice",
         layoutWith({BuildingSpace(fixtures::id(1000), QStringLiteral("A"), 1),
                     BuildingSpace(fixtures::id(1000), QStringLiteral("B"), 1)},
                    mappingsOf(1)),
         false},
        {"mapping names an unknown space",
         layoutWith(spacesOf(1, 1),
                    {BuildingPropertyMapping(fixtures::id(50), {fixtures::id(999)})}),
         false},
        {"mapping names a space twice",
         layoutWith(
             spacesOf(1, 1),
             {BuildingPropertyMapping(fixtures::id(50), {fixtures::id(1000), fixtures::id(1000)})}),
         false},
        {"mapping without spaces",
         layoutWith(spacesOf(1, 1), {BuildingPropertyMapping(fixtures::id(50), {})}), false},
        {"two mappings of one listing",
         layoutWith(spacesOf(1, 1),
                    {BuildingPropertyMapping(fixtures::id(50), {fixtures::id(1000)}),
                     BuildingPropertyMapping(fixtures::id(50), {fixtures::id(1000)})}),
         false},
        {"two listings share a space", layoutWith(spacesOf(1, 1), mappingsOf(2)), true},
        {"not reviewed", layoutWith(spacesOf(1, 1), mappingsOf(1), 1000, false), false},
        {"disabled", layoutWith(spacesOf(1, 1), mappingsOf(1), 1000, true, false), true},
        {"whole area 0", layoutWith(spacesOf(1, 1), mappingsOf(1), 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.layout.has_value(), c.valid) << c.what;
        if (!c.valid && !c.layout) {
            EXPECT_EQ(c.layout.error().message(), QStringLiteral("building_layout_invalid"))
                << c.what;
        }
    }
    EXPECT_FALSE(BuildingLayout::create(fixtures::id(7), 0, initialPropertyAreaDate(), true, 10,
                                        AreaUnit::squareFeet, spacesOf(1, 1), mappingsOf(1), true)
                     .has_value());
}

TEST(SharedBuildingConfigurationTest, RefusesBrokenHistories) {
    const auto make = [](QString currency, int version, QList<BuildingLayout> layouts) {
        return SharedBuildingConfiguration::create(
            fixtures::id(1), fixtures::id(2), fixtures::id(3), std::move(currency), version,
            fixtures::id(4), fixtures::instant("2024-05-01T10:00:00Z"), std::move(layouts));
    };
    const QString usd = QStringLiteral("USD");
    EXPECT_TRUE(make(usd, 2, {layout(31, 1, "0001-01-01"), layout(32, 2, "2024-01-01")}));
    const record_json::Read<SharedBuildingConfiguration> refused[] = {
        make(usd, 1, {layout(31, 1, "2020-01-01")}),
        make(usd, 2, {layout(31, 1, "0001-01-01"), layout(32, 2, "0001-01-01")}),
        make(usd, 2, {layout(31, 1, "0001-01-01"), layout(32, 3, "2024-01-01")}),
        make(usd, 2, {layout(31, 1, "0001-01-01"), layout(31, 2, "2024-01-01")}),
        make(usd, 2, {layout(31, 1, "0001-01-01")}),
        make(QStringLiteral("usd"), 1, {layout(31, 1, "0001-01-01")}),
        make(usd, 0, {}),
    };
    for (const auto& result : refused) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), QStringLiteral("building_history_invalid"));
    }
}

TEST(SharedBuildingConfigurationTest, FindsTheLayoutInForceAndItsEnd) {
    const SharedBuildingConfiguration building =
        configuration({layout(31, 1, "0001-01-01"), layout(32, 2, "2024-03-01")});
    EXPECT_EQ(building.at(fixtures::date("0001-01-01"))->id(), fixtures::id(31));
    EXPECT_EQ(building.at(fixtures::date("2024-02-29"))->id(), fixtures::id(31));
    EXPECT_EQ(building.at(fixtures::date("2024-03-01"))->id(), fixtures::id(32));
    EXPECT_EQ(building.endExclusiveFor(building.layouts()[0]).value(),
              fixtures::date("2024-03-01"));
    EXPECT_EQ(building.endExclusiveFor(building.layouts()[1]).value(), std::nullopt);
    // Same id, other revision: not this history's layout.
    const auto stranger = building.endExclusiveFor(layout(31, 2, "0001-01-01"));
    ASSERT_FALSE(stranger.has_value());
    EXPECT_EQ(stranger.error().message(), QStringLiteral("building_layout_not_in_history"));
}

TEST(SharedBuildingConfigurationTest, JsonRoundTripsAndSortsSpacesAndMappings) {
    const SharedBuildingConfiguration building =
        configuration({layout(31, 1, "0001-01-01"), layout(32, 2, "2024-03-01", false)});
    const QByteArray written = building.toJsonText();
    EXPECT_TRUE(written.startsWith(
        "{\"schema_version\":1,\"building_id\":\"01900000-0000-7000-8000-000000000001\""));
    EXPECT_TRUE(written.contains("\"whole_area\":\"100000\",\"area_unit\":\"squareMeters\""));
    EXPECT_TRUE(written.contains("\"recorded_at\":\"2024-05-01T10:00:00.000Z\""));
    const auto reread = SharedBuildingConfiguration::fromJson(object(written));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->toJsonText(), written);

    // Spaces, mappings and mapped spaces arriving in reverse id order are written sorted.
    QByteArray reversed = written;
    const QByteArray space11 =
        "{\"id\":\"01900000-0000-7000-8000-000000000011\",\"name\":"
        "\"Upstairs\",\"area\":\"40000\"}";
    const QByteArray space12 =
        "{\"id\":\"01900000-0000-7000-8000-000000000012\",\"name\":"
        "\"Downstairs\",\"area\":\"50000\"}";
    reversed.replace(space11 + "," + space12, space12 + "," + space11);
    ASSERT_NE(reversed, written);
    const auto sorted = SharedBuildingConfiguration::fromJson(object(reversed));
    ASSERT_TRUE(sorted.has_value());
    EXPECT_EQ(sorted->toJsonText(), written);

    const BuildingPropertyMapping mapping(fixtures::id(21),
                                          {fixtures::id(13), fixtures::id(11), fixtures::id(12)});
    EXPECT_EQ(mapping.spaces(),
              (QList<DomainId>{fixtures::id(11), fixtures::id(12), fixtures::id(13)}));
}

TEST(SharedBuildingConfigurationTest, ReaderRefusesVersionsTypesAndInvalidContent) {
    const QByteArray written = configuration({layout(31, 1, "0001-01-01")}).toJsonText();
    const auto readReplaced = [&](const char* from, const char* to) {
        QByteArray text = written;
        text.replace(from, to);
        return SharedBuildingConfiguration::fromJson(object(text));
    };
    const auto textVersion = readReplaced("\"schema_version\":1", "\"schema_version\":\"1\"");
    ASSERT_FALSE(textVersion.has_value());
    EXPECT_EQ(textVersion.error().message(), QStringLiteral("building_version_unsupported"));
    EXPECT_EQ(readReplaced("\"schema_version\":1", "\"schema_version\":2").error().message(),
              QStringLiteral("building_version_unsupported"));
    EXPECT_EQ(
        readReplaced("\"area_unit\":\"squareMeters\"", "\"area_unit\":\"acres\"").error().message(),
        record_json::typeError().message());
    EXPECT_EQ(readReplaced("\"whole_area\":\"100000\"", "\"whole_area\":100000").error().message(),
              record_json::typeError().message());
    EXPECT_EQ(
        readReplaced("\"whole_area\":\"100000\"", "\"whole_area\":\"80000\"").error().message(),
        QStringLiteral("building_layout_invalid"));
    EXPECT_EQ(readReplaced("\"version\":1", "\"version\":2").error().message(),
              QStringLiteral("building_history_invalid"));
}

}  // namespace
}  // namespace corvel::domain
