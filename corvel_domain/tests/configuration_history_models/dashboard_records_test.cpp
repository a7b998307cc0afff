#include "corvel_domain/configuration_history_models/dashboard_records.h"

#include "corvel_domain/tests/configuration_history_models/config_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace config_fixtures;

DashboardWidgetInput widget(const char* stableId) {
    return *DashboardWidgetInput::create({.stableWidgetId = QString::fromLatin1(stableId),
                                          .widgetTypeId = "metric_tile",
                                          .orderKey = 1,
                                          .sizeId = "small",
                                          .configurationJson = R"({"metric":"net_income"})"});
}

SaveDashboardCommand::Fields saveFields(DashboardBindingKind binding,
                                        std::optional<DomainId> target) {
    return {.context = context(),
            .dashboardId = id(5),
            .stableDashboardId = "owner_overview",
            .displayName = "Overview",
            .bindingKind = binding,
            .scopeTargetId = std::move(target),
            .expectedVersion = 3,
            .widgets = {widget("w1"), widget("w2")}};
}

DashboardDefinitionRecord::Fields recordFields(DashboardBindingKind binding,
                                               std::optional<DomainId> target) {
    return {.id = id(5),
            .portfolioId = id(1),
            .stableDashboardId = "owner_overview",
            .displayName = "Overview",
            .bindingKind = binding,
            .scopeTargetId = std::move(target),
            .createdAt = kAt,
            .updatedAt = kAt};
}

TEST(DashboardDefaultScopeKindTest, TryParseTakesOnlyTheWireText) {
    EXPECT_EQ(dashboard_default_scope_kind::tryParse(u"property_group"),
              DashboardDefaultScopeKind::propertyGroup);
    EXPECT_EQ(dashboard_default_scope_kind::tryParse(u"propertyGroup"), std::nullopt);
    EXPECT_EQ(dashboard_default_scope_kind::tryParse(u"Portfolio"), std::nullopt);
    for (const auto kind :
         {DashboardDefaultScopeKind::portfolio, DashboardDefaultScopeKind::propertyGroup,
          DashboardDefaultScopeKind::property}) {
        EXPECT_EQ(dashboard_default_scope_kind::tryParse(dashboardDefaultScopeKindWireText(kind)),
                  kind);
    }
    EXPECT_EQ(dashboardBindingKindFromName(u"selectedProperties"),
              DashboardBindingKind::selectedProperties);
    EXPECT_EQ(configurationSourceKindFromName(u"professional"),
              ConfigurationSourceKind::professional);
}

TEST(DashboardBindingTest, OnlyGroupAndPropertyBindingsNameATarget) {
    struct Case {
        DashboardBindingKind binding;
        bool withTarget;
        bool accepted;
    };
    for (const Case& c : {Case{DashboardBindingKind::portfolio, true, false},
                          Case{DashboardBindingKind::portfolio, false, true},
                          Case{DashboardBindingKind::currentSelector, true, false},
                          Case{DashboardBindingKind::selectedProperties, true, false},
                          Case{DashboardBindingKind::property, false, false},
                          Case{DashboardBindingKind::property, true, true},
                          Case{DashboardBindingKind::propertyGroup, false, false},
                          Case{DashboardBindingKind::propertyGroup, true, true}}) {
        const auto target = c.withTarget ? std::optional(id(7)) : std::nullopt;
        const std::string label = dashboardBindingKindName(c.binding).toStdString();
        const auto save = SaveDashboardCommand::create(saveFields(c.binding, target));
        const auto record = DashboardDefinitionRecord::create(recordFields(c.binding, target));
        const auto reset = ResetDashboardCommand::create({.context = context(),
                                                          .dashboardId = id(5),
                                                          .bindingKind = c.binding,
                                                          .scopeTargetId = target});
        EXPECT_EQ(save.has_value(), c.accepted) << label;
        EXPECT_EQ(record.has_value(), c.accepted) << label;
        EXPECT_EQ(reset.has_value(), c.accepted) << label;
        if (!c.accepted) {
            EXPECT_EQ(save.error().name(), QStringLiteral("scopeTargetId"));
            EXPECT_EQ(record.error().name(), QStringLiteral("scopeTargetId"));
        }
    }
}

TEST(SaveDashboardCommandTest, CarriesSchemaVersionOneAndUniqueWidgets) {
    const auto save =
        SaveDashboardCommand::create(saveFields(DashboardBindingKind::portfolio, std::nullopt));
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->configurationSchemaVersion(), 1);
    EXPECT_EQ(save->fields().widgets.size(), 2);
    const auto reset = ResetDashboardCommand::create(
        {.context = context(), .dashboardId = id(5), .expectedVersion = 4});
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->configurationSchemaVersion(), 1);

    auto repeated = saveFields(DashboardBindingKind::portfolio, std::nullopt);
    repeated.widgets.append(widget("w1"));
    const auto refused = SaveDashboardCommand::create(repeated);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().name(), QStringLiteral("widgets"));

    auto negative = saveFields(DashboardBindingKind::portfolio, std::nullopt);
    negative.expectedVersion = -1;
    EXPECT_FALSE(SaveDashboardCommand::create(negative).has_value());

    const auto badConfig = DashboardWidgetInput::create({.stableWidgetId = "w1",
                                                         .widgetTypeId = "metric_tile",
                                                         .sizeId = "small",
                                                         .configurationJson = "{\"metric\":"});
    ASSERT_FALSE(badConfig.has_value());
    EXPECT_EQ(badConfig.error().name(), QStringLiteral("configurationJson"));
}

TEST(DashboardDefinitionRecordTest, KeepsUnreadableWidgetConfigurationsForTheLoaderToMark) {
    auto fields = recordFields(DashboardBindingKind::selectedProperties, std::nullopt);
    fields.selectedPropertyIds = {id(8), id(9)};
    fields.compatibility = ConfigurationCompatibility::repairRequired;
    fields.repairIssues = {
        ConfigurationRepairIssue(QStringLiteral("widget_type_unknown"), QStringLiteral("w9"))};
    fields.widgets = {DashboardWidgetRecord{.id = id(20),
                                            .stableWidgetId = "w9",
                                            .widgetTypeId = "future_chart",
                                            .sizeId = "large",
                                            .configurationJson = "{broken",
                                            .configurationVersion = 7,
                                            .compatibility = ConfigurationCompatibility::malformed,
                                            .createdAt = kAt,
                                            .updatedAt = kAt}};
    const auto record = DashboardDefinitionRecord::create(fields);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->fields().widgets.first().compatibility,
              ConfigurationCompatibility::malformed);
    EXPECT_EQ(record->fields().repairIssues.first().subject(), QStringLiteral("w9"));

    fields.widgets.append(fields.widgets.first());
    EXPECT_FALSE(DashboardDefinitionRecord::create(fields).has_value());
    EXPECT_THROW(ConfigurationRepairIssue(QStringLiteral("Widget missing")), ArgumentError);
}

TEST(DashboardLoadPolicyTest, ScreensReadSchemaOneAndEmptyTypesOnlyWhenAsked) {
    const auto screens = DashboardLoadPolicy::forScreens({QStringLiteral("metric_tile")});
    EXPECT_TRUE(screens.supportsSchemaVersion(1));
    EXPECT_FALSE(screens.supportsSchemaVersion(2));
    EXPECT_TRUE(screens.supportsWidgetType(QStringLiteral("metric_tile"), false));
    EXPECT_FALSE(screens.supportsWidgetType(QStringLiteral("future_chart"), true));

    const auto everything = DashboardLoadPolicy::acceptingEveryVersion({});
    EXPECT_TRUE(everything.supportsSchemaVersion(999));
    EXPECT_TRUE(everything.supportsWidgetType(QStringLiteral("future_chart"), true));
    EXPECT_FALSE(everything.supportsWidgetType(QStringLiteral("future_chart"), false));
}

}  // namespace
}  // namespace corvel::domain
