#include "corvel_data/tables/configuration_analysis_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tables/scope_property_tables.h"

namespace corvel::data::configuration_analysis_tables {

namespace {

using namespace schema_text;

const QString portfolioIdLength = lengthCheck("portfolio_id", 36);
const QString displayNameLength = lengthCheck("display_name", 1, 120);
const QString notesLength = nullableMaximumLengthCheck("notes", 1000);
const QString scopeTargetShape = QStringLiteral(
    "CHECK ((scope_kind = 'portfolio' AND target_id IS NULL) OR (scope_kind IN ('propertyGroup', "
    "'property') AND length(target_id) = 36))");
const QString artifactHashCheck = nullableFingerprintCheck("artifact_hash");
const QString artifactSizeCheck =
    QStringLiteral("CHECK (artifact_size_bytes IS NULL OR artifact_size_bytes > 0)");
const QString resultCheck =
    QStringLiteral("CHECK (result IN ('succeeded', 'failed', 'cancelled'))");
const QString safeFailureCodeCheck = QStringLiteral(
    "CHECK (safe_failure_code IS NULL OR (length(safe_failure_code) BETWEEN 1 AND 80 AND "
    "safe_failure_code NOT LIKE '% %'))");

// CHECK (<expression> NOT LIKE '%<f1>%' AND <expression> NOT LIKE '%<f2>%' ...).
QString contentRule(const QString& expression, const QStringList& fragments) {
    QStringList terms;
    for (const QString& fragment : fragments) {
        terms << expression + QStringLiteral(" NOT LIKE '%") + fragment + QStringLiteral("%'");
    }
    return QStringLiteral("CHECK (") + terms.join(QStringLiteral(" AND ")) + u')';
}

const QStringList analysisForbiddenFragments{QStringLiteral("\"calculated_total\""),
                                             QStringLiteral("\"formula\""),
                                             QStringLiteral("http://"), QStringLiteral("https://")};

// Both ends pass the date check and the end comes after the start.
QString periodCheck(const char* start, const char* end) {
    return QStringLiteral(
               "CHECK (length(%1) = 10 AND date(%1, '+0 days') = %1 AND length(%2) = 10 AND "
               "date(%2, '+0 days') = %2 AND %2 > %1)")
        .arg(QString::fromLatin1(start), QString::fromLatin1(end));
}

QString liveScopeTargetMissing(const char* table, const char* idExpression) {
    return QStringLiteral(
               "NOT EXISTS (SELECT 1 FROM %1 t WHERE t.id = %2 AND t.portfolio_id = "
               "NEW.portfolio_id AND t.archived_at IS NULL)")
        .arg(QString::fromLatin1(table), QString::fromLatin1(idExpression));
}

// The property, group and selection checks that dashboard inserts and binding updates share.
QString dashboardBindingChecks() {
    return abortCheck(QStringLiteral("NEW.binding_kind = 'property' AND ") +
                          liveScopeTargetMissing("properties", "NEW.scope_target_id"),
                      QStringLiteral("dashboard_property_missing")) +
           u' ' +
           abortCheck(QStringLiteral("NEW.binding_kind = 'propertyGroup' AND ") +
                          liveScopeTargetMissing("property_groups", "NEW.scope_target_id"),
                      QStringLiteral("dashboard_group_missing")) +
           u' ' +
           abortCheck(QStringLiteral(
                          "NEW.binding_kind = 'selectedProperties' AND EXISTS (SELECT 1 FROM "
                          "json_each(NEW.selected_property_ids_json) j WHERE j.type <> 'text' OR "
                          "NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = j.value AND "
                          "p.portfolio_id = NEW.portfolio_id AND p.archived_at IS NULL))"),
                      QStringLiteral("dashboard_selection_missing"));
}

QString dashboardScopeDefaultMissing() {
    return QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM dashboard_definitions d WHERE d.id = NEW.dashboard_id AND "
        "d.portfolio_id = NEW.portfolio_id AND d.lifecycle_state = 'active')");
}

// The scope checks of a target insert.
QString targetScopeChecks() {
    return abortCheck(QStringLiteral("NEW.scope_kind = 'property' AND ") +
                          liveScopeTargetMissing("properties", "NEW.target_id"),
                      QStringLiteral("target_scope_invalid")) +
           u' ' +
           abortCheck(QStringLiteral("NEW.scope_kind = 'propertyGroup' AND ") +
                          liveScopeTargetMissing("property_groups", "NEW.target_id"),
                      QStringLiteral("target_scope_invalid"));
}

SchemaStatement beforeInsertTrigger(const QString& name, const QString& table,
                                    const QString& body) {
    return {name, table,
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN %3 END")
                .arg(name, table, body)};
}

}  // namespace

const TableDescriptor& dateTagRows() {
    static const TableDescriptor table(
        QStringLiteral("date_tags"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("stable_tag_id", "TEXT"),
            notNull("display_name", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            lengthCheck("stable_tag_id", 3, 64),
            displayNameLength,
            notesLength,
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& dateTagAssignmentRows() {
    static const TableDescriptor table(
        QStringLiteral("date_tag_assignments"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("date_tag_id", "TEXT", references("date_tags")),
            notNull("local_date", "TEXT"),
            notNull("scope_kind", "TEXT"),
            nullable("target_id", "TEXT"),
            notNull("created_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            lengthCheck("date_tag_id", 36),
            dateCheck("local_date"),
            QStringLiteral("CHECK (scope_kind IN ('portfolio', 'propertyGroup', 'property'))"),
            scopeTargetShape,
            instantCheck("created_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& localMetricTargetRows() {
    static const TableDescriptor table(
        QStringLiteral("local_metric_targets"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("metric_id", "TEXT"),
            notNull("scope_kind", "TEXT"),
            nullable("target_id", "TEXT"),
            notNull("value_numerator", "INTEGER"),
            notNull("value_scale", "INTEGER"),
            notNull("value_kind", "TEXT"),
            nullable("currency_code", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("source_kind", "TEXT"),
            notNull("effective_from", "TEXT"),
            nullable("effective_to", "TEXT"),
            notNull("created_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            lengthCheck("metric_id", 3, 64),
            QStringLiteral("CHECK (scope_kind IN ('portfolio', 'propertyGroup', 'property'))"),
            scopeTargetShape,
            QStringLiteral("CHECK (value_scale BETWEEN 1 AND 1000000000)"),
            QStringLiteral("CHECK (value_kind IN ('monetary', 'decimalRate', 'integerCount'))"),
            QStringLiteral("CHECK ((value_kind = 'monetary' AND length(currency_code) = 3 AND "
                           "currency_code = upper(currency_code)) OR (value_kind <> 'monetary' "
                           "AND currency_code IS NULL))"),
            notesLength,
            QStringLiteral("CHECK (source_kind IN ('user', 'professional', 'import'))"),
            dateCheck("effective_from"),
            QStringLiteral("CHECK (effective_to IS NULL OR (length(effective_to) = 10 AND "
                           "date(effective_to, '+0 days') = effective_to AND effective_to > "
                           "effective_from))"),
            instantCheck("created_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& dashboardDefinitionRows() {
    static const TableDescriptor table(
        QStringLiteral("dashboard_definitions"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("stable_dashboard_id", "TEXT"),
            notNull("display_name", "TEXT"),
            notNull("kind", "TEXT"),
            notNull("binding_kind", "TEXT"),
            nullable("scope_target_id", "TEXT"),
            notNull("selected_property_ids_json", "TEXT"),
            notNull("configuration_version", "INTEGER"),
            notNull("configuration_schema_version", "INTEGER"),
            notNull("lifecycle_state", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            portfolioIdLength,
            lengthCheck("stable_dashboard_id", 3, 80),
            displayNameLength,
            QStringLiteral("CHECK (kind IN ('builtIn', 'custom'))"),
            QStringLiteral("CHECK (binding_kind IN ('currentSelector', 'portfolio', "
                           "'propertyGroup', 'property', 'selectedProperties'))"),
            QStringLiteral("CHECK ((binding_kind IN ('currentSelector', 'portfolio', "
                           "'selectedProperties') AND scope_target_id IS NULL) OR (binding_kind "
                           "IN ('propertyGroup', 'property') AND length(scope_target_id) = 36))"),
            QStringLiteral("CHECK (json_valid(selected_property_ids_json) AND "
                           "json_type(selected_property_ids_json) = 'array' AND "
                           "length(selected_property_ids_json) <= 4096)"),
            QStringLiteral("CHECK ((binding_kind = 'selectedProperties' AND "
                           "json_array_length(selected_property_ids_json) > 0) OR (binding_kind "
                           "<> 'selectedProperties' AND "
                           "json_array_length(selected_property_ids_json) = 0))"),
            QStringLiteral("CHECK (configuration_version >= 1)"),
            QStringLiteral("CHECK (configuration_schema_version >= 1)"),
            QStringLiteral("CHECK (lifecycle_state IN ('active', 'archived'))"),
            QStringLiteral("CHECK ((lifecycle_state = 'active' AND archived_at IS NULL) OR "
                           "(lifecycle_state = 'archived' AND archived_at IS NOT NULL))"),
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& dashboardWidgetInstanceRows() {
    static const TableDescriptor table(
        QStringLiteral("dashboard_widget_instances"),
        {
            notNull("id", "TEXT"),
            notNull("dashboard_id", "TEXT",
                    QStringLiteral("REFERENCES dashboard_definitions (id) ON DELETE CASCADE")),
            notNull("stable_widget_id", "TEXT"),
            notNull("widget_type_id", "TEXT"),
            notNull("order_key", "INTEGER"),
            notNull("size_id", "TEXT"),
            boolean("enabled"),
            notNull("configuration_json", "TEXT"),
            notNull("configuration_version", "INTEGER"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            lengthCheck("stable_widget_id", 3, 80),
            lengthCheck("widget_type_id", 3, 80),
            QStringLiteral("CHECK (order_key >= 0)"),
            lengthCheck("size_id", 1, 40),
            QStringLiteral(
                "CHECK (json_valid(configuration_json) AND json_type(configuration_json) "
                "= 'object' AND length(configuration_json) <= 4096)"),
            QStringLiteral("CHECK (configuration_version >= 1)"),
            contentRule(
                QStringLiteral("lower(configuration_json)"),
                {QStringLiteral("\"calculated_total\""), QStringLiteral("\"authoritative_total\""),
                 QStringLiteral("\"formula\""), QStringLiteral("\"script\""),
                 QStringLiteral("\"sql\""), QStringLiteral("http://"), QStringLiteral("https://")}),
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& savedComparisonRows() {
    static const TableDescriptor table(
        QStringLiteral("saved_comparisons"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("display_name", "TEXT"),
            notNull("period_a_preset_id", "TEXT"),
            notNull("period_a_start", "TEXT"),
            notNull("period_a_end_exclusive", "TEXT"),
            notNull("period_b_preset_id", "TEXT"),
            notNull("period_b_start", "TEXT"),
            notNull("period_b_end_exclusive", "TEXT"),
            notNull("scope_kind", "TEXT"),
            notNull("selection_json", "TEXT"),
            notNull("metric_ids_json", "TEXT"),
            notNull("category_ids_json", "TEXT"),
            notNull("basis_id", "TEXT"),
            notNull("provenance_filters_json", "TEXT"),
            notNull("date_tag_ids_json", "TEXT"),
            boolean("partial_periods"),
            boolean("equivalent_periods"),
            notNull("configuration_version", "INTEGER"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            displayNameLength,
            QStringLiteral("CHECK (length(period_a_preset_id) BETWEEN 1 AND 80 AND "
                           "length(period_b_preset_id) BETWEEN 1 AND 80)"),
            periodCheck("period_a_start", "period_a_end_exclusive"),
            periodCheck("period_b_start", "period_b_end_exclusive"),
            QStringLiteral("CHECK (scope_kind IN ('currentSelector', 'portfolio', 'propertyGroup', "
                           "'property', 'selectedProperties'))"),
            QStringLiteral("CHECK (json_valid(selection_json) AND json_type(selection_json) = "
                           "'object' AND length(selection_json) <= 4096)"),
            QStringLiteral("CHECK (json_valid(metric_ids_json) AND json_type(metric_ids_json) = "
                           "'array' AND json_array_length(metric_ids_json) > 0)"),
            QStringLiteral(
                "CHECK (json_valid(category_ids_json) AND json_type(category_ids_json) = 'array')"),
            QStringLiteral("CHECK (json_valid(provenance_filters_json) AND "
                           "json_type(provenance_filters_json) = 'array')"),
            QStringLiteral(
                "CHECK (json_valid(date_tag_ids_json) AND json_type(date_tag_ids_json) = 'array')"),
            lengthCheck("basis_id", 1, 80),
            QStringLiteral("CHECK (configuration_version >= 1)"),
            contentRule(QStringLiteral("lower(selection_json || metric_ids_json || "
                                       "category_ids_json || provenance_filters_json || "
                                       "date_tag_ids_json)"),
                        analysisForbiddenFragments),
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& savedRankingRows() {
    static const TableDescriptor table(
        QStringLiteral("saved_rankings"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("display_name", "TEXT"),
            notNull("entity_type_id", "TEXT"),
            notNull("period_preset_id", "TEXT"),
            notNull("period_start", "TEXT"),
            notNull("period_end_exclusive", "TEXT"),
            notNull("metric_id", "TEXT"),
            nullable("category_id", "TEXT"),
            notNull("basis_id", "TEXT"),
            notNull("direction_id", "TEXT"),
            notNull("shared_cost_handling_id", "TEXT"),
            notNull("tie_policy_id", "TEXT"),
            notNull("unavailable_policy_id", "TEXT"),
            notNull("overlap_disclosure_json", "TEXT"),
            notNull("configuration_version", "INTEGER"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            displayNameLength,
            QStringLiteral("CHECK (length(entity_type_id) BETWEEN 1 AND 80 AND "
                           "length(period_preset_id) BETWEEN 1 AND 80)"),
            periodCheck("period_start", "period_end_exclusive"),
            lengthCheck("metric_id", 1, 80),
            nullableLengthCheck("category_id", 1, 80),
            lengthCheck("basis_id", 1, 80),
            QStringLiteral("CHECK (direction_id IN ('ascending', 'descending'))"),
            QStringLiteral("CHECK (length(shared_cost_handling_id) BETWEEN 1 AND 80 AND "
                           "length(tie_policy_id) BETWEEN 1 AND 80 AND "
                           "length(unavailable_policy_id) BETWEEN 1 AND 80)"),
            QStringLiteral("CHECK (json_valid(overlap_disclosure_json) AND "
                           "json_type(overlap_disclosure_json) = 'object' AND "
                           "length(overlap_disclosure_json) <= 4096)"),
            QStringLiteral("CHECK (configuration_version >= 1)"),
            contentRule(QStringLiteral("lower(overlap_disclosure_json)"),
                        analysisForbiddenFragments),
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& htmlExportManifestRows() {
    static const TableDescriptor table(
        QStringLiteral("html_export_manifests"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("selection_json", "TEXT"),
            nullable("artifact_relative_token", "TEXT"),
            nullable("artifact_hash", "TEXT"),
            nullable("artifact_size_bytes", "INTEGER"),
            notNull("schema_version", "INTEGER"),
            notNull("calculation_version", "TEXT"),
            notNull("result", "TEXT"),
            boolean("privacy_acknowledged"),
            notNull("audit_correlation_id", "TEXT"),
            nullable("safe_failure_code", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (json_valid(selection_json) AND json_type(selection_json) = "
                           "'object' AND length(selection_json) <= 4096)"),
            QStringLiteral("CHECK (artifact_relative_token IS NULL OR "
                           "(length(artifact_relative_token) BETWEEN 1 AND 240 AND "
                           "substr(artifact_relative_token, 1, 1) <> '/' AND "
                           "instr(artifact_relative_token, '\\') = 0 AND "
                           "instr(artifact_relative_token, '..') = 0 AND "
                           "instr(artifact_relative_token, ':') = 0))"),
            artifactHashCheck,
            artifactSizeCheck,
            QStringLiteral(
                "CHECK (schema_version >= 1 AND length(calculation_version) BETWEEN 1 AND 80)"),
            resultCheck,
            lengthCheck("audit_correlation_id", 36),
            safeFailureCodeCheck,
            QStringLiteral("CHECK ((result = 'succeeded' AND artifact_relative_token IS NOT NULL "
                           "AND artifact_hash IS NOT NULL AND artifact_size_bytes IS NOT NULL AND "
                           "privacy_acknowledged = 1 AND safe_failure_code IS NULL) OR (result "
                           "<> 'succeeded' AND artifact_relative_token IS NULL AND artifact_hash "
                           "IS NULL AND artifact_size_bytes IS NULL))"),
            contentRule(QStringLiteral("lower(selection_json)"), analysisForbiddenFragments),
            instantCheck("created_at"),
        });
    return table;
}

const TableDescriptor& backupHistoryRows() {
    static const TableDescriptor table(
        QStringLiteral("backup_history"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("attempt_kind", "TEXT"),
            notNull("app_version", "TEXT"),
            notNull("schema_version", "INTEGER"),
            nullable("artifact_hash", "TEXT"),
            nullable("artifact_size_bytes", "INTEGER"),
            notNull("destination_provider_label", "TEXT"),
            notNull("result", "TEXT"),
            nullable("safe_failure_code", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (attempt_kind IN ('created', 'restored'))"),
            QStringLiteral("CHECK (length(app_version) BETWEEN 1 AND 80 AND schema_version >= 1)"),
            artifactHashCheck,
            artifactSizeCheck,
            lengthCheck("destination_provider_label", 1, 120),
            resultCheck,
            safeFailureCodeCheck,
            QStringLiteral("CHECK ((result = 'succeeded' AND artifact_hash IS NOT NULL AND "
                           "artifact_size_bytes IS NOT NULL AND safe_failure_code IS NULL) OR "
                           "result <> 'succeeded')"),
            contentRule(QStringLiteral("lower(destination_provider_label)"),
                        {QStringLiteral("passphrase"), QStringLiteral("password"),
                         QStringLiteral("secret"), QStringLiteral("private key"),
                         QStringLiteral("http://"), QStringLiteral("https://")}),
            instantCheck("created_at"),
        });
    return table;
}

SchemaStatement localMetricTargetsScopeEffectiveIndex() {
    return index("local_metric_targets_scope_effective", "local_metric_targets",
                 "CREATE INDEX local_metric_targets_scope_effective ON local_metric_targets "
                 "(portfolio_id, metric_id, scope_kind, target_id, dimension_kind, dimension_key, "
                 "effective_from, effective_to)");
}

const QList<SchemaStatement>& effectiveConfigurationIndexes() {
    static const QList<SchemaStatement> indexes{
        index("date_tags_portfolio_stable_id", "date_tags",
              "CREATE UNIQUE INDEX date_tags_portfolio_stable_id ON date_tags (portfolio_id, "
              "stable_tag_id)"),
        index("date_tags_active_by_portfolio", "date_tags",
              "CREATE INDEX date_tags_active_by_portfolio ON date_tags (portfolio_id, "
              "archived_at)"),
        index("date_tag_assignments_date_scope", "date_tag_assignments",
              "CREATE INDEX date_tag_assignments_date_scope ON date_tag_assignments "
              "(portfolio_id, local_date, scope_kind, target_id)"),
        index("date_tag_assignments_tag_history", "date_tag_assignments",
              "CREATE INDEX date_tag_assignments_tag_history ON date_tag_assignments "
              "(date_tag_id, local_date, archived_at)"),
        index("date_tag_assignments_one_active", "date_tag_assignments",
              "CREATE UNIQUE INDEX date_tag_assignments_one_active ON date_tag_assignments "
              "(date_tag_id, local_date, scope_kind, ifnull(target_id, '')) WHERE archived_at IS "
              "NULL"),
        index("local_metric_targets_scope_effective", "local_metric_targets",
              "CREATE INDEX local_metric_targets_scope_effective ON local_metric_targets "
              "(portfolio_id, metric_id, scope_kind, target_id, effective_from, effective_to)"),
    };
    return indexes;
}

const QList<SchemaStatement>& configurationHistoryIndexes() {
    static const QList<SchemaStatement> indexes{
        index("dashboard_definitions_stable_id", "dashboard_definitions",
              "CREATE UNIQUE INDEX IF NOT EXISTS dashboard_definitions_stable_id ON "
              "dashboard_definitions (portfolio_id, stable_dashboard_id)"),
        index("dashboard_definitions_list", "dashboard_definitions",
              "CREATE INDEX IF NOT EXISTS dashboard_definitions_list ON dashboard_definitions "
              "(portfolio_id, lifecycle_state, updated_at)"),
        index("dashboard_widgets_stable_id", "dashboard_widget_instances",
              "CREATE UNIQUE INDEX IF NOT EXISTS dashboard_widgets_stable_id ON "
              "dashboard_widget_instances (dashboard_id, stable_widget_id)"),
        index("dashboard_widgets_order", "dashboard_widget_instances",
              "CREATE UNIQUE INDEX IF NOT EXISTS dashboard_widgets_order ON "
              "dashboard_widget_instances (dashboard_id, order_key)"),
        index("saved_comparisons_list", "saved_comparisons",
              "CREATE INDEX IF NOT EXISTS saved_comparisons_list ON saved_comparisons "
              "(portfolio_id, updated_at, archived_at)"),
        index("saved_rankings_list", "saved_rankings",
              "CREATE INDEX IF NOT EXISTS saved_rankings_list ON saved_rankings (portfolio_id, "
              "updated_at, archived_at)"),
        index("html_export_manifests_history", "html_export_manifests",
              "CREATE INDEX IF NOT EXISTS html_export_manifests_history ON html_export_manifests "
              "(portfolio_id, created_at)"),
        index("backup_history_list", "backup_history",
              "CREATE INDEX IF NOT EXISTS backup_history_list ON backup_history (portfolio_id, "
              "created_at)"),
    };
    return indexes;
}

const QList<SchemaStatement>& declaredIndexes() {
    static const QList<SchemaStatement> indexes = [] {
        QList<SchemaStatement> all = effectiveConfigurationIndexes();
        for (const SchemaStatement& statement : configurationHistoryIndexes()) {
            all << SchemaStatement{
                statement.name, statement.table,
                QString(statement.sql).replace(QStringLiteral(" IF NOT EXISTS"), QString())};
        }
        return all;
    }();
    return indexes;
}

SchemaStatement dateTagsImmutableHistoryFirstTrigger() {
    return conditionalAbortTrigger(
        QStringLiteral("date_tags_immutable_history"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("date_tags"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.stable_tag_id <> OLD.stable_tag_id OR NEW.display_name <> "
                       "OLD.display_name OR NEW.created_at <> OLD.created_at OR NEW.notes IS NOT "
                       "OLD.notes OR (OLD.archived_at IS NOT NULL AND NEW.archived_at IS NOT "
                       "OLD.archived_at)"),
        QStringLiteral("date_tag_history_immutable"));
}

SchemaStatement dateTagsImmutableHistoryTrigger() {
    return conditionalAbortTrigger(
        QStringLiteral("date_tags_immutable_history"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("date_tags"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.stable_tag_id <> OLD.stable_tag_id OR NEW.created_at <> "
                       "OLD.created_at OR (OLD.archived_at IS NOT NULL AND (NEW.display_name <> "
                       "OLD.display_name OR NEW.notes IS NOT OLD.notes))"),
        QStringLiteral("date_tag_history_immutable"));
}

SchemaStatement dateTagAssignmentsValidateInsertTrigger() {
    const QString scopeCode = QStringLiteral("date_tag_scope_invalid");
    return beforeInsertTrigger(
        QStringLiteral("date_tag_assignments_validate_insert"),
        QStringLiteral("date_tag_assignments"),
        abortCheck(QStringLiteral("NOT EXISTS (SELECT 1 FROM date_tags t WHERE t.id = "
                                  "NEW.date_tag_id AND t.portfolio_id = NEW.portfolio_id AND "
                                  "t.archived_at IS NULL)"),
                   QStringLiteral("date_tag_invalid")) +
            u' ' +
            abortCheck(QStringLiteral("NEW.scope_kind = 'property' AND ") +
                           liveScopeTargetMissing("properties", "NEW.target_id"),
                       scopeCode) +
            u' ' +
            abortCheck(QStringLiteral("NEW.scope_kind = 'propertyGroup' AND ") +
                           liveScopeTargetMissing("property_groups", "NEW.target_id"),
                       scopeCode));
}

SchemaStatement dateTagAssignmentsImmutableHistoryTrigger() {
    return conditionalAbortTrigger(
        QStringLiteral("date_tag_assignments_immutable_history"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("date_tag_assignments"),
        QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                       "NEW.date_tag_id <> OLD.date_tag_id OR NEW.local_date <> OLD.local_date OR "
                       "NEW.scope_kind <> OLD.scope_kind OR NEW.created_at <> OLD.created_at OR "
                       "NEW.target_id IS NOT OLD.target_id OR (OLD.archived_at IS NOT NULL AND "
                       "NEW.archived_at IS NOT OLD.archived_at)"),
        QStringLiteral("date_tag_assignment_history_immutable"));
}

SchemaStatement localMetricTargetsValidateInsertFirstTrigger() {
    return beforeInsertTrigger(
        QStringLiteral("local_metric_targets_validate_insert"),
        QStringLiteral("local_metric_targets"),
        targetScopeChecks() + u' ' +
            abortCheck(QStringLiteral(
                           "EXISTS (SELECT 1 FROM local_metric_targets e WHERE e.portfolio_id = "
                           "NEW.portfolio_id AND e.metric_id = NEW.metric_id AND e.scope_kind = "
                           "NEW.scope_kind AND ifnull(e.target_id, '') = ifnull(NEW.target_id, "
                           "'') AND e.effective_from < ifnull(NEW.effective_to, '9999-12-31') AND "
                           "NEW.effective_from < ifnull(e.effective_to, '9999-12-31'))"),
                       QStringLiteral("target_interval_overlap")));
}

SchemaStatement localMetricTargetsValidateInsertTrigger() {
    // A month key is two digits from 01 to 12; season and day-classification keys are slugs;
    // a date-tag key is a tag id.
    const QString dimensionValid = QStringLiteral(
        "(NEW.dimension_kind = 'overall' AND NEW.dimension_key IS NULL) OR (NEW.dimension_kind = "
        "'month' AND length(NEW.dimension_key) = 2 AND NEW.dimension_key GLOB '[01][0-9]' AND "
        "NEW.dimension_key BETWEEN '01' AND '12') OR (NEW.dimension_kind IN ('season', "
        "'dayClassification') AND length(NEW.dimension_key) BETWEEN 3 AND 64 AND "
        "NEW.dimension_key GLOB '[a-z]*' AND NEW.dimension_key NOT GLOB '*[^a-z0-9_.-]*') OR "
        "(NEW.dimension_kind = 'dateTag' AND length(NEW.dimension_key) = 36)");
    return beforeInsertTrigger(
        QStringLiteral("local_metric_targets_validate_insert"),
        QStringLiteral("local_metric_targets"),
        targetScopeChecks() + u' ' +
            abortCheck(QStringLiteral("coalesce(") + dimensionValid + QStringLiteral(", 0) = 0"),
                       QStringLiteral("target_dimension_invalid")) +
            u' ' +
            abortCheck(QStringLiteral("NEW.dimension_kind = 'dateTag' AND NOT EXISTS (SELECT 1 "
                                      "FROM date_tags t WHERE t.id = NEW.dimension_key AND "
                                      "t.portfolio_id = NEW.portfolio_id AND t.archived_at IS "
                                      "NULL)"),
                       QStringLiteral("target_date_tag_invalid")) +
            u' ' +
            abortCheck(QStringLiteral(
                           "EXISTS (SELECT 1 FROM local_metric_targets e WHERE e.portfolio_id = "
                           "NEW.portfolio_id AND e.metric_id = NEW.metric_id AND e.scope_kind = "
                           "NEW.scope_kind AND ifnull(e.target_id, '') = ifnull(NEW.target_id, "
                           "'') AND e.dimension_kind = NEW.dimension_kind AND "
                           "ifnull(e.dimension_key, '') = ifnull(NEW.dimension_key, '') AND "
                           "e.effective_from < ifnull(NEW.effective_to, '9999-12-31') AND "
                           "NEW.effective_from < ifnull(e.effective_to, '9999-12-31'))"),
                       QStringLiteral("target_interval_overlap")));
}

SchemaStatement localMetricTargetsImmutableHistoryFirstTrigger() {
    return scope_property_tables::effectiveHistoryProtectionTrigger(
        {"id", "portfolio_id", "metric_id", "scope_kind", "target_id", "value_numerator",
         "value_scale", "value_kind", "currency_code", "notes", "source_kind", "effective_from",
         "created_at"},
        QStringLiteral("local_metric_targets"));
}

SchemaStatement localMetricTargetsImmutableHistoryTrigger() {
    QStringList terms;
    for (const char* column :
         {"id", "portfolio_id", "metric_id", "scope_kind", "target_id", "dimension_kind",
          "dimension_key", "value_numerator", "value_scale", "value_kind", "currency_code", "notes",
          "source_kind", "effective_from", "created_at"}) {
        terms << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(QString::fromLatin1(column));
    }
    terms << QStringLiteral(
                 "(OLD.effective_to IS NOT NULL AND NEW.effective_to IS NOT OLD.effective_to)")
          << QStringLiteral(
                 "(NEW.effective_to IS NOT NULL AND NEW.effective_to <= OLD.effective_from)");
    return conditionalAbortTrigger(
        QStringLiteral("local_metric_targets_immutable_history"), QStringLiteral("BEFORE UPDATE"),
        QStringLiteral("local_metric_targets"), terms.join(QStringLiteral(" OR ")),
        QStringLiteral("local_metric_targets_history_immutable"));
}

const QList<SchemaStatement>& configurationHistoryTriggers() {
    static const QList<SchemaStatement> triggers = [] {
        const QString dashboards = QStringLiteral("dashboard_definitions");
        const QString widgets = QStringLiteral("dashboard_widget_instances");
        const QString validateUpdate = QStringLiteral("dashboard_definitions_validate_update");
        return QList<SchemaStatement>{
            beforeInsertTrigger(
                QStringLiteral("dashboard_definitions_validate_insert"), dashboards,
                dashboardBindingChecks() + u' ' +
                    abortCheck(QStringLiteral(
                                   "NEW.binding_kind = 'selectedProperties' AND (SELECT count(*) "
                                   "FROM json_each(NEW.selected_property_ids_json)) <> (SELECT "
                                   "count(DISTINCT value) FROM "
                                   "json_each(NEW.selected_property_ids_json))"),
                               QStringLiteral("dashboard_selection_duplicate"))),
            {validateUpdate, dashboards,
             QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF portfolio_id, binding_kind, "
                            "scope_target_id, selected_property_ids_json, configuration_version "
                            "ON %2 BEGIN %3 END")
                 .arg(validateUpdate, dashboards,
                      abortCheck(QStringLiteral("NEW.portfolio_id <> OLD.portfolio_id"),
                                 QStringLiteral("dashboard_portfolio_immutable")) +
                          u' ' +
                          abortCheck(QStringLiteral("NEW.configuration_version <> "
                                                    "OLD.configuration_version + 1"),
                                     QStringLiteral("dashboard_version_invalid")) +
                          u' ' + dashboardBindingChecks())},
            conditionalAbortTrigger(QStringLiteral("dashboard_widgets_validate_insert"),
                                    QStringLiteral("BEFORE INSERT"), widgets,
                                    QStringLiteral("NOT EXISTS (SELECT 1 FROM "
                                                   "dashboard_definitions d WHERE d.id = "
                                                   "NEW.dashboard_id)"),
                                    QStringLiteral("dashboard_widget_parent_missing")),
            alwaysAbortTrigger(QStringLiteral("dashboard_widgets_reject_move"),
                               QStringLiteral("UPDATE OF dashboard_id, stable_widget_id"), widgets,
                               QStringLiteral("dashboard_widget_identity_immutable")),
            alwaysAbortTrigger(QStringLiteral("html_export_manifests_reject_update"),
                               QStringLiteral("UPDATE"), QStringLiteral("html_export_manifests"),
                               QStringLiteral("html_export_history_append_only")),
            alwaysAbortTrigger(QStringLiteral("html_export_manifests_reject_delete"),
                               QStringLiteral("DELETE"), QStringLiteral("html_export_manifests"),
                               QStringLiteral("html_export_history_append_only")),
            alwaysAbortTrigger(QStringLiteral("backup_history_reject_update"),
                               QStringLiteral("UPDATE"), QStringLiteral("backup_history"),
                               QStringLiteral("backup_history_append_only")),
            alwaysAbortTrigger(QStringLiteral("backup_history_reject_delete"),
                               QStringLiteral("DELETE"), QStringLiteral("backup_history"),
                               QStringLiteral("backup_history_append_only")),
        };
    }();
    return triggers;
}

SchemaStatement dashboardScopeDefaultsTable() {
    return {QStringLiteral("dashboard_scope_defaults"), QStringLiteral("dashboard_scope_defaults"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS dashboard_scope_defaults (portfolio_id TEXT NOT NULL "
                "REFERENCES portfolios(id) ON DELETE RESTRICT, scope_kind TEXT NOT NULL, "
                "dashboard_id TEXT NOT NULL REFERENCES dashboard_definitions(id) ON DELETE "
                "RESTRICT, version INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
                "NULL, PRIMARY KEY (portfolio_id, scope_kind), CHECK (scope_kind IN ('portfolio', "
                "'property_group', 'property')), CHECK (version >= 1), ") +
                instantCheck("created_at") + QStringLiteral(", ") + instantCheck("updated_at") +
                u')'};
}

SchemaStatement dashboardScopeDefaultsIndex() {
    return index("dashboard_scope_defaults_dashboard", "dashboard_scope_defaults",
                 "CREATE INDEX IF NOT EXISTS dashboard_scope_defaults_dashboard ON "
                 "dashboard_scope_defaults (dashboard_id)");
}

const QList<SchemaStatement>& dashboardScopeDefaultsTriggers() {
    static const QList<SchemaStatement> triggers{
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("dashboard_scope_defaults_validate_insert"),
            QStringLiteral("BEFORE INSERT"), QStringLiteral("dashboard_scope_defaults"),
            dashboardScopeDefaultMissing(), QStringLiteral("dashboard_scope_default_invalid"))),
        ifNotExists(conditionalAbortTrigger(
            QStringLiteral("dashboard_scope_defaults_validate_update"),
            QStringLiteral("BEFORE UPDATE"), QStringLiteral("dashboard_scope_defaults"),
            QStringLiteral("NEW.portfolio_id <> OLD.portfolio_id OR NEW.scope_kind <> "
                           "OLD.scope_kind OR ") +
                dashboardScopeDefaultMissing(),
            QStringLiteral("dashboard_scope_default_invalid"))),
    };
    return triggers;
}

const QList<SchemaStatement>& yearArchiveStatements() {
    static const QList<SchemaStatement> statements{
        {QStringLiteral("year_archive_receipts"), QStringLiteral("year_archive_receipts"),
         QStringLiteral("CREATE TABLE year_archive_receipts (\n"
                        "      id TEXT NOT NULL PRIMARY KEY,\n"
                        "      portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE "
                        "RESTRICT,\n"
                        "      archive_year INTEGER NOT NULL CHECK(archive_year BETWEEN 1900 AND "
                        "9998),\n"
                        "      completed_at TEXT NOT NULL,\n"
                        "      package_hash TEXT NOT NULL CHECK(length(package_hash) = 64),\n"
                        "      record_count INTEGER NOT NULL CHECK(record_count > 0),\n"
                        "      document_count INTEGER NOT NULL CHECK(document_count >= 0),\n"
                        "      destination_label TEXT NOT NULL CHECK(length(destination_label) "
                        "BETWEEN 1 AND 160)\n"
                        "    )")},
        {QStringLiteral("year_archive_cleanup"), QStringLiteral("year_archive_cleanup"),
         QStringLiteral("CREATE TABLE year_archive_cleanup (\n"
                        "      operation_id TEXT NOT NULL REFERENCES year_archive_receipts(id) ON "
                        "DELETE RESTRICT,\n"
                        "      relative_token TEXT NOT NULL,\n"
                        "      content_hash TEXT NOT NULL CHECK(length(content_hash) = 64),\n"
                        "      byte_count INTEGER NOT NULL CHECK(byte_count >= 0),\n"
                        "      attachment_id TEXT NOT NULL,\n"
                        "      revision_id TEXT NOT NULL,\n"
                        "      representation TEXT NOT NULL CHECK(representation IN ('source', "
                        "'normalized', 'legacy')),\n"
                        "      extension TEXT NOT NULL,\n"
                        "      PRIMARY KEY(operation_id, relative_token)\n"
                        "    )")},
        {QStringLiteral("year_archive_receipts_no_update"), QStringLiteral("year_archive_receipts"),
         QStringLiteral("CREATE TRIGGER year_archive_receipts_no_update BEFORE UPDATE ON "
                        "year_archive_receipts BEGIN\n"
                        "      SELECT RAISE(ABORT, 'archive receipt is immutable');\n"
                        "    END")},
        {QStringLiteral("year_archive_receipts_no_delete"), QStringLiteral("year_archive_receipts"),
         QStringLiteral("CREATE TRIGGER year_archive_receipts_no_delete BEFORE DELETE ON "
                        "year_archive_receipts BEGIN\n"
                        "      SELECT RAISE(ABORT, 'archive coverage history must be retained');\n"
                        "    END")},
    };
    return statements;
}

std::expected<void, PersistenceError> createConfigurationHistoryIndexes(
    sqlite::Connection& connection, const QList<SchemaStatement>& taxIndexes) {
    QList<SchemaStatement> ordered = configurationHistoryIndexes().mid(0, 6);
    ordered << taxIndexes << configurationHistoryIndexes().mid(6);
    return run(connection, ordered);
}

std::expected<void, PersistenceError> createConfigurationHistoryTriggers(
    sqlite::Connection& connection) {
    return run(connection, configurationHistoryTriggers());
}

std::expected<void, PersistenceError> applyDateTagLifecycleMigration(
    sqlite::Connection& connection) {
    return run(connection, QStringList{QStringLiteral("DROP TRIGGER IF EXISTS "
                                                      "date_tags_immutable_history"),
                                       dateTagsImmutableHistoryTrigger().sql});
}

std::expected<void, PersistenceError> applyLocalTargetDimensionMigration(
    sqlite::Connection& connection) {
    const QString table = QStringLiteral("local_metric_targets");
    auto hasKind = hasColumn(connection, table, QStringLiteral("dimension_kind"));
    if (!hasKind) {
        return std::unexpected(hasKind.error());
    }
    auto hasKey = hasColumn(connection, table, QStringLiteral("dimension_key"));
    if (!hasKey) {
        return std::unexpected(hasKey.error());
    }
    QStringList statements;
    if (!*hasKind) {
        statements << QStringLiteral(
            "ALTER TABLE local_metric_targets ADD COLUMN dimension_kind TEXT NOT NULL DEFAULT "
            "'overall'");
    }
    if (!*hasKey) {
        statements << QStringLiteral(
            "ALTER TABLE local_metric_targets ADD COLUMN dimension_key TEXT");
    }
    statements << QStringLiteral("DROP INDEX IF EXISTS local_metric_targets_scope_effective")
               << localMetricTargetsScopeEffectiveIndex().sql
               << QStringLiteral("DROP TRIGGER IF EXISTS local_metric_targets_validate_insert")
               << localMetricTargetsValidateInsertTrigger().sql
               << QStringLiteral("DROP TRIGGER IF EXISTS local_metric_targets_immutable_history")
               << localMetricTargetsImmutableHistoryTrigger().sql;
    return run(connection, statements);
}

std::expected<void, PersistenceError> applyDashboardScopeDefaultMigration(
    sqlite::Connection& connection) {
    QList<SchemaStatement> statements{dashboardScopeDefaultsTable(), dashboardScopeDefaultsIndex()};
    statements << dashboardScopeDefaultsTriggers();
    if (auto created = run(connection, statements); !created) {
        return created;
    }
    // Defaults of selected-property scopes and of archived or foreign dashboards are dropped.
    return run(
        connection,
        QStringLiteral(
            "INSERT OR IGNORE INTO dashboard_scope_defaults (portfolio_id, scope_kind, "
            "dashboard_id, version, created_at, updated_at) SELECT a.portfolio_id, CASE "
            "a.scope_kind WHEN 'portfolio' THEN 'portfolio' WHEN 'propertyGroup' THEN "
            "'property_group' ELSE 'property' END, a.default_dashboard_id, 1, "
            "a.updated_at, a.updated_at FROM active_scope_preferences a JOIN "
            "dashboard_definitions d ON d.id = a.default_dashboard_id AND d.portfolio_id = "
            "a.portfolio_id AND d.lifecycle_state = 'active' WHERE a.default_dashboard_id IS "
            "NOT NULL AND a.scope_kind IN ('portfolio', 'propertyGroup', 'property')"));
}

std::expected<void, PersistenceError> applyPortfolioSettingsMigration(
    sqlite::Connection& connection) {
    const QString settings = QStringLiteral("portfolio_settings");
    const auto allPresent =
        [&](std::initializer_list<const char*> columns) -> std::expected<bool, PersistenceError> {
        for (const char* column : columns) {
            auto present = hasColumn(connection, settings, QString::fromLatin1(column));
            if (!present) {
                return std::unexpected(present.error());
            }
            if (!*present) {
                return false;
            }
        }
        return true;
    };
    auto canonical = allPresent({"region_code", "default_time_zone_id",
                                 "default_date_range_preset_id", "theme_preference_id",
                                 "backup_reminder_enabled", "default_saved_comparison_id"});
    if (!canonical) {
        return std::unexpected(canonical.error());
    }
    if (*canonical) {
        return {};
    }
    auto base = allPresent({"portfolio_id", "currency_code", "locale_tag", "first_day_of_week",
                            "created_at", "updated_at"});
    if (!base) {
        return std::unexpected(base.error());
    }
    if (!*base) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("portfolio_settings_migration_source"))));
    }
    // The canonical settings table without the preferences column, which a later step adds.
    const TableDescriptor& current = core_workspace_tables::portfolioSettingsRows();
    QList<ColumnDescriptor> columns = current.columns();
    columns.removeIf([](const ColumnDescriptor& column) {
        return column.name == QStringLiteral("workspace_preferences_json");
    });
    const TableDescriptor rebuilt(settings, columns, current.primaryKey(),
                                  current.tableConstraints());
    // The region and default time zone follow the locale's region subtag.
    const QString locale = QStringLiteral("lower(replace(locale_tag, '_', '-'))");
    const QString region = QStringLiteral(
                               "CASE WHEN %1 LIKE '%-ca' THEN 'CA' WHEN %1 LIKE '%-gb' THEN 'GB' "
                               "WHEN %1 LIKE '%-au' THEN 'AU' ELSE 'US' END")
                               .arg(locale);
    const QString timeZone =
        QStringLiteral(
            "CASE WHEN %1 LIKE '%-ca' THEN 'America/Toronto' WHEN %1 LIKE '%-gb' THEN "
            "'Europe/London' WHEN %1 LIKE '%-au' THEN 'Australia/Sydney' ELSE 'America/Chicago' "
            "END")
            .arg(locale);
    return run(
        connection,
        QStringList{
            rebuilt.createStatementAs(QStringLiteral("portfolio_settings_v16")),
            QStringLiteral("INSERT INTO portfolio_settings_v16 (portfolio_id, region_code, "
                           "currency_code, locale_tag, default_time_zone_id, first_day_of_week, "
                           "default_date_range_preset_id, theme_preference_id, "
                           "backup_reminder_enabled, default_saved_comparison_id, created_at, "
                           "updated_at) SELECT portfolio_id, %1, currency_code, locale_tag, %2, "
                           "first_day_of_week, 'year_to_date', 'system', 1, NULL, created_at, "
                           "updated_at FROM portfolio_settings")
                .arg(region, timeZone),
            QStringLiteral("DROP TABLE portfolio_settings"),
            QStringLiteral("ALTER TABLE portfolio_settings_v16 RENAME TO portfolio_settings"),
        });
}

std::expected<void, PersistenceError> applyWorkspacePreferencesMigration(
    sqlite::Connection& connection) {
    auto present = hasColumn(connection, QStringLiteral("portfolio_settings"),
                             QStringLiteral("workspace_preferences_json"));
    if (!present) {
        return std::unexpected(present.error());
    }
    if (*present) {
        return {};
    }
    return run(connection, QStringLiteral("ALTER TABLE portfolio_settings ADD COLUMN "
                                          "workspace_preferences_json TEXT NULL"));
}

std::expected<void, PersistenceError> applyYearArchiveMigration(sqlite::Connection& connection) {
    return run(connection, yearArchiveStatements());
}

}  // namespace corvel::data::configuration_analysis_tables
