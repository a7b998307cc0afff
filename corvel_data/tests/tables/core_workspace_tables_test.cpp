#include "corvel_data/tables/core_workspace_tables.h"

#include "corvel_data/tables/schema_text.h"

#include "corvel_data/tests/core_schema_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

namespace tables = core_workspace_tables;

class CoreWorkspaceTables : public testing::CoreSchemaTest {
protected:
    std::expected<void, sqlite::SqliteError> insertSettings(const char* portfolio,
                                                            const char* locale,
                                                            const char* timeZone) {
        return db.run(
            "INSERT INTO portfolio_settings (portfolio_id, region_code, currency_code, locale_tag, "
            "default_time_zone_id, first_day_of_week, default_date_range_preset_id, "
            "theme_preference_id, backup_reminder_enabled, created_at, updated_at) VALUES (?, "
            "'US', 'USD', ?, ?, 7, 'year_to_date', 'system', 1, ?4, ?4)",
            portfolio, locale, timeZone, createdAt);
    }

    std::expected<void, sqlite::SqliteError> insertPortfolio(const char* id, int active) {
        return db.run(
            "INSERT INTO portfolios (id, display_name, is_active, created_at, "
            "updated_at) VALUES (?, 'Other', ?, ?3, ?3)",
            id, active, createdAt);
    }

    std::expected<void, sqlite::SqliteError> insertAudit(const char* id, const QString& metadata) {
        return db.run(
            "INSERT INTO audit_events VALUES (?, ?, ?, 'user', 'settingsUpdated', "
            "'portfolio', ?2, ?2, ?)",
            id, portfolioId, createdAt, metadata);
    }
};

TEST_F(CoreWorkspaceTables, CreateStatementRendersColumnsKeyAndChecksInOrder) {
    EXPECT_EQ(tables::portfolioRows().createStatement(),
              QStringLiteral(
                  "CREATE TABLE IF NOT EXISTS \"portfolios\" (\"id\" TEXT NOT NULL, "
                  "\"display_name\" TEXT NOT NULL, \"is_active\" INTEGER NOT NULL CHECK "
                  "(\"is_active\" IN (0, 1)), \"created_at\" TEXT NOT NULL, \"updated_at\" TEXT "
                  "NOT NULL, \"archived_at\" TEXT NULL, PRIMARY KEY (\"id\"), CHECK (length(id) "
                  "= 36 AND id = lower(id) AND substr(id, 9, 1) = '-' AND substr(id, 14, 1) = "
                  "'-' AND substr(id, 15, 1) = '7' AND substr(id, 19, 1) = '-' AND substr(id, 24, "
                  "1) = '-' AND substr(id, 20, 1) IN ('8', '9', 'a', 'b')), CHECK "
                  "(length(display_name) BETWEEN 1 AND 120), CHECK (") +
                  schema_text::instantRule(QStringLiteral("created_at")) +
                  QStringLiteral("), CHECK (") +
                  schema_text::instantRule(QStringLiteral("updated_at")) +
                  QStringLiteral("), CHECK (archived_at IS NULL OR (") +
                  schema_text::instantRule(QStringLiteral("archived_at")) + QStringLiteral(")))"));
    EXPECT_EQ(tables::portfolioSettingsRows().columnNames().size(), 13);
    EXPECT_EQ(tables::portfolioSettingsRows().column(QStringLiteral("portfolio_id"))->constraint,
              QStringLiteral("REFERENCES portfolios (id) ON DELETE RESTRICT"));
    EXPECT_EQ(tables::auditEventRows().columnNames().size(), 9);
    EXPECT_EQ(tables::schemaMetadataRows().primaryKey(), QStringList{"singleton_id"});
}

TEST_F(CoreWorkspaceTables, OnlyOnePortfolioCanBeActive) {
    auto second = insertPortfolio("01890a5d-ac96-774b-bcce-b302099a8059", 1);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().extendedCode(), 2067);
    ok(insertPortfolio("01890a5d-ac96-774b-bcce-b302099a8059", 0));
    EXPECT_FALSE(insertPortfolio("01890a5d-ac96-774b-bcce-b302099a805a", 2).has_value());
    EXPECT_FALSE(insertPortfolio("01890a5d-ac96-674b-bcce-b302099a805a", 0).has_value());
}

TEST_F(CoreWorkspaceTables, SettingsChecksOnLocaleAndTimeZone) {
    struct Case {
        const char* locale;
        const char* timeZone;
        bool accepted;
    };
    const Case cases[] = {
        {"en-US", "America/Chicago", true}, {"en-US", "UTC", false},
        {"en-US", "/Chicago", false},       {"en-US", "America/New York", false},
        {"e", "America/Chicago", false},    {"en-US", "America\\Chicago", false},
    };
    const char* ids[] = {
        "01890a5d-ac96-774b-bcce-b302099a8060", "01890a5d-ac96-774b-bcce-b302099a8061",
        "01890a5d-ac96-774b-bcce-b302099a8062", "01890a5d-ac96-774b-bcce-b302099a8063",
        "01890a5d-ac96-774b-bcce-b302099a8064", "01890a5d-ac96-774b-bcce-b302099a8065"};
    for (int i = 0; i < 6; ++i) {
        ok(insertPortfolio(ids[i], 0));
        const auto inserted = insertSettings(ids[i], cases[i].locale, cases[i].timeZone);
        EXPECT_EQ(inserted.has_value(), cases[i].accepted)
            << cases[i].locale << " " << cases[i].timeZone;
    }
    auto orphan =
        insertSettings("01890a5d-ac96-774b-bcce-b302099a8099", "en-US", "America/Chicago");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error().extendedCode(), 787);
}

TEST_F(CoreWorkspaceTables, AuditEventsAreAppendOnlyAndMetadataIsBounded) {
    ok(insertAudit("01890a5d-ac96-774b-bcce-b302099a8070",
                   QStringLiteral("{\"k\":\"%1\"}").arg(QString(2048 - 8, u'v'))));
    EXPECT_FALSE(insertAudit("01890a5d-ac96-774b-bcce-b302099a8071",
                             QStringLiteral("{\"k\":\"%1\"}").arg(QString(2049 - 8, u'v')))
                     .has_value());

    for (const char* sql :
         {"UPDATE audit_events SET entity_type = 'other'",
          "UPDATE audit_events SET entity_type = entity_type", "DELETE FROM audit_events"}) {
        auto refused = db.exec(sql);
        ASSERT_FALSE(refused.has_value()) << sql;
        EXPECT_EQ(refused.error().message(), QStringLiteral("audit_events_append_only"));
        EXPECT_EQ(refused.error().extendedCode(), 1811);
    }
    EXPECT_EQ(rows(db, "SELECT count(*), max(entity_type) FROM audit_events"),
              QStringList{"1|portfolio"});
}

class CoreTablesRebuild : public sqlite::testing::SqliteTest {};

TEST_F(CoreTablesRebuild, SchemaOneFileKeepsEveryRowAndItsSixSettingsColumns) {
    sqlite::Connection db = open();
    ok(db.exec(
        "CREATE TABLE schema_metadata (singleton_id INTEGER PRIMARY KEY, schema_version INTEGER "
        "NOT NULL, contract_version TEXT NOT NULL, migration_checksum TEXT NOT NULL, created_at "
        "TEXT NOT NULL, updated_at TEXT NOT NULL);"
        "CREATE TABLE migration_history (migration_id TEXT PRIMARY KEY, predecessor_id TEXT, "
        "checksum TEXT NOT NULL, applied_at TEXT NOT NULL, compatibility_note TEXT NOT NULL);"
        "CREATE TABLE portfolios (id TEXT PRIMARY KEY, display_name TEXT NOT NULL, is_active "
        "INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, archived_at TEXT);"
        "CREATE TABLE portfolio_settings (portfolio_id TEXT PRIMARY KEY REFERENCES "
        "portfolios(id), currency_code TEXT NOT NULL, locale_tag TEXT NOT NULL, "
        "first_day_of_week INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
        "CREATE TABLE audit_events (id TEXT PRIMARY KEY, portfolio_id TEXT NOT NULL REFERENCES "
        "portfolios(id), occurred_at TEXT NOT NULL, actor_kind TEXT NOT NULL, action_kind TEXT "
        "NOT NULL CHECK (action_kind IN ('portfolioCreated')), entity_type TEXT NOT NULL, "
        "entity_id TEXT NOT NULL, correlation_id TEXT NOT NULL, metadata_json TEXT NOT NULL);"
        "CREATE TRIGGER audit_events_reject_update BEFORE UPDATE ON audit_events BEGIN SELECT "
        "RAISE(ABORT, 'audit_events_append_only'); END;"
        "INSERT INTO schema_metadata VALUES (1, 1, '1.0.0', "
        "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', "
        "'2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');"
        "INSERT INTO migration_history VALUES ('0001-core-foundation', NULL, "
        "'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', "
        "'2024-01-01T00:00:00.000Z', 'Note.');"
        "INSERT INTO portfolios VALUES ('01890a5d-ac96-774b-bcce-b302099a8057', 'Mine', 1, "
        "'2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z', NULL);"
        "INSERT INTO portfolio_settings VALUES ('01890a5d-ac96-774b-bcce-b302099a8057', 'CAD', "
        "'en-CA', 1, '2024-01-01T00:00:00.000Z', '2024-01-03T00:00:00.123456Z');"
        "INSERT INTO audit_events VALUES ('01890a5d-ac96-774b-bcce-b302099a8058', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', '2024-01-01T00:00:00.000Z', 'application', "
        "'portfolioCreated', 'portfolio', '01890a5d-ac96-774b-bcce-b302099a8057', "
        "'01890a5d-ac96-774b-bcce-b302099a8059', '{\"source_kind\":\"bootstrap\"}');"));
    const QStringList before =
        rows(db, "SELECT * FROM schema_metadata") + rows(db, "SELECT * FROM migration_history") +
        rows(db, "SELECT * FROM portfolios") + rows(db, "SELECT * FROM portfolio_settings") +
        rows(db, "SELECT * FROM audit_events");

    ASSERT_TRUE(tables::upgradeAuditEventsActionConstraint(db).has_value());

    const QStringList after =
        rows(db, "SELECT * FROM schema_metadata") + rows(db, "SELECT * FROM migration_history") +
        rows(db, "SELECT * FROM portfolios") + rows(db, "SELECT * FROM portfolio_settings") +
        rows(db, "SELECT * FROM audit_events");
    EXPECT_EQ(after, before);
    EXPECT_EQ(
        rows(db, "SELECT group_concat(name, ',') FROM pragma_table_info('portfolio_settings')"),
        QStringList{"portfolio_id,currency_code,locale_tag,first_day_of_week,created_at,"
                    "updated_at"});
    // The old action check is gone, the new tables' checks and foreign keys hold.
    ok(
        db.exec("INSERT INTO audit_events VALUES ('01890a5d-ac96-774b-bcce-b302099a805a', "
                "'01890a5d-ac96-774b-bcce-b302099a8057', '2024-01-05T00:00:00.000Z', 'user', "
                "'settingsUpdated', 'portfolio', '01890a5d-ac96-774b-bcce-b302099a8057', "
                "'01890a5d-ac96-774b-bcce-b302099a8059', '{}')"));
    auto orphan = db.exec(
        "INSERT INTO audit_events VALUES ('01890a5d-ac96-774b-bcce-b302099a805b', "
        "'01890a5d-ac96-774b-bcce-b302099a8000', '2024-01-05T00:00:00.000Z', "
        "'user', 'settingsUpdated', 'portfolio', "
        "'01890a5d-ac96-774b-bcce-b302099a8057', "
        "'01890a5d-ac96-774b-bcce-b302099a8059', '{}')");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error().extendedCode(), 787);
    EXPECT_EQ(rows(db,
                   "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') AND "
                   "name NOT LIKE 'sqlite_%' ORDER BY name"),
              (QStringList{"audit_events_correlation", "audit_events_portfolio_time",
                           "portfolios_one_active"}));
    EXPECT_EQ(rows(db, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%_v2%'"),
              QStringList{"0"});
}

TEST_F(CoreTablesRebuild, CurrentSettingsKeepTwelveColumnsAndTheirPreferences) {
    sqlite::Connection db = open();
    testing::createCoreSchema(db);
    ok(db.exec(
        "INSERT INTO portfolios VALUES ('01890a5d-ac96-774b-bcce-b302099a8057', 'Mine', 1, "
        "'2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z', NULL);"
        "INSERT INTO portfolio_settings VALUES ('01890a5d-ac96-774b-bcce-b302099a8057', 'GB', "
        "'GBP', 'en-GB', 'Europe/London', 1, 'calendar_month', 'dark', 0, NULL, "
        "'2024-01-01T00:00:00.000Z', '2024-01-03T00:00:00.000Z', '{\"density\":\"compact\"}');"));
    const QStringList before = rows(db, "SELECT * FROM portfolio_settings");

    ASSERT_TRUE(tables::upgradeAuditEventsActionConstraint(db).has_value());

    EXPECT_EQ(rows(db, "SELECT * FROM portfolio_settings"), before);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM pragma_table_info('portfolio_settings')"),
              QStringList{"13"});
    ASSERT_TRUE(tables::createAppendOnlyTriggers(db).has_value());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
              QStringList{"2"});
}

}  // namespace
}  // namespace corvel::data
