#include "corvel_base/json/json.h"
#include "corvel_data/tables/dashboard_definition_row.h"
#include "corvel_data/tables/dashboard_widget_instance_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

DashboardDefinitionRow::Fields dashboardTablesDefinition(const QString& id) {
    return {.id = id,
            .portfolioId = typedRowsPortfolio,
            .stableDashboardId = QStringLiteral("overview"),
            .displayName = QStringLiteral("Overview"),
            .kind = QStringLiteral("builtIn"),
            .bindingKind = QStringLiteral("portfolio"),
            .scopeTargetId = std::nullopt,
            .selectedPropertyIdsJson = QStringLiteral("[]"),
            .configurationVersion = 1,
            .configurationSchemaVersion = 1,
            .lifecycleState = QStringLiteral("active"),
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

DashboardWidgetInstanceRow::Fields dashboardTablesWidget(const QString& id,
                                                         const QString& dashboardId,
                                                         std::int64_t orderKey) {
    return {.id = id,
            .dashboardId = dashboardId,
            .stableWidgetId = QStringLiteral("net_income_") + QString::number(orderKey),
            .widgetTypeId = QStringLiteral("metric_card"),
            .orderKey = orderKey,
            .sizeId = QStringLiteral("m"),
            .enabled = true,
            .configurationJson = QStringLiteral("{\"metric\":\"net\"}"),
            .configurationVersion = 1,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

TEST(DashboardRows, NullFieldsAreLeftOutOfTheColumnsButKeptInJsonAndText) {
    const DashboardDefinitionRow row(dashboardTablesDefinition(typedRowsId(40)));
    QStringList written;
    for (const auto& [name, value] : row.columnValues()) {
        written << name;
    }
    EXPECT_FALSE(written.contains(QStringLiteral("scope_target_id")));
    EXPECT_FALSE(written.contains(QStringLiteral("archived_at")));
    EXPECT_EQ(written.size(), 12);

    const base::JsonObject json = row.toJson();
    EXPECT_EQ(json.size(), 14);
    EXPECT_TRUE(json.value(QStringLiteral("scopeTargetId")).isNull());
    EXPECT_TRUE(json.contains(QStringLiteral("archivedAt")));
    EXPECT_TRUE(json.value(QStringLiteral("archivedAt")).isNull());
    EXPECT_EQ(json.value(QStringLiteral("configurationVersion")), base::JsonValue(1));

    EXPECT_EQ(row.toString(),
              QStringLiteral("DashboardDefinitionRow(id: 01890a5d-ac96-7000-8000-000000000040, "
                             "portfolioId: 01890a5d-ac96-7000-8000-000000000001, "
                             "stableDashboardId: overview, displayName: Overview, kind: builtIn, "
                             "bindingKind: portfolio, scopeTargetId: null, "
                             "selectedPropertyIdsJson: [], configurationVersion: 1, "
                             "configurationSchemaVersion: 1, lifecycleState: active, "
                             "createdAt: 2025-03-01T10:00:00.000Z, "
                             "updatedAt: 2025-03-01T10:00:00.000Z, archivedAt: null)"));

    const auto& definitions = DashboardDefinitionRowsTable::instance();
    EXPECT_EQ(definitions.tableName(), QStringLiteral("dashboard_definitions"));
    EXPECT_EQ(definitions.columns().size(), 14);
    EXPECT_EQ(definitions.customConstraints().size(), 16);
    EXPECT_EQ(definitions.primaryKey(), QStringList{QStringLiteral("id")});
    EXPECT_TRUE(definitions.companionClassName().isEmpty());
    const auto& widgets = DashboardWidgetInstanceRowsTable::instance();
    EXPECT_EQ(widgets.columns().size(), 12);
    EXPECT_EQ(widgets.customConstraints().size(), 11);
    EXPECT_EQ(widgets.columns()[6].kind, TypedValueKind::boolean);
    EXPECT_EQ(widgets.columns()[6].fieldName, QStringLiteral("enabled"));
}

TEST(DashboardRows, EqualRowsHashAlikeAndRowsOfAnotherTableNeverMatch) {
    const DashboardDefinitionRow a(dashboardTablesDefinition(typedRowsId(40)));
    const DashboardDefinitionRow b(dashboardTablesDefinition(typedRowsId(40)));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ((QSet<DashboardDefinitionRow>{a, b}).size(), 1);
    auto renamed = dashboardTablesDefinition(typedRowsId(40));
    renamed.displayName = QStringLiteral("Overview 2");
    EXPECT_NE(a, DashboardDefinitionRow(renamed));

    const DashboardWidgetInstanceRow widget(
        dashboardTablesWidget(typedRowsId(40), typedRowsId(40), 0));
    const TableRow& asDefinition = a;
    const TableRow& asWidget = widget;
    EXPECT_FALSE(asDefinition == asWidget);
}

TEST(DashboardRows, MapReadsUnderThePrefixOrTheBareNamesAndBooleansOnlyAsZeroOrOne) {
    const DashboardWidgetInstanceRow widget(
        dashboardTablesWidget(typedRowsId(41), typedRowsId(40), 3));
    ResultRow bare;
    ResultRow prefixed;
    for (const auto& [name, value] : widget.columnValues()) {
        bare.insert(name, value);
        prefixed.insert(QStringLiteral("w.") + name, value);
    }
    bare.insert(QStringLiteral("archived_at"), nullptr);
    prefixed.insert(QStringLiteral("w.archived_at"), nullptr);
    const auto& table = DashboardWidgetInstanceRowsTable::instance();
    EXPECT_EQ(table.map(bare).value(), widget);
    EXPECT_EQ(table.map(prefixed, u"w").value(), widget);
    EXPECT_FALSE(table.map(prefixed).has_value());
    EXPECT_TRUE(table.map(bare)->enabled());

    for (const std::int64_t stored : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}}) {
        ResultRow flagged = bare;
        flagged.insert(QStringLiteral("enabled"), stored);
        EXPECT_EQ(table.map(flagged).has_value(), stored != 2) << stored;
    }
    ResultRow missingName = bare;
    missingName.insert(QStringLiteral("size_id"), nullptr);
    EXPECT_FALSE(table.map(missingName).has_value());
}

// Dashboards of the active portfolio over a stored listing, written through the typed rows.
class DashboardTablesFile : public testing::TypedRowsTest {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(listing))));
    }

    std::expected<void, PersistenceError> definition(
        const std::function<void(DashboardDefinitionRow::Fields&)>& change) {
        auto fields = dashboardTablesDefinition(typedRowsId(40));
        change(fields);
        return insertRow(db, DashboardDefinitionRow(fields));
    }

    std::expected<void, sqlite::SqliteError> exec(const QString& sql) {
        const QString text = sql.contains(QStringLiteral("%1")) ? sql.arg(typedRowsId(40)) : sql;
        return db.exec(text.toUtf8());
    }

    const QString listing = typedRowsId(10);
};

TEST_F(DashboardTablesFile, StoredRowsReadBackAsWritten) {
    written(definition([](auto&) {}));
    const DashboardWidgetInstanceRow widget(
        dashboardTablesWidget(typedRowsId(41), typedRowsId(40), 0));
    written(insertRow(db, widget));
    const auto stored =
        resultRows(QStringLiteral("SELECT * FROM dashboard_widget_instances")).value(0);
    EXPECT_EQ(DashboardWidgetInstanceRowsTable::instance().map(stored).value(), widget);
    const auto definitionRow = DashboardDefinitionRowsTable::instance().map(
        resultRows(QStringLiteral("SELECT * FROM dashboard_definitions")).value(0));
    EXPECT_EQ(definitionRow.value(),
              DashboardDefinitionRow(dashboardTablesDefinition(typedRowsId(40))));
}

TEST_F(DashboardTablesFile, BindingsNeedTheirTargetAndSelectionsFitInto4096Characters) {
    // 106 listings: every selected id names a stored listing, so only the length decides.
    QStringList ids;
    for (int n = 100; n < 206; ++n) {
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(typedRowsId(n)))));
        ids << QStringLiteral("\"%1\"").arg(typedRowsId(n));
    }
    const QString selection105 = u'[' + ids.mid(0, 105).join(u',') + u']';
    const QString selection106 = u'[' + ids.join(u',') + u']';
    ASSERT_EQ(selection105.size(), 4096);
    const struct {
        const char* name;
        std::function<void(DashboardDefinitionRow::Fields&)> change;
        bool stored;
    } cases[]{
        {"PortfolioWithTarget", [&](auto& f) { f.scopeTargetId = listing; }, false},
        {"PropertyWithoutTarget", [](auto& f) { f.bindingKind = QStringLiteral("property"); },
         false},
        {"PropertyWithTarget",
         [&](auto& f) {
             f.bindingKind = QStringLiteral("property");
             f.scopeTargetId = listing;
         },
         true},
        {"EmptySelection", [](auto& f) { f.bindingKind = QStringLiteral("selectedProperties"); },
         false},
        {"Selection105",
         [&](auto& f) {
             f.bindingKind = QStringLiteral("selectedProperties");
             f.selectedPropertyIdsJson = selection105;
         },
         true},
        {"Selection106",
         [&](auto& f) {
             f.bindingKind = QStringLiteral("selectedProperties");
             f.selectedPropertyIdsJson = selection106;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(definition(c.change).has_value(), c.stored);
        ASSERT_TRUE(exec(QStringLiteral("DELETE FROM dashboard_definitions")).has_value());
    }
}

TEST_F(DashboardTablesFile, VersionsRiseByOneAndWidgetsKeepDistinctKeysAndSafeConfigurations) {
    written(definition([](auto&) {}));
    written(insertRow(db, DashboardWidgetInstanceRow(
                              dashboardTablesWidget(typedRowsId(41), typedRowsId(40), 0))));
    for (const char* update :
         {"UPDATE dashboard_definitions SET configuration_version = 3 WHERE id = '%1'",
          "UPDATE dashboard_definitions SET configuration_version = 1 WHERE id = '%1'"}) {
        const auto refused = exec(QString::fromLatin1(update));
        ASSERT_FALSE(refused.has_value()) << update;
        EXPECT_TRUE(
            refused.error().message().contains(QStringLiteral("dashboard_version_invalid")));
    }
    EXPECT_TRUE(
        exec(QStringLiteral("UPDATE dashboard_definitions SET configuration_version = 2 WHERE id = "
                            "'%1'"))
            .has_value());

    const struct {
        const char* name;
        std::function<void(DashboardWidgetInstanceRow::Fields&)> change;
        bool stored;
    } cases[]{
        {"SameOrderKey", [](auto& f) { f.stableWidgetId = QStringLiteral("other"); }, false},
        {"SameStableId", [](auto& f) { f.orderKey = 1; }, false},
        {"NewKeys",
         [](auto& f) {
             f.orderKey = 1;
             f.stableWidgetId = QStringLiteral("other");
         },
         true},
        {"AddressInAValue",
         [](auto& f) {
             f.orderKey = 2;
             f.stableWidgetId = QStringLiteral("third");
             f.configurationJson = QStringLiteral("{\"note\":\"see HTTPS://example\"}");
         },
         false},
        {"StringThatIsSql",
         [](auto& f) {
             f.orderKey = 2;
             f.stableWidgetId = QStringLiteral("third");
             f.configurationJson = QStringLiteral("{\"kind\":\"Sql\"}");
         },
         false},
        {"ThirdDistinctWidget",
         [](auto& f) {
             f.orderKey = 2;
             f.stableWidgetId = QStringLiteral("third");
         },
         true},
    };
    int id = 42;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = dashboardTablesWidget(typedRowsId(id++), typedRowsId(40), 0);
        fields.stableWidgetId = QStringLiteral("net_income_0");
        c.change(fields);
        EXPECT_EQ(insertRow(db, DashboardWidgetInstanceRow(fields)).has_value(), c.stored);
    }
    // The boolean column refuses any stored value but 0 and 1.
    EXPECT_FALSE(exec(QStringLiteral("UPDATE dashboard_widget_instances SET enabled = 2 WHERE "
                                     "dashboard_id = '%1'"))
                     .has_value());
}

TEST_F(DashboardTablesFile, DeletingADashboardTakesItsWidgetsUnlessItIsAScopeDefault) {
    written(definition([](auto&) {}));
    written(insertRow(db, DashboardWidgetInstanceRow(
                              dashboardTablesWidget(typedRowsId(41), typedRowsId(40), 0))));
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO dashboard_scope_defaults VALUES ('%2', "
                                    "'portfolio', '%1', 1, '%3', '%3')")
                         .replace(QStringLiteral("%2"), typedRowsPortfolio)
                         .replace(QStringLiteral("%3"), typedRowsInstant))
                    .has_value());
    const auto refused = exec(QStringLiteral("DELETE FROM dashboard_definitions WHERE id = '%1'"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().isConstraint());

    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM dashboard_scope_defaults")).has_value());
    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM dashboard_definitions WHERE id = '%1'")));
    EXPECT_EQ(rows(db, "SELECT count(*) FROM dashboard_widget_instances"), QStringList{"0"});
}

}  // namespace
}  // namespace corvel::data
