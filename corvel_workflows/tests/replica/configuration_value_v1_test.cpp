#include "corvel_workflows/replica/configuration_value_v1.h"

#include "corvel_workflows/tests/replica/configuration_rows.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using namespace testing;

ConfigurationValueV1 configurationValue(const CanonicalMap& change) {
    auto value = ConfigurationValueV1::decode(change);
    EXPECT_TRUE(value.has_value()) << configurationOutcome(value).toStdString();
    return *value;
}

QStringList configurationUnitNames(const CanonicalList& units) {
    QStringList names;
    for (const CanonicalValue& unit : units) {
        names.append(*unit.toObject()->find(u"unit"_s)->toString());
    }
    return names;
}

TEST(ConfigurationValueV1Test, DecodesOnlyWhatItsFamilyRebuildsExactly) {
    CanonicalMap savedComparison = platformRow();
    savedComparison.insert(u"entity"_s, u"saved_comparisons"_s);
    CanonicalMap notAnObject = platformRow();
    notAnObject.insert(u"value"_s, u"label"_s);
    CanonicalMap extraColumn = platformRow();
    extraColumn.insert(
        u"value"_s, configurationWith(*extraColumn.find(u"value"_s)->toObject(), {{"note", "x"}}));
    struct Case {
        const char* name;
        CanonicalMap change;
        QString outcome;
    };
    const QList<Case> cases{
        {"a listing platform", platformRow(), {}},
        {"a use profile", useProfileRow(), {}},
        {"a fee preference", feePreferenceRow(), {}},
        {"an import listing mapping", importMappingRow(), {}},
        {"a metric target", metricTargetRow(), {}},
        {"a mortgage preference", mortgagePreferenceRow(), {}},
        {"a mapping whose status its archive instant contradicts",
         importMappingRow({{"archived_at", "2024-03-01T00:00:00.000Z"}}),
         u"invalid_import_change"_s},
        {"a table outside the configuration",
         configurationChangeWith(platformRow(), {{"entity", "expenses"}}), u"InvalidAggregate"_s},
        {"a table whose family this build lacks", savedComparison,
         u"replica_family_unregistered:savedAnalysis"_s},
        {"a value that is not an object", notAnObject, u"expected_object"_s},
        {"an extra column", extraColumn, u"invalid_listing_platform_change"_s},
        {"blobs the family never writes",
         configurationChangeWith(platformRow(), {{"blobs", CanonicalList{u"a"_s}}}),
         u"invalid_listing_platform_change"_s},
        {"another unit", configurationChangeWith(useProfileRow(), {{"unit", "record"}}),
         u"invalid_property_use_change"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(configurationOutcome(ConfigurationValueV1::decode(c.change)), c.outcome);
    }

    const ConfigurationValueV1 platform = configurationValue(platformRow());
    EXPECT_EQ(platform.table(), u"property_listing_platforms"_s);
    EXPECT_EQ(platform.change(), platformRow());
    EXPECT_EQ(platform.portfolio()->text(), QString::fromLatin1(configurationPortfolio));
    EXPECT_FALSE(platform.archived());
    EXPECT_TRUE(
        configurationValue(platformRow({{"archived_at", "2024-03-01T00:00:00.000Z"}})).archived());
}

TEST(ConfigurationValueV1Test, IdentityCoversOnlyWhatTheRowIs) {
    const QString identity = configurationValue(platformRow()).identityDigest();
    EXPECT_EQ(identity.size(), 64);
    EXPECT_EQ(configurationValue(platformRow({{"display_label", "Pier"}, {"version", "9"}}))
                  .identityDigest(),
              identity);
    EXPECT_NE(configurationValue(platformRow({{"created_at", "2024-01-03T00:00:00.000Z"}}))
                  .identityDigest(),
              identity);
    // A use profile's "version" is part of what it is, not a counter.
    EXPECT_NE(configurationValue(useProfileRow({{"notes", "Ground floor"}})).identityDigest(),
              configurationValue(useProfileRow()).identityDigest());
}

TEST(ConfigurationValueV1Test, SemanticUnitsFollowTheColumnGroups) {
    const ConfigurationValueV1 platform = configurationValue(platformRow());
    const ConfigurationValueV1 touched =
        configurationValue(platformRow({{"updated_at", "2024-05-05T00:00:00.000Z"}}));
    const ConfigurationValueV1 renamed =
        configurationValue(platformRow({{"display_label", "Pier"}, {"version", "4"}}));
    const ConfigurationValueV1 profile = configurationValue(useProfileRow());
    const ConfigurationValueV1 ended =
        configurationValue(useProfileRow({{"effective_to", "2024-09-01"}}));
    const ConfigurationValueV1 rate = configurationValue(feePreferenceRow());
    struct Case {
        const char* name;
        const ConfigurationValueV1& value;
        const ConfigurationValueV1* previous;
        QStringList units;
    };
    const QList<Case> cases{
        {"a new platform", platform, nullptr, {u"configuration_label"_s}},
        {"only a lifecycle column moved", touched, &platform, {}},
        {"a renamed platform", renamed, &platform, {u"configuration_label"_s}},
        {"a new profile", profile, nullptr, {u"configuration_period_end"_s}},
        {"a period that ended", ended, &profile, {u"configuration_period_end"_s}},
        {"an unchanged profile", profile, &profile, {}},
        {"a new fee rate", rate, nullptr, {u"configuration_rate"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(configurationUnitNames(c.value.semanticChanges(c.previous)), c.units);
    }

    const CanonicalMap unit = *renamed.semanticChanges(&platform).front().toObject();
    EXPECT_EQ(unit.value(u"value"_s), CanonicalValue(CanonicalMap{{"display_label", "Pier"}}));
    EXPECT_EQ(unit.value(u"key"_s), renamed.change().value(u"key"_s));
    EXPECT_EQ(unit.value(u"entity"_s), CanonicalValue(u"property_listing_platforms"_s));

    EXPECT_EQ(platform.changesSince(&platform), CanonicalList{});
    EXPECT_EQ(touched.changesSince(&platform), CanonicalList{touched.change()});
    EXPECT_EQ(platform.changesSince(nullptr), CanonicalList{platform.change()});
}

TEST(ConfigurationValueV1Test, OneRevisionKeepsItsIdentityCounterAndFixedInstants) {
    const ConfigurationValueV1 platform = configurationValue(platformRow());
    const ConfigurationValueV1 profile = configurationValue(useProfileRow());
    const ConfigurationValueV1 endedProfile =
        configurationValue(useProfileRow({{"effective_to", "2024-09-01"}}));
    const ConfigurationValueV1 archivedProfile =
        configurationValue(useProfileRow({{"archived_at", "2024-05-01T00:00:00.000Z"}}));
    struct Case {
        const char* name;
        const ConfigurationValueV1* previous;
        CanonicalList changes;
        QString outcome;
    };
    const QList<Case> cases{
        {"a new row", nullptr, {platformRow()}, {}},
        {"a raised counter", &platform, {platformRow({{"version", "4"}})}, {}},
        {"the same counter",
         &platform,
         {platformRow({{"display_label", "Pier"}})},
         u"InvalidAggregate"_s},
        {"a lower counter", &platform, {platformRow({{"version", "2"}})}, u"InvalidAggregate"_s},
        {"another identity",
         &platform,
         {platformRow({{"version", "4"}, {"created_at", "2024-01-03T00:00:00.000Z"}})},
         u"InvalidAggregate"_s},
        {"no change", &platform, {}, u"InvalidAggregate"_s},
        {"two changes", nullptr, {platformRow(), platformRow()}, u"InvalidAggregate"_s},
        {"a period end set", &profile, {useProfileRow({{"effective_to", "2024-09-01"}})}, {}},
        {"a period end moved",
         &endedProfile,
         {useProfileRow({{"effective_to", "2024-10-01"}})},
         u"InvalidAggregate"_s},
        {"a period end cleared", &endedProfile, {useProfileRow()}, u"InvalidAggregate"_s},
        {"archived again at another instant",
         &archivedProfile,
         {useProfileRow({{"archived_at", "2024-06-01T00:00:00.000Z"}})},
         u"InvalidAggregate"_s},
        {"restored", &archivedProfile, {useProfileRow()}, u"InvalidAggregate"_s},
        {"a family refusal",
         nullptr,
         {platformRow({{"version", "x"}})},
         u"invalid_listing_platform_change"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(configurationOutcome(ConfigurationValueV1::apply(c.previous, c.changes)),
                  c.outcome);
    }
}

TEST(ConfigurationValueV1Test, MergeWritesSemanticUnitsOverTheBase) {
    const ConfigurationValueV1 base = configurationValue(platformRow());
    const auto label = [](const char* text) {
        return CanonicalValue(configurationChangeWith(
            platformRow(),
            {{"unit", "configuration_label"}, {"value", CanonicalMap{{"display_label", text}}}}));
    };
    const auto merged = base.merge(&base, {label("Pier"), label("Harbour View")});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->content().value(u"display_label"_s), CanonicalValue(u"Harbour View"_s));
    EXPECT_EQ(merged->content().value(u"version"_s), CanonicalValue(u"3"_s));

    const ConfigurationValueV1 other =
        configurationValue(platformRow({{"created_at", "2024-01-03T00:00:00.000Z"}}));
    struct Case {
        const char* name;
        const ConfigurationValueV1* current;
        CanonicalValue unit;
        QString outcome;
    };
    const QList<Case> cases{
        {"the whole record", nullptr, CanonicalValue(platformRow()), u"InvalidAggregate"_s},
        {"a group the table lacks", nullptr,
         CanonicalValue(configurationChangeWith(
             platformRow(),
             {{"unit", "configuration_scope"}, {"value", CanonicalMap{{"display_label", "x"}}}})),
         u"InvalidAggregate"_s},
        {"a unit with a column of another group", nullptr,
         CanonicalValue(configurationChangeWith(
             platformRow(), {{"unit", "configuration_label"},
                             {"value", CanonicalMap{{"display_label", "x"}, {"version", "9"}}}})),
         u"unknown_or_missing_field"_s},
        {"a unit without an object", nullptr,
         CanonicalValue(configurationChangeWith(platformRow(),
                                                {{"unit", "configuration_label"}, {"value", "x"}})),
         u"expected_object"_s},
        {"a label the family refuses", nullptr, label("  padded  "),
         u"invalid_listing_platform_change"_s},
        {"a current row of another identity", &other, label("Pier"), u"InvalidAggregate"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(configurationOutcome(base.merge(c.current, {c.unit})), c.outcome);
    }
}

}  // namespace
}  // namespace corvel::workflows
