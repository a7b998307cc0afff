#pragma once

#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include <string>
#include <variant>

namespace corvel::data::testing {

// Creates the five core tables with their indexes and triggers.
inline void createCoreSchema(sqlite::Connection& connection) {
    namespace tables = core_workspace_tables;
    for (const TableDescriptor* table :
         {&tables::schemaMetadataRows(), &tables::migrationHistoryRows(), &tables::portfolioRows(),
          &tables::portfolioSettingsRows(), &tables::auditEventRows()}) {
        auto created = connection.exec(table->createStatement().toUtf8());
        ASSERT_TRUE(created.has_value()) << created.error().toString().toStdString();
    }
    for (const char* sql :
         {tables::portfoliosOneActiveIndex, tables::auditEventsCorrelationIndex,
          tables::auditEventsPortfolioTimeIndex, tables::auditRepositoryHistoryIndex}) {
        auto created = connection.exec(sql);
        ASSERT_TRUE(created.has_value()) << created.error().toString().toStdString();
    }
    ASSERT_TRUE(tables::createAppendOnlyTriggers(connection).has_value());
}

// A workspace file holding the five core tables with their indexes and triggers, one active
// portfolio and its settings row.
class CoreSchemaTest : public sqlite::testing::SqliteTest {
protected:
    static constexpr char portfolioId[] = "01890a5d-ac96-774b-bcce-b302099a8057";
    static constexpr char createdAt[] = "2025-03-01T14:05:09.000Z";

    void SetUp() override {
        db = open();
        createCoreSchema(db);
        if (HasFatalFailure()) {
            return;
        }
        ok(
            db.run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                   "VALUES (?, 'My Portfolio', 1, ?, ?)",
                   portfolioId, createdAt, createdAt));
        ok(
            db.run("INSERT INTO portfolio_settings (portfolio_id, region_code, currency_code, "
                   "locale_tag, default_time_zone_id, first_day_of_week, "
                   "default_date_range_preset_id, theme_preference_id, backup_reminder_enabled, "
                   "default_saved_comparison_id, created_at, updated_at) VALUES (?, 'US', 'USD', "
                   "'en-US', 'America/Chicago', 7, 'year_to_date', 'system', 1, NULL, ?, ?)",
                   portfolioId, createdAt, createdAt));
    }

    sqlite::Connection db = sqlite::Connection::open(QStringLiteral(":memory:")).value();
};

inline std::string describe(const PersistenceError& error) {
    if (const auto* sqlite = std::get_if<sqlite::SqliteError>(&error)) {
        return sqlite->toString().toStdString();
    }
    if (const auto* corrupt = std::get_if<CorruptPortfolioMetadata>(&error)) {
        return "corrupt: " + corrupt->code().toStdString();
    }
    if (const auto* internal = std::get_if<InternalPersistenceError>(&error)) {
        return "internal: " + internal->detail().toStdString();
    }
    return "other persistence error";
}

}  // namespace corvel::data::testing
