#include "corvel_data/configuration_history/configuration_history_support.h"
#include "corvel_data/configuration_history/configuration_text_checks.h"
#include "corvel_data/configuration_history/sql_configuration_history_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/corrupt_portfolio_metadata.h"
#include "corvel_data/tables/dashboard_definition_row.h"
#include "corvel_data/tables/dashboard_widget_instance_row.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace corvel::data {

using domain::ConfigurationCompatibility;
using domain::ConfigurationHistoryFailureKind;
using domain::ConfigurationRepairIssue;
using domain::DashboardBindingKind;
using domain::DashboardDefinitionRecord;
using domain::DashboardLoadPolicy;
using domain::DashboardScopeDefaultRecord;
using domain::DashboardWidgetInput;
using domain::DashboardWidgetRecord;
using domain::DomainId;

namespace history = configuration_history;

namespace {

constexpr int dashboardsEveryVersion = std::numeric_limits<int>::max();

const QString dashboardsEntity = QStringLiteral("dashboard_definition");
const QString dashboardsDefaultEntity = QStringLiteral("dashboard_scope_default");

[[noreturn]] void dashboardsReject(ConfigurationHistoryFailureKind kind, const char* code) {
    history::reject(kind, code);
}

int dashboardsInt(std::int64_t stored) {
    if (stored < std::numeric_limits<int>::min() || stored > std::numeric_limits<int>::max()) {
        persistence_raise::raiseInternal("dashboard_integer_out_of_range");
    }
    return static_cast<int>(stored);
}

template <class Row, class Table>
Row dashboardsTyped(const Table& table, const StoredRow& stored) {
    auto row = table.map(stored.values());
    if (!row) {
        throw PersistenceException(PersistenceError(std::move(row.error())));
    }
    return std::move(*row);
}

template <class E>
E dashboardsEnum(std::optional<E> parsed) {
    if (!parsed) {
        persistence_raise::raiseInternal("dashboard_stored_name_invalid");
    }
    return *parsed;
}

bool dashboardsActive(sqlite::Connection& connection, const char* table,
                      const DomainId& portfolioId, const DomainId& id) {
    const QByteArray sql = QByteArray("SELECT count(*) AS count FROM ") + table +
                           " WHERE portfolio_id = ? AND id = ? AND archived_at IS NULL";
    const auto counted = history::one(connection, sql, portfolioId.text(), id.text());
    return counted && counted->integer(QStringLiteral("count")) == 1;
}

// The selection as stored: the canonical ids up to the first element that is not one, and
// whether the whole text was such an array.
struct DashboardsSelection {
    QList<DomainId> ids;
    bool wellFormed = true;
};

DashboardsSelection dashboardsDecodeSelection(const QString& stored) {
    DashboardsSelection selection;
    const auto value = base::readJson(stored.toUtf8());
    const base::JsonArray* array = value ? value->toArray() : nullptr;
    if (array == nullptr) {
        selection.wellFormed = false;
        return selection;
    }
    for (const base::JsonValue& element : *array) {
        const QString* text = element.toString();
        auto id = text != nullptr ? DomainId::tryParse(*text) : std::nullopt;
        if (!id || id->text() != *text) {
            selection.wellFormed = false;
            return selection;
        }
        selection.ids.append(std::move(*id));
    }
    return selection;
}

QString dashboardsSelectionJson(const QList<DomainId>& ids) {
    base::JsonArray array;
    for (const DomainId& id : ids) {
        array.append(base::JsonValue(id.text()));
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(std::move(array))));
}

// One dashboard of the portfolio as read against the policy, or nothing when it does not
// exist. Findings lower its compatibility rule by rule, the last rule that fires deciding,
// except that a missing widget type only turns a compatible dashboard into repairRequired.
std::optional<DashboardDefinitionRecord> dashboardsRead(sqlite::Connection& connection,
                                                        const DomainId& portfolioId,
                                                        const DomainId& dashboardId,
                                                        const DashboardLoadPolicy& policy,
                                                        bool treatEmptySupportedSetAsAll = false) {
    const auto stored = history::one(
        connection, "SELECT * FROM dashboard_definitions WHERE portfolio_id = ? AND id = ?",
        portfolioId.text(), dashboardId.text());
    if (!stored) {
        return std::nullopt;
    }
    const auto row =
        dashboardsTyped<DashboardDefinitionRow>(DashboardDefinitionRowsTable::instance(), *stored);

    QList<ConfigurationRepairIssue> issues;
    auto compatibility = ConfigurationCompatibility::compatible;
    const int schemaVersion = dashboardsInt(row.configurationSchemaVersion());
    if (schemaVersion > policy.highestSchemaVersion()) {
        issues.append(ConfigurationRepairIssue(QStringLiteral("dashboard_schema_newer")));
        compatibility = ConfigurationCompatibility::incompatibleNewer;
    }

    const auto binding = dashboardsEnum(domain::dashboardBindingKindFromName(row.bindingKind()));
    const auto storedTarget = row.scopeTargetId();
    const std::optional<DomainId> target =
        storedTarget ? DomainId::tryParse(*storedTarget) : std::nullopt;
    if (binding == DashboardBindingKind::property ||
        binding == DashboardBindingKind::propertyGroup) {
        const bool active = target && dashboardsActive(connection,
                                                       binding == DashboardBindingKind::property
                                                           ? "properties"
                                                           : "property_groups",
                                                       portfolioId, *target);
        if (!active) {
            issues.append(ConfigurationRepairIssue(
                QStringLiteral("dashboard_scope_reference_missing"), storedTarget));
            compatibility = ConfigurationCompatibility::repairRequired;
        }
    }

    DashboardsSelection selection = dashboardsDecodeSelection(row.selectedPropertyIdsJson());
    if (!selection.wellFormed) {
        issues.append(ConfigurationRepairIssue(QStringLiteral("dashboard_selection_malformed")));
        compatibility = ConfigurationCompatibility::malformed;
    }
    for (const DomainId& selected : selection.ids) {
        if (!dashboardsActive(connection, "properties", portfolioId, selected)) {
            issues.append(ConfigurationRepairIssue(
                QStringLiteral("dashboard_property_reference_missing"), selected.text()));
            compatibility = ConfigurationCompatibility::repairRequired;
        }
    }

    QList<DashboardWidgetRecord> widgets;
    const auto widgetRows = history::all(connection,
                                         "SELECT * FROM dashboard_widget_instances WHERE "
                                         "dashboard_id = ? ORDER BY order_key, stable_widget_id",
                                         dashboardId.text());
    for (const StoredRow& storedWidget : widgetRows) {
        const auto widget = dashboardsTyped<DashboardWidgetInstanceRow>(
            DashboardWidgetInstanceRowsTable::instance(), storedWidget);
        auto widgetCompatibility = ConfigurationCompatibility::compatible;
        const bool supported = treatEmptySupportedSetAsAll ||
                               policy.supportedWidgetTypeIds().contains(widget.widgetTypeId());
        if (!supported) {
            issues.append(ConfigurationRepairIssue(QStringLiteral("dashboard_widget_type_missing"),
                                                   widget.widgetTypeId()));
            widgetCompatibility = ConfigurationCompatibility::repairRequired;
            if (compatibility == ConfigurationCompatibility::compatible) {
                compatibility = ConfigurationCompatibility::repairRequired;
            }
        }
        const int widgetVersion = dashboardsInt(widget.configurationVersion());
        if (widgetVersion > policy.highestSchemaVersion()) {
            issues.append(ConfigurationRepairIssue(QStringLiteral("dashboard_widget_version_newer"),
                                                   widget.stableWidgetId()));
            widgetCompatibility = ConfigurationCompatibility::incompatibleNewer;
            compatibility = ConfigurationCompatibility::incompatibleNewer;
        } else if (!history::validCanonicalJson(widget.configurationJson(),
                                                history::CanonicalJsonShape::map)) {
            issues.append(
                ConfigurationRepairIssue(QStringLiteral("dashboard_widget_configuration_malformed"),
                                         widget.stableWidgetId()));
            widgetCompatibility = ConfigurationCompatibility::malformed;
            compatibility = ConfigurationCompatibility::malformed;
        }
        history::storedId(widget.dashboardId());
        widgets.append(DashboardWidgetRecord{
            .id = history::storedId(widget.id()),
            .stableWidgetId = widget.stableWidgetId(),
            .widgetTypeId = widget.widgetTypeId(),
            .orderKey = dashboardsInt(widget.orderKey()),
            .sizeId = widget.sizeId(),
            .enabled = widget.enabled(),
            .configurationJson = widget.configurationJson(),
            .configurationVersion = widgetVersion,
            .compatibility = widgetCompatibility,
            .createdAt = history::instant(widget.createdAt()),
            .updatedAt = history::instant(widget.updatedAt()),
            .archivedAt = history::nullableInstant(widget.archivedAt()),
        });
    }

    auto record = DashboardDefinitionRecord::create({
        .id = history::storedId(row.id()),
        .portfolioId = history::storedId(row.portfolioId()),
        .stableDashboardId = row.stableDashboardId(),
        .displayName = row.displayName(),
        .kind = dashboardsEnum(domain::dashboardPersistenceKindFromName(row.kind())),
        .bindingKind = binding,
        .scopeTargetId = target,
        .selectedPropertyIds = std::move(selection.ids),
        .configurationVersion = dashboardsInt(row.configurationVersion()),
        .configurationSchemaVersion = schemaVersion,
        .lifecycleState =
            dashboardsEnum(domain::configurationLifecycleFromName(row.lifecycleState())),
        .compatibility = compatibility,
        .repairIssues = std::move(issues),
        .widgets = std::move(widgets),
        .createdAt = history::instant(row.createdAt()),
        .updatedAt = history::instant(row.updatedAt()),
        .archivedAt = history::nullableInstant(row.archivedAt()),
    });
    if (!record) {
        persistence_raise::raiseInternal("dashboard_record_invalid");
    }
    return std::move(*record);
}

// The binding names its target exactly when it binds one rental listing or group, and a
// selection of distinct listings exactly when it binds selected ones.
bool dashboardsValidBinding(DashboardBindingKind binding, const std::optional<DomainId>& target,
                            const QList<DomainId>& selection) {
    switch (binding) {
        case DashboardBindingKind::property:
        case DashboardBindingKind::propertyGroup:
            return target.has_value() && selection.isEmpty();
        case DashboardBindingKind::selectedProperties:
            return !target && !selection.isEmpty() &&
                   QSet<DomainId>(selection.cbegin(), selection.cend()).size() == selection.size();
        case DashboardBindingKind::currentSelector:
        case DashboardBindingKind::portfolio:
            return !target && selection.isEmpty();
    }
    return false;
}

void dashboardsValidate(const domain::SaveDashboardCommand& command) {
    const auto& fields = command.fields();
    if (!history::isStableId(fields.stableDashboardId) || !history::validName(fields.displayName) ||
        fields.widgets.isEmpty() || fields.widgets.size() > 100 ||
        !dashboardsValidBinding(fields.bindingKind, fields.scopeTargetId,
                                fields.selectedPropertyIds)) {
        dashboardsReject(ConfigurationHistoryFailureKind::invalidInput, "dashboard_input_invalid");
    }
    QSet<QString> stableIds;
    QSet<int> orderKeys;
    for (const DashboardWidgetInput& input : fields.widgets) {
        const auto& widget = input.fields();
        if (!history::isStableId(widget.stableWidgetId) ||
            !history::isStableId(widget.widgetTypeId) || !history::isStableId(widget.sizeId) ||
            widget.orderKey < 0 || stableIds.contains(widget.stableWidgetId) ||
            orderKeys.contains(widget.orderKey) ||
            !history::validCanonicalJson(widget.configurationJson,
                                         history::CanonicalJsonShape::map) ||
            history::containsProhibitedConfiguration(widget.configurationJson)) {
            dashboardsReject(ConfigurationHistoryFailureKind::invalidInput,
                             "dashboard_widget_input_invalid");
        }
        stableIds.insert(widget.stableWidgetId);
        orderKeys.insert(widget.orderKey);
    }
}

DashboardScopeDefaultRecord dashboardsScopeDefault(const StoredRow& row) {
    const auto kind =
        domain::dashboard_default_scope_kind::tryParse(row.text(QStringLiteral("scope_kind")));
    if (!kind) {
        persistence_raise::raiseCorrupt("dashboard_scope_default_kind_invalid");
    }
    history::storedId(row.text(QStringLiteral("portfolio_id")));
    history::instant(row.text(QStringLiteral("created_at")));
    return DashboardScopeDefaultRecord({
        .scopeKind = *kind,
        .dashboardId = history::storedId(row.text(QStringLiteral("dashboard_id"))),
        .version = dashboardsInt(row.integer(QStringLiteral("version"))),
        .updatedAt = history::instant(row.text(QStringLiteral("updated_at"))),
    });
}

constexpr char dashboardsStateSql[] =
    "SELECT configuration_version, lifecycle_state FROM dashboard_definitions WHERE id = ? AND "
    "portfolio_id = ?";
constexpr char dashboardsScopeDefaultSql[] =
    "SELECT portfolio_id, scope_kind, dashboard_id, version, created_at, updated_at FROM "
    "dashboard_scope_defaults WHERE portfolio_id = ? AND scope_kind = ?";

}  // namespace

SqlConfigurationHistoryRepository::Result<QList<DashboardDefinitionRecord>>
SqlConfigurationHistoryRepository::dashboards(const DomainId& portfolioId,
                                              const DashboardLoadPolicy& policy) {
    return history::guard<QList<DashboardDefinitionRecord>>([&] {
        auto& connection = database_->connection();
        struct Listed {
            DomainId id;
            QString lifecycleState;
            domain::Instant updatedAt;
            QString stableDashboardId;
        };
        std::vector<Listed> listed;
        for (const StoredRow& row :
             history::all(connection,
                          "SELECT id, lifecycle_state, updated_at, stable_dashboard_id FROM "
                          "dashboard_definitions WHERE portfolio_id = ?",
                          portfolioId.text())) {
            listed.push_back({history::storedId(row.text(QStringLiteral("id"))),
                              row.text(QStringLiteral("lifecycle_state")),
                              history::instant(row.text(QStringLiteral("updated_at"))),
                              row.text(QStringLiteral("stable_dashboard_id"))});
        }
        // Stored instants mix millisecond and microsecond texts, which do not sort as text.
        std::ranges::sort(listed, [](const Listed& a, const Listed& b) {
            if (a.lifecycleState != b.lifecycleState) {
                return a.lifecycleState < b.lifecycleState;
            }
            if (a.updatedAt != b.updatedAt) {
                return a.updatedAt > b.updatedAt;
            }
            return a.stableDashboardId < b.stableDashboardId;
        });
        QList<DashboardDefinitionRecord> records;
        for (const Listed& entry : listed) {
            if (auto record = dashboardsRead(connection, portfolioId, entry.id, policy)) {
                records.append(std::move(*record));
            }
        }
        return records;
    });
}

SqlConfigurationHistoryRepository::Result<DashboardDefinitionRecord>
SqlConfigurationHistoryRepository::saveDashboard(const domain::SaveDashboardCommand& command) {
    return history::guard<DashboardDefinitionRecord>([&] {
        dashboardsValidate(command);
        const auto& fields = command.fields();
        const auto& context = fields.context;
        const QString portfolioId = context.portfolioId().text();
        auto& connection = database_->connection();
        return history::inWrite(connection, [&] {
            const QString at = canonicalInstant(context.occurredAt());
            const QString selection = dashboardsSelectionJson(fields.selectedPropertyIds);
            const std::optional<QString> target =
                fields.scopeTargetId ? std::optional(fields.scopeTargetId->text()) : std::nullopt;
            if (!fields.dashboardId && fields.expectedVersion != 0) {
                dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                 "dashboard_version_conflict");
            }
            const DomainId dashboardId =
                fields.dashboardId ? *fields.dashboardId : idGenerator_->next();
            if (!fields.dashboardId) {
                history::need(connection.run(
                    "INSERT INTO dashboard_definitions (id, portfolio_id, stable_dashboard_id, "
                    "display_name, kind, binding_kind, scope_target_id, "
                    "selected_property_ids_json, configuration_version, "
                    "configuration_schema_version, lifecycle_state, created_at, updated_at, "
                    "archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, 'active', ?, ?, NULL)",
                    dashboardId.text(), portfolioId, fields.stableDashboardId,
                    fields.displayName.trimmed(), domain::dashboardPersistenceKindName(fields.kind),
                    domain::dashboardBindingKindName(fields.bindingKind), target, selection,
                    command.configurationSchemaVersion(), at, at));
            } else {
                const auto state =
                    history::one(connection, dashboardsStateSql, dashboardId.text(), portfolioId);
                if (!state) {
                    dashboardsReject(ConfigurationHistoryFailureKind::notFound,
                                     "dashboard_not_found");
                }
                if (state->text(QStringLiteral("lifecycle_state")) == QStringLiteral("archived")) {
                    dashboardsReject(ConfigurationHistoryFailureKind::archived,
                                     "dashboard_archived");
                }
                if (state->integer(QStringLiteral("configuration_version")) !=
                    fields.expectedVersion) {
                    dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                     "dashboard_version_conflict");
                }
                history::need(connection.run(
                    "UPDATE dashboard_definitions SET stable_dashboard_id = ?, display_name = ?, "
                    "kind = ?, binding_kind = ?, scope_target_id = ?, "
                    "selected_property_ids_json = ?, configuration_version = ?, "
                    "configuration_schema_version = ?, updated_at = ? WHERE id = ? AND "
                    "portfolio_id = ? AND configuration_version = ?",
                    fields.stableDashboardId, fields.displayName.trimmed(),
                    domain::dashboardPersistenceKindName(fields.kind),
                    domain::dashboardBindingKindName(fields.bindingKind), target, selection,
                    std::int64_t{fields.expectedVersion} + 1, command.configurationSchemaVersion(),
                    at, dashboardId.text(), portfolioId, std::int64_t{fields.expectedVersion}));
                if (connection.changes() != 1) {
                    dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                     "dashboard_version_conflict");
                }
                // No two widgets of a dashboard may share an order key even between two
                // statements, so the stored keys make room before any new key is written.
                history::need(
                    connection.run("UPDATE dashboard_widget_instances SET order_key = order_key "
                                   "+ 1000000 WHERE dashboard_id = ?",
                                   dashboardId.text()));
            }

            QHash<QString, QString> existing;
            for (const StoredRow& row :
                 history::all(connection,
                              "SELECT id, stable_widget_id, created_at FROM "
                              "dashboard_widget_instances WHERE dashboard_id = ?",
                              dashboardId.text())) {
                existing.insert(row.text(QStringLiteral("stable_widget_id")),
                                row.text(QStringLiteral("id")));
            }
            QSet<QString> savedTypes;
            QSet<QString> kept;
            for (const DashboardWidgetInput& input : fields.widgets) {
                const auto& widget = input.fields();
                savedTypes.insert(widget.widgetTypeId);
                kept.insert(widget.stableWidgetId);
                const auto stored = existing.constFind(widget.stableWidgetId);
                if (stored != existing.constEnd()) {
                    history::need(connection.run(
                        "UPDATE dashboard_widget_instances SET widget_type_id = ?, order_key = ?, "
                        "size_id = ?, enabled = ?, configuration_json = ?, "
                        "configuration_version = ?, updated_at = ?, archived_at = NULL WHERE id "
                        "= ?",
                        widget.widgetTypeId, widget.orderKey, widget.sizeId, widget.enabled,
                        widget.configurationJson, 1, at, *stored));
                } else {
                    history::need(connection.run(
                        "INSERT INTO dashboard_widget_instances (id, dashboard_id, "
                        "stable_widget_id, widget_type_id, order_key, size_id, enabled, "
                        "configuration_json, configuration_version, created_at, updated_at, "
                        "archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
                        idGenerator_->next().text(), dashboardId.text(), widget.stableWidgetId,
                        widget.widgetTypeId, widget.orderKey, widget.sizeId, widget.enabled,
                        widget.configurationJson, 1, at, at));
                }
            }
            for (auto stored = existing.cbegin(); stored != existing.cend(); ++stored) {
                if (!kept.contains(stored.key())) {
                    history::need(connection.run(
                        "DELETE FROM dashboard_widget_instances WHERE id = ?", stored.value()));
                }
            }

            history::appendAudit(connection, *idGenerator_,
                                 fields.dashboardId ? QStringLiteral("dashboardUpdated")
                                                    : QStringLiteral("dashboardCreated"),
                                 context, dashboardId, dashboardsEntity);
            auto saved = dashboardsRead(connection, context.portfolioId(), dashboardId,
                                        DashboardLoadPolicy(1, savedTypes));
            if (!saved) {
                persistence_raise::raiseInternal("dashboard_read_back_missing");
            }
            return std::move(*saved);
        });
    });
}

SqlConfigurationHistoryRepository::Result<DashboardDefinitionRecord>
SqlConfigurationHistoryRepository::setDashboardArchived(
    const domain::DashboardLifecycleCommand& command) {
    return history::guard<DashboardDefinitionRecord>([&] {
        auto& connection = database_->connection();
        const QString portfolioId = command.context.portfolioId().text();
        return history::inWrite(connection, [&] {
            const auto state = history::one(connection, dashboardsStateSql,
                                            command.dashboardId.text(), portfolioId);
            if (!state) {
                dashboardsReject(ConfigurationHistoryFailureKind::notFound, "dashboard_not_found");
            }
            const std::int64_t version = state->integer(QStringLiteral("configuration_version"));
            if (version != command.expectedVersion) {
                dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                 "dashboard_version_conflict");
            }
            const bool archived =
                state->text(QStringLiteral("lifecycle_state")) == QStringLiteral("archived");
            if (archived != command.archived) {
                const QString at = canonicalInstant(command.context.occurredAt());
                history::need(connection.run(
                    "UPDATE dashboard_definitions SET lifecycle_state = ?, archived_at = ?, "
                    "configuration_version = ?, updated_at = ? WHERE id = ? AND portfolio_id = ? "
                    "AND configuration_version = ?",
                    command.archived ? QStringLiteral("archived") : QStringLiteral("active"),
                    command.archived ? std::optional(at) : std::nullopt, version + 1, at,
                    command.dashboardId.text(), portfolioId, version));
                if (connection.changes() != 1) {
                    dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                     "dashboard_version_conflict");
                }
                history::appendAudit(connection, *idGenerator_,
                                     command.archived ? QStringLiteral("dashboardArchived")
                                                      : QStringLiteral("dashboardRestored"),
                                     command.context, command.dashboardId, dashboardsEntity);
            }
            auto record =
                dashboardsRead(connection, command.context.portfolioId(), command.dashboardId,
                               DashboardLoadPolicy(dashboardsEveryVersion, {}), true);
            if (!record) {
                persistence_raise::raiseInternal("dashboard_read_back_missing");
            }
            return std::move(*record);
        });
    });
}

SqlConfigurationHistoryRepository::Result<DashboardDefinitionRecord>
SqlConfigurationHistoryRepository::resetBuiltInDashboard(
    const domain::ResetDashboardCommand& command) {
    using Rejected = domain::ConfigurationHistoryRejected<DashboardDefinitionRecord>;
    std::optional<domain::SaveDashboardCommand> save;
    auto prepared = history::guard<bool>([&] {
        const auto& reset = command.fields();
        const auto stored =
            dashboardsRead(database_->connection(), reset.context.portfolioId(), reset.dashboardId,
                           DashboardLoadPolicy(dashboardsEveryVersion, {}), true);
        if (!stored) {
            dashboardsReject(ConfigurationHistoryFailureKind::notFound, "dashboard_not_found");
        }
        if (stored->fields().kind == domain::DashboardPersistenceKind::custom) {
            dashboardsReject(ConfigurationHistoryFailureKind::invalidInput,
                             "dashboard_reset_custom_not_allowed");
        }
        auto built = domain::SaveDashboardCommand::create({
            .context = reset.context,
            .dashboardId = reset.dashboardId,
            .stableDashboardId = stored->fields().stableDashboardId,
            .displayName = stored->fields().displayName,
            .kind = domain::DashboardPersistenceKind::builtIn,
            .bindingKind = reset.bindingKind,
            .scopeTargetId = reset.scopeTargetId,
            .selectedPropertyIds = reset.selectedPropertyIds,
            .expectedVersion = reset.expectedVersion,
            .widgets = reset.widgets,
        });
        if (!built) {
            dashboardsReject(ConfigurationHistoryFailureKind::invalidInput,
                             "dashboard_input_invalid");
        }
        save.emplace(std::move(*built));
        return true;
    });
    if (prepared.isRejected()) {
        return Rejected(prepared.failure());
    }
    auto saved = saveDashboard(*save);
    if (saved.isSuccess()) {
        return saved;
    }
    // The save's refusal under its own kind and code; a database cause stays with the save.
    const auto& failure = saved.failure();
    return Rejected(domain::ConfigurationHistoryFailure(
        failure.kind(), failure.code(),
        failure.kind() == ConfigurationHistoryFailureKind::conflict));
}

SqlConfigurationHistoryRepository::Result<QList<DashboardScopeDefaultRecord>>
SqlConfigurationHistoryRepository::dashboardScopeDefaults(const DomainId& portfolioId) {
    return history::guard<QList<DashboardScopeDefaultRecord>>([&] {
        QList<DashboardScopeDefaultRecord> defaults;
        for (const StoredRow& row : history::all(
                 database_->connection(),
                 "SELECT portfolio_id, scope_kind, dashboard_id, version, created_at, updated_at "
                 "FROM dashboard_scope_defaults WHERE portfolio_id = ? ORDER BY CASE scope_kind "
                 "WHEN 'portfolio' THEN 0 WHEN 'property_group' THEN 1 ELSE 2 END",
                 portfolioId.text())) {
            defaults.append(dashboardsScopeDefault(row));
        }
        return defaults;
    });
}

SqlConfigurationHistoryRepository::Result<DashboardScopeDefaultRecord>
SqlConfigurationHistoryRepository::saveDashboardScopeDefault(
    const domain::SaveDashboardScopeDefaultCommand& command) {
    return history::guard<DashboardScopeDefaultRecord>([&] {
        if (command.expectedVersion < 0) {
            dashboardsReject(ConfigurationHistoryFailureKind::invalidInput,
                             "dashboard_scope_default_input_invalid");
        }
        auto& connection = database_->connection();
        const QString portfolioId = command.context.portfolioId().text();
        const QString scopeKind = domain::dashboardDefaultScopeKindWireText(command.scopeKind);
        return history::inWrite(connection, [&] {
            const auto dashboard =
                history::one(connection,
                             "SELECT lifecycle_state FROM dashboard_definitions WHERE id = ? AND "
                             "portfolio_id = ?",
                             command.dashboardId.text(), portfolioId);
            if (!dashboard) {
                dashboardsReject(ConfigurationHistoryFailureKind::notFound,
                                 "dashboard_scope_default_dashboard_not_found");
            }
            if (dashboard->text(QStringLiteral("lifecycle_state")) != QStringLiteral("active")) {
                dashboardsReject(ConfigurationHistoryFailureKind::archived,
                                 "dashboard_scope_default_dashboard_archived");
            }
            const QString at = canonicalInstant(command.context.occurredAt());
            const auto current = history::one(
                connection,
                "SELECT version, created_at FROM dashboard_scope_defaults WHERE portfolio_id = ? "
                "AND scope_kind = ?",
                portfolioId, scopeKind);
            if (!current) {
                if (command.expectedVersion != 0) {
                    dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                     "dashboard_scope_default_version_conflict");
                }
                history::need(connection.run(
                    "INSERT INTO dashboard_scope_defaults (portfolio_id, scope_kind, "
                    "dashboard_id, version, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)",
                    portfolioId, scopeKind, command.dashboardId.text(), at, at));
            } else {
                const std::int64_t version = current->integer(QStringLiteral("version"));
                if (version != command.expectedVersion) {
                    dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                     "dashboard_scope_default_version_conflict");
                }
                history::need(connection.run(
                    "UPDATE dashboard_scope_defaults SET dashboard_id = ?, version = ?, "
                    "updated_at = ? WHERE portfolio_id = ? AND scope_kind = ? AND version = ?",
                    command.dashboardId.text(), version + 1, at, portfolioId, scopeKind, version));
                if (connection.changes() != 1) {
                    dashboardsReject(ConfigurationHistoryFailureKind::conflict,
                                     "dashboard_scope_default_version_conflict");
                }
            }
            history::appendAudit(connection, *idGenerator_,
                                 QStringLiteral("dashboardDefaultChanged"), command.context,
                                 command.dashboardId, dashboardsDefaultEntity);
            const auto saved =
                history::one(connection, dashboardsScopeDefaultSql, portfolioId, scopeKind);
            if (!saved) {
                persistence_raise::raiseInternal("dashboard_scope_default_read_back_missing");
            }
            return dashboardsScopeDefault(*saved);
        });
    });
}

}  // namespace corvel::data
