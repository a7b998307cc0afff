#include "corvel_data/tables/core_workspace_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

namespace corvel::data::core_workspace_tables {

namespace {

using namespace schema_text;

const QString portfolioIdLengthCheck = lengthCheck("portfolio_id", 36);
const QString localeCheck = lengthCheck("locale_tag", 2, 35);
const QString firstDayCheck = QStringLiteral("CHECK (first_day_of_week BETWEEN 1 AND 7)");

// The settings table with the references pointing at `portfolioTable`; the rebuild creates
// its copy against portfolios_v2 and without the preferences column, which it adds later.
TableDescriptor settingsTable(const QString& portfolioTable, bool withPreferences) {
    QList<ColumnDescriptor> columns{
        notNull("portfolio_id", "TEXT", references(portfolioTable)),
        notNull("region_code", "TEXT"),
        notNull("currency_code", "TEXT"),
        notNull("locale_tag", "TEXT"),
        notNull("default_time_zone_id", "TEXT"),
        notNull("first_day_of_week", "INTEGER"),
        notNull("default_date_range_preset_id", "TEXT"),
        notNull("theme_preference_id", "TEXT"),
        boolean("backup_reminder_enabled"),
        nullable("default_saved_comparison_id", "TEXT"),
        notNull("created_at", "TEXT"),
        notNull("updated_at", "TEXT"),
    };
    if (withPreferences) {
        columns << nullable("workspace_preferences_json", "TEXT");
    }
    return TableDescriptor(
        QStringLiteral("portfolio_settings"), columns, {QStringLiteral("portfolio_id")},
        {
            portfolioIdLengthCheck,
            QStringLiteral("CHECK (length(region_code) = 2 AND region_code = upper(region_code))"),
            currencyCheck("currency_code"),
            localeCheck,
            QStringLiteral("CHECK (length(default_time_zone_id) BETWEEN 3 AND 64 AND "
                           "instr(default_time_zone_id, '/') > 1 AND "
                           "instr(default_time_zone_id, '\\') = 0 AND "
                           "instr(default_time_zone_id, ' ') = 0)"),
            firstDayCheck,
            QStringLiteral("CHECK (default_date_range_preset_id IN ('calendar_year', "
                           "'calendar_month', 'year_to_date', 'month_to_date'))"),
            QStringLiteral("CHECK (theme_preference_id IN ('system', 'light', 'dark'))"),
            QStringLiteral(
                "CHECK (default_saved_comparison_id IS NULL OR "
                "(length(default_saved_comparison_id) = 36 AND default_saved_comparison_id = "
                "lower(default_saved_comparison_id) AND substr(default_saved_comparison_id, 15, "
                "1) = '7' AND substr(default_saved_comparison_id, 20, 1) IN ('8', '9', 'a', "
                "'b')))"),
            instantCheck("created_at"),
            instantCheck("updated_at"),
        });
}

TableDescriptor schemaOneSettingsTable(const QString& portfolioTable) {
    return TableDescriptor(QStringLiteral("portfolio_settings"),
                           {
                               notNull("portfolio_id", "TEXT", references(portfolioTable)),
                               notNull("currency_code", "TEXT"),
                               notNull("locale_tag", "TEXT"),
                               notNull("first_day_of_week", "INTEGER"),
                               notNull("created_at", "TEXT"),
                               notNull("updated_at", "TEXT"),
                           },
                           {QStringLiteral("portfolio_id")},
                           {portfolioIdLengthCheck, currencyCheck("currency_code"), localeCheck,
                            firstDayCheck, instantCheck("created_at"), instantCheck("updated_at")});
}

TableDescriptor auditTable(const QString& portfolioTable) {
    return TableDescriptor(
        QStringLiteral("audit_events"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references(portfolioTable)),
            notNull("occurred_at", "TEXT"),
            notNull("actor_kind", "TEXT"),
            notNull("action_kind", "TEXT"),
            notNull("entity_type", "TEXT"),
            notNull("entity_id", "TEXT"),
            notNull("correlation_id", "TEXT"),
            notNull("metadata_json", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLengthCheck,
            instantCheck("occurred_at"),
            QStringLiteral("CHECK (actor_kind IN ('application', 'user', 'system'))"),
            lengthCheck("action_kind", 1, 40),
            lengthCheck("entity_type", 1, 40),
            lengthCheck("entity_id", 36),
            lengthCheck("correlation_id", 36),
            QStringLiteral("CHECK (length(metadata_json) <= 2048)"),
        });
}

std::expected<void, PersistenceError> runSql(sqlite::Connection& connection, const QString& sql) {
    auto done = connection.exec(sql.toUtf8());
    if (!done) {
        return std::unexpected(PersistenceError(std::move(done.error())));
    }
    return {};
}

std::expected<bool, sqlite::SqliteError> hasSettingsColumn(sqlite::Connection& connection,
                                                           const char* sql) {
    auto found = connection.scalar<std::int64_t>(sql);
    if (!found) {
        return std::unexpected(found.error());
    }
    return found->has_value();
}

}  // namespace

const TableDescriptor& schemaMetadataRows() {
    static const TableDescriptor table(
        QStringLiteral("schema_metadata"),
        {
            notNull("singleton_id", "INTEGER"),
            notNull("schema_version", "INTEGER"),
            notNull("contract_version", "TEXT"),
            notNull("migration_checksum", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
        },
        {QStringLiteral("singleton_id")},
        {
            QStringLiteral("CHECK (singleton_id = 1)"),
            QStringLiteral("CHECK (schema_version >= 1)"),
            QStringLiteral("CHECK (length(migration_checksum) = 64 AND migration_checksum = "
                           "lower(migration_checksum))"),
            instantCheck("created_at"),
            instantCheck("updated_at"),
        });
    return table;
}

const TableDescriptor& migrationHistoryRows() {
    static const TableDescriptor table(
        QStringLiteral("migration_history"),
        {
            notNull("migration_id", "TEXT"),
            nullable("predecessor_id", "TEXT"),
            notNull("checksum", "TEXT"),
            notNull("applied_at", "TEXT"),
            notNull("compatibility_note", "TEXT"),
        },
        {QStringLiteral("migration_id")},
        {
            QStringLiteral("CHECK (length(checksum) = 64 AND checksum = lower(checksum))"),
            instantCheck("applied_at"),
        });
    return table;
}

const TableDescriptor& portfolioRows() {
    static const TableDescriptor table(QStringLiteral("portfolios"),
                                       {
                                           notNull("id", "TEXT"),
                                           notNull("display_name", "TEXT"),
                                           boolean("is_active"),
                                           notNull("created_at", "TEXT"),
                                           notNull("updated_at", "TEXT"),
                                           nullable("archived_at", "TEXT"),
                                       },
                                       {QStringLiteral("id")},
                                       {
                                           domainIdCheck("id"),
                                           lengthCheck("display_name", 1, 120),
                                           instantCheck("created_at"),
                                           instantCheck("updated_at"),
                                           nullableInstantCheck("archived_at"),
                                       });
    return table;
}

const TableDescriptor& portfolioSettingsRows() {
    static const TableDescriptor table = settingsTable(QStringLiteral("portfolios"), true);
    return table;
}

const TableDescriptor& auditEventRows() {
    static const TableDescriptor table = auditTable(QStringLiteral("portfolios"));
    return table;
}

const TableDescriptor& schemaOnePortfolioSettingsRows() {
    static const TableDescriptor table = schemaOneSettingsTable(QStringLiteral("portfolios"));
    return table;
}

std::expected<void, PersistenceError> createAppendOnlyTriggers(sqlite::Connection& connection) {
    for (const char* sql : {auditEventsRejectUpdateTrigger, auditEventsRejectDeleteTrigger}) {
        if (auto done = runSql(connection, QString::fromLatin1(sql)); !done) {
            return done;
        }
    }
    return {};
}

std::expected<void, PersistenceError> upgradeAuditEventsActionConstraint(
    sqlite::Connection& connection) {
    auto hasRegion = hasSettingsColumn(
        connection,
        "SELECT 1 FROM pragma_table_info('portfolio_settings') WHERE name = 'region_code'");
    if (!hasRegion) {
        return std::unexpected(PersistenceError(hasRegion.error()));
    }
    auto hasPreferences =
        hasSettingsColumn(connection,
                          "SELECT 1 FROM pragma_table_info('portfolio_settings') WHERE name = "
                          "'workspace_preferences_json'");
    if (!hasPreferences) {
        return std::unexpected(PersistenceError(hasPreferences.error()));
    }

    const QString portfoliosV2 = QStringLiteral("portfolios_v2");
    const TableDescriptor settingsV2 =
        *hasRegion ? settingsTable(portfoliosV2, false) : schemaOneSettingsTable(portfoliosV2);
    const QString settingsColumns = settingsV2.columnNames().join(QStringLiteral(", "));
    const QString auditColumns = auditEventRows().columnNames().join(QStringLiteral(", "));
    const QString portfolioColumns = portfolioRows().columnNames().join(QStringLiteral(", "));

    QStringList statements{
        QStringLiteral("DROP TRIGGER IF EXISTS audit_events_reject_update"),
        QStringLiteral("DROP TRIGGER IF EXISTS audit_events_reject_delete"),
        schemaMetadataRows().createStatementAs(QStringLiteral("schema_metadata_v2")),
        QStringLiteral("INSERT INTO schema_metadata_v2 SELECT * FROM schema_metadata"),
        migrationHistoryRows().createStatementAs(QStringLiteral("migration_history_v2")),
        QStringLiteral("INSERT INTO migration_history_v2 SELECT * FROM migration_history"),
        portfolioRows().createStatementAs(portfoliosV2),
        QStringLiteral("INSERT INTO portfolios_v2 (%1) SELECT %1 FROM portfolios")
            .arg(portfolioColumns),
        settingsV2.createStatementAs(QStringLiteral("portfolio_settings_v2")),
        QStringLiteral("INSERT INTO portfolio_settings_v2 (%1) SELECT %1 FROM portfolio_settings")
            .arg(settingsColumns),
    };
    if (*hasPreferences) {
        statements << QStringLiteral(
                          "ALTER TABLE portfolio_settings_v2 ADD COLUMN workspace_preferences_json "
                          "TEXT NULL")
                   << QStringLiteral(
                          "UPDATE portfolio_settings_v2 SET workspace_preferences_json = (SELECT "
                          "old.workspace_preferences_json FROM portfolio_settings AS old WHERE "
                          "old.portfolio_id = portfolio_settings_v2.portfolio_id)");
    }
    statements << auditTable(portfoliosV2).createStatementAs(QStringLiteral("audit_events_v2"))
               << QStringLiteral("INSERT INTO audit_events_v2 (%1) SELECT %1 FROM audit_events")
                      .arg(auditColumns);
    for (const char* table : {"audit_events", "portfolio_settings", "portfolios", "schema_metadata",
                              "migration_history"}) {
        statements << QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table));
    }
    for (const char* table : {"schema_metadata", "migration_history", "portfolios",
                              "portfolio_settings", "audit_events"}) {
        statements
            << QStringLiteral("ALTER TABLE %1_v2 RENAME TO %1").arg(QString::fromLatin1(table));
    }
    statements << QString::fromLatin1(portfoliosOneActiveIndex)
               << QString::fromLatin1(auditEventsCorrelationIndex)
               << QString::fromLatin1(auditEventsPortfolioTimeIndex);

    for (const QString& sql : statements) {
        if (auto done = runSql(connection, sql); !done) {
            return done;
        }
    }
    return {};
}

}  // namespace corvel::data::core_workspace_tables
