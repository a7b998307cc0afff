#include "corvel_data/tests/configuration_history/configuration_history_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::ConfigurationCompatibility;
using domain::ConfigurationHistoryFailureKind;
using domain::DashboardBindingKind;
using domain::DashboardDefaultScopeKind;
using domain::DashboardDefinitionRecord;
using domain::DashboardLoadPolicy;
using domain::DashboardPersistenceKind;
using domain::DashboardWidgetInput;
using domain::DomainId;
using domain::SaveDashboardCommand;

DashboardWidgetInput dashboardWidget(const char* stableId, int orderKey,
                                     const char* configuration = "{\"metric\":\"net\"}",
                                     const char* typeId = "metric_card",
                                     const char* sizeId = "medium") {
    return DashboardWidgetInput::create({.stableWidgetId = QString::fromLatin1(stableId),
                                         .widgetTypeId = QString::fromLatin1(typeId),
                                         .orderKey = orderKey,
                                         .sizeId = QString::fromLatin1(sizeId),
                                         .enabled = true,
                                         .configurationJson = QString::fromLatin1(configuration),
                                         .configurationVersion = 1})
        .value();
}

QStringList dashboardIssueCodes(const DashboardDefinitionRecord& record) {
    QStringList codes;
    for (const auto& issue : record.fields().repairIssues) {
        codes << issue.code();
    }
    return codes;
}

class DashboardHistoryTest : public testing::ConfigurationHistoryTest {
protected:
    SaveDashboardCommand::Fields fields(const char* at = changedText) {
        return {.context = context(at),
                .dashboardId = std::nullopt,
                .stableDashboardId = QStringLiteral("overview"),
                .displayName = QStringLiteral("  Overview  "),
                .kind = DashboardPersistenceKind::builtIn,
                .bindingKind = DashboardBindingKind::portfolio,
                .expectedVersion = 0,
                .widgets = {dashboardWidget("net_income", 0), dashboardWidget("occupancy", 1)}};
    }

    domain::ConfigurationHistoryResult<DashboardDefinitionRecord> save(
        const SaveDashboardCommand::Fields& given) {
        return history().saveDashboard(SaveDashboardCommand::create(given).value());
    }

    DashboardDefinitionRecord created(
        const std::function<void(SaveDashboardCommand::Fields&)>& change = {}) {
        auto given = fields();
        if (change) {
            change(given);
        }
        const auto result = save(given);
        if (!result.isSuccess()) {
            throw std::runtime_error("save: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    SaveDashboardCommand::Fields update(const DashboardDefinitionRecord& record,
                                        const char* at = "2024-05-02T08:00:00.000Z") {
        auto given = fields(at);
        given.dashboardId = record.fields().id;
        given.stableDashboardId = record.fields().stableDashboardId;
        given.expectedVersion = record.fields().configurationVersion;
        return given;
    }

    domain::ConfigurationHistoryResult<DashboardDefinitionRecord> setArchived(
        const DashboardDefinitionRecord& record, bool archived, int expectedVersion,
        const char* at = "2024-05-03T08:00:00.000Z") {
        return history().setDashboardArchived(
            {context(at), record.fields().id, expectedVersion, archived});
    }

    QList<DashboardDefinitionRecord> listed(const QSet<QString>& types = {"metric_card"}) {
        return history().dashboards(portfolio, DashboardLoadPolicy(1, types)).value();
    }

    int audits(const char* action) {
        return count(QStringLiteral("SELECT count(*) FROM audit_events WHERE action_kind = '%1'")
                         .arg(QLatin1StringView(action))
                         .toUtf8());
    }

    template <class T>
    static void expectRejected(const domain::ConfigurationHistoryResult<T>& result,
                               ConfigurationHistoryFailureKind kind, const char* code) {
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().kind(), kind);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
        EXPECT_EQ(result.failure().retryable(), kind == ConfigurationHistoryFailureKind::conflict);
    }
};

TEST_F(DashboardHistoryTest, CreatesADashboardWithItsWidgetsAndOneAuditEvent) {
    const auto record = created();
    const auto& saved = record.fields();
    EXPECT_EQ(saved.displayName, QStringLiteral("Overview"));
    EXPECT_EQ(saved.configurationVersion, 1);
    EXPECT_EQ(saved.compatibility, ConfigurationCompatibility::compatible);
    EXPECT_EQ(saved.createdAt, testing::scopeInstant(changedText));
    ASSERT_EQ(saved.widgets.size(), 2);
    EXPECT_EQ(saved.widgets[1].stableWidgetId, QStringLiteral("occupancy"));
    EXPECT_EQ(query("SELECT metadata_json, entity_type, entity_id FROM audit_events WHERE "
                    "action_kind = 'dashboardCreated'"),
              QStringList{QStringLiteral("{\"operation\":\"dashboardCreated\",\"result\":"
                                         "\"succeeded\"}|dashboard_definition|") +
                          saved.id.text()});
    ASSERT_EQ(listed().size(), 1);
    EXPECT_EQ(listed()[0].fields().id, saved.id);
}

TEST_F(DashboardHistoryTest, TwoSavesFromOneVersionLetOnlyTheFirstThrough) {
    const auto record = created();
    ASSERT_TRUE(save(update(record)).isSuccess());
    const auto second = save(update(record, "2024-05-02T08:00:01.000Z"));
    expectRejected(second, ConfigurationHistoryFailureKind::conflict, "dashboard_version_conflict");
    EXPECT_EQ(query("SELECT configuration_version FROM dashboard_definitions"), QStringList{"2"});
    EXPECT_EQ(audits("dashboardUpdated"), 1);

    // A create that expects a stored version, and an update of a dashboard that is not there.
    auto stale = fields();
    stale.stableDashboardId = QStringLiteral("second");
    stale.expectedVersion = 1;
    expectRejected(save(stale), ConfigurationHistoryFailureKind::conflict,
                   "dashboard_version_conflict");
    auto missing = update(record);
    missing.dashboardId = gateway->idGenerator().next();
    expectRejected(save(missing), ConfigurationHistoryFailureKind::notFound, "dashboard_not_found");
}

TEST_F(DashboardHistoryTest, InsideTheCallersTransactionARefusedSaveUndoesOnlyItsOwnWrites) {
    const auto kept = gateway->run([&] {
        created();
        // Refused by the schema after its definition row was written.
        auto refused = fields();
        refused.stableDashboardId = QStringLiteral("second");
        refused.widgets = {dashboardWidget("net_income", 0, "{}", "mc")};
        return save(refused).failure().code();
    });
    ASSERT_TRUE(kept.isSuccess());
    EXPECT_EQ(kept.value(), QStringLiteral("configuration_constraint_conflict"));
    EXPECT_EQ(query("SELECT stable_dashboard_id FROM dashboard_definitions"),
              QStringList{"overview"});
    EXPECT_EQ(audits("dashboardCreated"), 1);
}

TEST_F(DashboardHistoryTest, SwappedOrderKeysSaveAndStoredWidgetsKeepTheirIdentity) {
    auto given = fields();
    given.widgets.append(dashboardWidget("adr", 2));
    const auto record = created([&](auto& f) { f.widgets = given.widgets; });
    const auto& before = record.fields().widgets;
    ok(
        db().run("UPDATE dashboard_widget_instances SET archived_at = '2024-05-01T13:00:00.000Z' "
                 "WHERE stable_widget_id = 'net_income'"));

    auto swapped = update(record);
    swapped.widgets = {dashboardWidget("net_income", 1), dashboardWidget("occupancy", 0)};
    const auto result = save(swapped);
    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    const auto& after = result.value().fields().widgets;
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].stableWidgetId, QStringLiteral("occupancy"));
    EXPECT_EQ(after[0].id, before[1].id);
    EXPECT_EQ(after[1].id, before[0].id);
    EXPECT_EQ(after[1].createdAt, before[0].createdAt);
    EXPECT_EQ(after[1].updatedAt, testing::scopeInstant("2024-05-02T08:00:00.000Z"));
    EXPECT_FALSE(after[1].archivedAt.has_value());
    EXPECT_EQ(result.value().fields().configurationVersion, 2);
    EXPECT_EQ(count("SELECT count(*) FROM dashboard_widget_instances WHERE stable_widget_id = "
                    "'adr'"),
              0);
}

TEST_F(DashboardHistoryTest, InputIsCheckedBeforeAnythingIsWritten) {
    QList<DashboardWidgetInput> hundred;
    for (int n = 0; n < 101; ++n) {
        hundred.append(dashboardWidget(qPrintable(QStringLiteral("widget_%1").arg(n)), n));
    }
    using Change = std::function<void(SaveDashboardCommand::Fields&)>;
    const struct {
        const char* name;
        Change change;
        const char* code;  // nullptr: saved
    } cases[]{
        {"NoWidget", [](auto& f) { f.widgets.clear(); }, "dashboard_input_invalid"},
        {"HundredAndOneWidgets", [&](auto& f) { f.widgets = hundred; }, "dashboard_input_invalid"},
        {"HundredWidgets", [&](auto& f) { f.widgets = hundred.mid(0, 100); }, nullptr},
        {"UpperCaseStableId", [](auto& f) { f.stableDashboardId = QStringLiteral("Overview"); },
         "dashboard_input_invalid"},
        {"BlankName", [](auto& f) { f.displayName = QString(121, u'n'); },
         "dashboard_input_invalid"},
        {"RepeatedSelection",
         [this](auto& f) {
             const DomainId id = listing(QStringLiteral("Loft")).id;
             f.bindingKind = DashboardBindingKind::selectedProperties;
             f.selectedPropertyIds = {id, id};
         },
         "dashboard_input_invalid"},
        {"SameOrderKey", [](auto& f) { f.widgets[1] = dashboardWidget("occupancy", 0); },
         "dashboard_widget_input_invalid"},
        {"NegativeOrderKey", [](auto& f) { f.widgets[1] = dashboardWidget("occupancy", -1); },
         "dashboard_widget_input_invalid"},
        {"OneCharacterSize",
         [](auto& f) { f.widgets[1] = dashboardWidget("occupancy", 1, "{}", "metric_card", "m"); },
         "dashboard_widget_input_invalid"},
        {"SpaceAfterColon",
         [](auto& f) { f.widgets[1] = dashboardWidget("occupancy", 1, "{\"a\": 1}"); },
         "dashboard_widget_input_invalid"},
        {"PasswordInConfiguration",
         [](auto& f) { f.widgets[1] = dashboardWidget("occupancy", 1, "{\"password\":\"x\"}"); },
         "dashboard_widget_input_invalid"},
        // Passes the input rules, refused by the schema (at least three characters; sizes of at
        // most 40).
        {"TwoCharacterStableId", [](auto& f) { f.stableDashboardId = QStringLiteral("ov"); },
         "configuration_constraint_conflict"},
        {"TwoCharacterWidgetType",
         [](auto& f) { f.widgets[1] = dashboardWidget("occupancy", 1, "{}", "mc"); },
         "configuration_constraint_conflict"},
        {"SizeOf41",
         [](auto& f) {
             const QByteArray size(41, 's');
             f.widgets[1] = dashboardWidget("occupancy", 1, "{}", "metric_card", size.constData());
         },
         "configuration_constraint_conflict"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto given = fields();
        c.change(given);
        const auto result = save(given);
        if (c.code == nullptr) {
            ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
            EXPECT_EQ(result.value().fields().widgets.size(), 100);
            ok(db().exec("DELETE FROM dashboard_definitions"));
            continue;
        }
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
        EXPECT_EQ(count("SELECT count(*) FROM dashboard_definitions"), 0);
        EXPECT_EQ(count("SELECT count(*) FROM dashboard_widget_instances"), 0);
    }
    EXPECT_EQ(audits("dashboardCreated"), 1);
}

TEST_F(DashboardHistoryTest, ArchivingTwiceWritesOnceAndArchivedDashboardsAreNotSaved) {
    const auto record = created();
    const auto archived = setArchived(record, true, 1);
    ASSERT_TRUE(archived.isSuccess());
    EXPECT_EQ(archived.value().fields().lifecycleState, domain::ConfigurationLifecycle::archived);
    EXPECT_EQ(archived.value().fields().configurationVersion, 2);

    const auto again = setArchived(record, true, 2, "2024-05-04T08:00:00.000Z");
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().configurationVersion, 2);
    EXPECT_EQ(again.value().fields().archivedAt, testing::scopeInstant("2024-05-03T08:00:00.000Z"));
    EXPECT_EQ(audits("dashboardArchived"), 1);
    expectRejected(setArchived(record, false, 1), ConfigurationHistoryFailureKind::conflict,
                   "dashboard_version_conflict");

    // The archived state is reported before a stale version.
    expectRejected(save(update(record)), ConfigurationHistoryFailureKind::archived,
                   "dashboard_archived");
    expectRejected(history().saveDashboardScopeDefault(
                       {context(), DashboardDefaultScopeKind::portfolio, record.fields().id, 0}),
                   ConfigurationHistoryFailureKind::archived,
                   "dashboard_scope_default_dashboard_archived");

    const auto restored = setArchived(record, false, 2);
    ASSERT_TRUE(restored.isSuccess());
    EXPECT_EQ(restored.value().fields().configurationVersion, 3);
    EXPECT_FALSE(restored.value().fields().archivedAt.has_value());
    EXPECT_EQ(audits("dashboardRestored"), 1);
}

TEST_F(DashboardHistoryTest, ReadsJudgeCompatibilityRuleByRule) {
    const DomainId active = listing(QStringLiteral("Loft")).id;
    const auto coast = group(QStringLiteral("Coast"));
    const auto selected = created([&](auto& f) {
        f.stableDashboardId = QStringLiteral("selected");
        f.bindingKind = DashboardBindingKind::selectedProperties;
        f.selectedPropertyIds = {active};
    });
    const auto grouped = created([&](auto& f) {
        f.stableDashboardId = QStringLiteral("grouped");
        f.bindingKind = DashboardBindingKind::propertyGroup;
        f.scopeTargetId = coast.id;
    });
    // Stored states the save never writes; the checks that would refuse them are set aside.
    ok(db().exec("PRAGMA ignore_check_constraints = ON"));
    ok(db().exec("DROP TRIGGER dashboard_definitions_validate_update"));
    ok(db().run("UPDATE dashboard_definitions SET selected_property_ids_json = ? WHERE id = ?",
                QStringLiteral("[\"%1\",5]").arg(active.text()), selected.fields().id.text()));
    ok(db().run("UPDATE dashboard_definitions SET configuration_schema_version = 2 WHERE id = ?",
                grouped.fields().id.text()));
    ok(db().exec("PRAGMA ignore_check_constraints = OFF"));

    const auto read = [&](const DomainId& id, const QSet<QString>& types = {"metric_card"}) {
        for (const auto& record : listed(types)) {
            if (record.fields().id == id) {
                return record;
            }
        }
        throw std::runtime_error("not listed");
    };
    const auto malformed = read(selected.fields().id);
    EXPECT_EQ(malformed.fields().compatibility, ConfigurationCompatibility::malformed);
    EXPECT_EQ(dashboardIssueCodes(malformed), QStringList{"dashboard_selection_malformed"});
    EXPECT_EQ(malformed.fields().selectedPropertyIds, QList<DomainId>{active});
    // A missing widget type does not raise a malformed dashboard to repairRequired.
    const auto untyped = read(selected.fields().id, {"chart"});
    EXPECT_EQ(untyped.fields().compatibility, ConfigurationCompatibility::malformed);
    EXPECT_EQ(untyped.fields().widgets[0].compatibility,
              ConfigurationCompatibility::repairRequired);

    EXPECT_EQ(read(grouped.fields().id).fields().compatibility,
              ConfigurationCompatibility::incompatibleNewer);
    archive("property_groups", coast.id);
    const auto both = read(grouped.fields().id);
    EXPECT_EQ(both.fields().compatibility, ConfigurationCompatibility::repairRequired);
    EXPECT_EQ(dashboardIssueCodes(both),
              (QStringList{"dashboard_schema_newer", "dashboard_scope_reference_missing"}));
    EXPECT_EQ(both.fields().repairIssues[1].subject(), coast.id.text());

    // A stored widget of a newer format, and one whose configuration is not canonical.
    ok(
        db().run("UPDATE dashboard_widget_instances SET configuration_version = 2 WHERE "
                 "dashboard_id = ? AND stable_widget_id = 'net_income'",
                 grouped.fields().id.text()));
    ok(
        db().run("UPDATE dashboard_widget_instances SET configuration_json = '{\"b\":1,\"a\":2}' "
                 "WHERE dashboard_id = ? AND stable_widget_id = 'occupancy'",
                 grouped.fields().id.text()));
    const auto widgets = read(grouped.fields().id).fields().widgets;
    EXPECT_EQ(widgets[0].compatibility, ConfigurationCompatibility::incompatibleNewer);
    EXPECT_EQ(widgets[1].compatibility, ConfigurationCompatibility::malformed);
    EXPECT_EQ(read(grouped.fields().id).fields().compatibility,
              ConfigurationCompatibility::malformed);
}

TEST_F(DashboardHistoryTest, ListsActiveFirstThenByUpdateInstantNotItsText) {
    const auto first = created();
    const auto second = created([](auto& f) { f.stableDashboardId = QStringLiteral("second"); });
    const auto third = created([](auto& f) { f.stableDashboardId = QStringLiteral("third"); });
    // One microsecond later than the other two, whose texts would sort after its text.
    ASSERT_TRUE(save(update(second, "2024-05-01T12:00:00.000001Z")).isSuccess());
    ASSERT_TRUE(setArchived(first, true, 1, "2024-06-01T00:00:00.000Z").isSuccess());
    QStringList order;
    for (const auto& record : listed()) {
        order << record.fields().stableDashboardId;
    }
    EXPECT_EQ(order, (QStringList{"second", "third", "overview"}));
    EXPECT_EQ(third.fields().updatedAt, testing::scopeInstant(changedText));
}

TEST_F(DashboardHistoryTest, ResetsOnlyActiveBuiltInDashboards) {
    const auto builtIn = created();
    const auto custom = created([](auto& f) {
        f.stableDashboardId = QStringLiteral("mine");
        f.kind = DashboardPersistenceKind::custom;
    });
    const auto reset = [&](const DashboardDefinitionRecord& record, int expectedVersion) {
        return history().resetBuiltInDashboard(
            domain::ResetDashboardCommand::create(
                {.context = context("2024-05-05T08:00:00.000Z"),
                 .dashboardId = record.fields().id,
                 .expectedVersion = expectedVersion,
                 .bindingKind = DashboardBindingKind::currentSelector,
                 .widgets = {dashboardWidget("net_income", 0)}})
                .value());
    };
    expectRejected(reset(custom, 1), ConfigurationHistoryFailureKind::invalidInput,
                   "dashboard_reset_custom_not_allowed");
    const auto stale = reset(builtIn, 5);
    expectRejected(stale, ConfigurationHistoryFailureKind::conflict, "dashboard_version_conflict");
    EXPECT_FALSE(stale.failure().cause().has_value());

    const auto done = reset(builtIn, 1);
    ASSERT_TRUE(done.isSuccess());
    EXPECT_EQ(done.value().fields().displayName, QStringLiteral("Overview"));
    EXPECT_EQ(done.value().fields().bindingKind, DashboardBindingKind::currentSelector);
    EXPECT_EQ(done.value().fields().widgets.size(), 1);
    EXPECT_EQ(audits("dashboardUpdated"), 1);

    ASSERT_TRUE(setArchived(builtIn, true, 2).isSuccess());
    expectRejected(reset(builtIn, 3), ConfigurationHistoryFailureKind::archived,
                   "dashboard_archived");
}

TEST_F(DashboardHistoryTest, ScopeDefaultsRiseByOneAndListInScopeOrder) {
    const auto overview = created();
    const auto second = created([](auto& f) { f.stableDashboardId = QStringLiteral("second"); });
    const auto setDefault = [&](DashboardDefaultScopeKind kind, const DomainId& id, int expected) {
        return history().saveDashboardScopeDefault({context(), kind, id, expected});
    };
    expectRejected(setDefault(DashboardDefaultScopeKind::property, overview.fields().id, 1),
                   ConfigurationHistoryFailureKind::conflict,
                   "dashboard_scope_default_version_conflict");
    ASSERT_TRUE(
        setDefault(DashboardDefaultScopeKind::property, overview.fields().id, 0).isSuccess());
    const auto raised = setDefault(DashboardDefaultScopeKind::property, overview.fields().id, 1);
    ASSERT_TRUE(raised.isSuccess());
    EXPECT_EQ(raised.value().fields().version, 2);
    ASSERT_TRUE(
        setDefault(DashboardDefaultScopeKind::portfolio, second.fields().id, 0).isSuccess());
    expectRejected(setDefault(DashboardDefaultScopeKind::portfolio, second.fields().id, -1),
                   ConfigurationHistoryFailureKind::invalidInput,
                   "dashboard_scope_default_input_invalid");
    expectRejected(
        setDefault(DashboardDefaultScopeKind::portfolio, gateway->idGenerator().next(), 1),
        ConfigurationHistoryFailureKind::notFound, "dashboard_scope_default_dashboard_not_found");

    const auto defaults = history().dashboardScopeDefaults(portfolio).value();
    ASSERT_EQ(defaults.size(), 2);
    EXPECT_EQ(defaults[0].fields().scopeKind, DashboardDefaultScopeKind::portfolio);
    EXPECT_EQ(defaults[0].fields().dashboardId, second.fields().id);
    EXPECT_EQ(defaults[1].fields().scopeKind, DashboardDefaultScopeKind::property);
    EXPECT_EQ(audits("dashboardDefaultChanged"), 3);

    // A stored scope kind that names none fails the read as corrupt metadata.
    ok(db().exec("PRAGMA ignore_check_constraints = ON"));
    ok(db().exec("DROP TRIGGER dashboard_scope_defaults_validate_update"));
    ok(
        db().exec("UPDATE dashboard_scope_defaults SET scope_kind = 'propertyGroup' WHERE "
                  "scope_kind = 'portfolio'"));
    expectRejected(history().dashboardScopeDefaults(portfolio),
                   ConfigurationHistoryFailureKind::persistence, "db_metadata_invalid");
}

}  // namespace
}  // namespace corvel::data
