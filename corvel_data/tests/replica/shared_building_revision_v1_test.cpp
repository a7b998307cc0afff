#include "corvel_data/replica/shared_building_revision_v1.h"

#include "corvel_data/tests/replica/building_revisions.h"
#include "corvel_data/tests/replica/replica_mutations.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using base::JsonArray;
using base::JsonObject;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using testing::BuildingDraft;
using testing::buildingId;

BuildingDraft revisionBuilding() {
    return BuildingDraft{
        .portfolio = buildingId(1),
        .group = buildingId(2),
        .building = buildingId(3),
        .layouts = {{"0001-01-01", true, {buildingId(10), buildingId(11)}},
                    {"2025-06-01", false, {buildingId(10)}}},
    };
}

QString revisionText(const JsonObject& payload) {
    return QString::fromUtf8(base::writeCompactJson(payload));
}

QString revisionCode(const CanonicalMap& content) {
    const auto decoded = SharedBuildingRevisionV1::decode(content);
    return decoded ? QString() : decoded.error().code;
}

TEST(SharedBuildingRevisionV1Test, DecodeRendersThePayloadAnewAndBuildsKeyAndChange) {
    const BuildingDraft building = revisionBuilding();
    // Padding and another key order are read; the content holds the compact rendering.
    JsonObject reordered;
    const JsonObject payload = building.payload(2);
    for (auto it = payload.members().crbegin(); it != payload.members().crend(); ++it) {
        reordered.insert(it->first, it->second);
    }
    const QString padded = QStringLiteral("  ") + revisionText(reordered) + QStringLiteral("\n");
    const auto decoded = SharedBuildingRevisionV1::decode(building.content(2, padded));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
    EXPECT_EQ(decoded->content(), building.content(2));
    EXPECT_EQ(decoded->key(), building.group + QStringLiteral(":2"));
    EXPECT_EQ(decoded->change(),
              (CanonicalMap{{"entity", "shared_building_versions"},
                            {"key", CanonicalMap{{"portfolio_id", building.portfolio},
                                                 {"group_id", building.group},
                                                 {"version", "2"}}},
                            {"unit", "record"},
                            {"action", "set"},
                            {"value", building.content(2)},
                            {"blobs", CanonicalList{}}}));
    const auto captured = SharedBuildingRevisionV1::capture(decoded->configuration());
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->content(), building.content(2));
    const auto fromChange = SharedBuildingRevisionV1::decodeChange(decoded->change());
    ASSERT_TRUE(fromChange.has_value());
    EXPECT_EQ(fromChange->content(), building.content(2));
}

TEST(SharedBuildingRevisionV1Test, DecodeRefusesEveryBrokenRule) {
    const BuildingDraft building = revisionBuilding();
    using Edit = std::function<void(CanonicalMap&, JsonObject&)>;
    const auto layoutEdit = [](std::function<void(JsonObject&)> edit) {
        return [edit](CanonicalMap&, JsonObject& payload) {
            JsonArray layouts = *payload.find(QStringLiteral("layouts"))->toArray();
            JsonObject first = *layouts.first().toObject();
            edit(first);
            layouts[0] = first;
            payload.insert(QStringLiteral("layouts"), layouts);
        };
    };
    const auto spaceEdit = [&](const char* key, CanonicalValue value) {
        return layoutEdit([key, value](JsonObject& layout) {
            JsonArray spaces = *layout.find(QStringLiteral("spaces"))->toArray();
            JsonObject space = *spaces.first().toObject();
            space.insert(QLatin1String(key), value);
            spaces[0] = space;
            layout.insert(QStringLiteral("spaces"), spaces);
        });
    };
    struct Case {
        const char* name;
        Edit edit;
    };
    const QList<Case> cases{
        {"codec version", [](CanonicalMap& c, JsonObject&) { c.insert("codec_version", "2"); }},
        {"extra content key", [](CanonicalMap& c, JsonObject&) { c.insert("extra", "1"); }},
        {"missing content key", [](CanonicalMap& c, JsonObject&) { c.remove("building_id"); }},
        {"extra payload key", [](CanonicalMap&, JsonObject& p) { p.insert("extra", 1); }},
        {"missing payload key", [](CanonicalMap&, JsonObject& p) { p.remove("recorded_at"); }},
        {"zoned instant",
         [](CanonicalMap&, JsonObject& p) {
             p.insert("recorded_at", "2025-03-01T10:00:00+00:00");
         }},
        {"instant without fraction",
         [](CanonicalMap&, JsonObject& p) { p.insert("recorded_at", "2025-03-01T10:00:00Z"); }},
        {"whole area zero", layoutEdit([](JsonObject& l) { l.insert("whole_area", "0"); })},
        {"whole area padded", layoutEdit([](JsonObject& l) { l.insert("whole_area", "0100"); })},
        {"whole area signed", layoutEdit([](JsonObject& l) { l.insert("whole_area", "+100"); })},
        {"whole area number", layoutEdit([](JsonObject& l) { l.insert("whole_area", 100); })},
        {"extra layout key", layoutEdit([](JsonObject& l) { l.insert("extra", true); })},
        {"space area zero", spaceEdit("area", "0")},
        {"extra space key", spaceEdit("extra", "x")},
        {"mapping without spaces", layoutEdit([](JsonObject& l) {
             l.insert("mappings", JsonArray{JsonObject{{"property_id", buildingId(10)}}});
         })},
        {"first layout later",
         layoutEdit([](JsonObject& l) { l.insert("effective_from", "2020-01-01"); })},
        {"portfolio differs",
         [](CanonicalMap& c, JsonObject&) { c.insert("portfolio_id", buildingId(99)); }},
        {"group differs",
         [](CanonicalMap& c, JsonObject&) { c.insert("group_id", buildingId(99)); }},
        {"operation differs",
         [](CanonicalMap& c, JsonObject&) { c.insert("operation_id", buildingId(99)); }},
        {"version padded", [](CanonicalMap& c, JsonObject&) { c.insert("version", "02"); }},
        {"version other", [](CanonicalMap& c, JsonObject&) { c.insert("version", "1"); }},
        {"payload version other", [](CanonicalMap&, JsonObject& p) { p.insert("version", 3); }},
        {"schema version", [](CanonicalMap&, JsonObject& p) { p.insert("schema_version", 2); }},
    };
    for (const Case& test : cases) {
        CanonicalMap content = building.content(2);
        JsonObject payload = building.payload(2);
        test.edit(content, payload);
        if (content.find(QStringLiteral("payload_json")) != nullptr) {
            content.insert(QStringLiteral("payload_json"), revisionText(payload));
        }
        EXPECT_EQ(revisionCode(content), QStringLiteral("invalid_shared_building_revision"))
            << test.name;
    }
    for (const QString& text :
         {QStringLiteral("[]"), QStringLiteral("{"), QString(),
          QString(10000, u'[') + QString(10000, u']'),
          QStringLiteral("{\"a\":") + QString(10000, u'{') + QString(10000, u'}') + u'}'}) {
        EXPECT_EQ(revisionCode(building.content(2, text)),
                  QStringLiteral("invalid_shared_building_revision"));
    }
}

TEST(SharedBuildingRevisionV1Test, PayloadBoundIsCountedInUtf16Units) {
    const BuildingDraft building = revisionBuilding();
    const QString compact = revisionText(building.payload(1));
    const QString atBound = compact + QString(1'048'576 - compact.size(), u' ');
    EXPECT_EQ(revisionCode(building.content(1, atBound)), QString());
    EXPECT_EQ(revisionCode(building.content(1, atBound + u' ')),
              QStringLiteral("invalid_shared_building_revision"));
}

TEST(SharedBuildingRevisionV1Test, DecodeChangeRefusesKeysAndFormsThatDoNotName) {
    const BuildingDraft building = revisionBuilding();
    struct Case {
        const char* name;
        const char* field;
        CanonicalValue value;
        bool inKey;
    };
    const QList<Case> cases{
        {"padded version", "version", "01", true},
        {"other group", "group_id", buildingId(99), true},
        {"extra key field", "extra", "1", true},
        {"other entity", "entity", "shared_buildings", false},
        {"other unit", "unit", "configuration", false},
        {"delete", "action", "delete", false},
        {"blobs", "blobs", CanonicalList{QString(64, u'a')}, false},
        {"bad value", "value", CanonicalMap{{"codec_version", "1"}}, false},
    };
    for (const Case& test : cases) {
        CanonicalMap change = building.revision(1).change();
        if (test.inKey) {
            CanonicalMap key = *change.find(QStringLiteral("key"))->toObject();
            key.insert(QLatin1String(test.field), test.value);
            change.insert(QStringLiteral("key"), key);
        } else {
            change.insert(QLatin1String(test.field), test.value);
        }
        const auto decoded = SharedBuildingRevisionV1::decodeChange(change);
        ASSERT_FALSE(decoded.has_value()) << test.name;
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_shared_building_change"))
            << test.name;
    }
}

TEST(SharedBuildingRevisionV1Test, MutatedInputsNeverCrashTheDecoders) {
    const BuildingDraft building = revisionBuilding();
    const CanonicalMap change = building.revision(2).change();
    const CanonicalValue payload = building.payload(2);
    testing::ReplicaMutator mutator({"shared_building_versions", building.group, buildingId(10)});
    for (int round = 0; round < 1500; ++round) {
        const CanonicalValue mutated = mutator.mutate(change);
        const auto decoded = SharedBuildingRevisionV1::decodeChange(mutated);
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_shared_building_change"));
        }
        const CanonicalValue mutatedPayload = mutator.mutate(payload);
        const auto content =
            building.content(2, QString::fromUtf8(base::writeCompactJson(mutatedPayload)));
        const auto fromContent = SharedBuildingRevisionV1::decode(content);
        if (!fromContent) {
            EXPECT_EQ(fromContent.error().code, QStringLiteral("invalid_shared_building_revision"));
        }
    }
}

}  // namespace
}  // namespace corvel::data
