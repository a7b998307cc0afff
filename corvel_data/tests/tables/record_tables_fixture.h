#pragma once

#include "corvel_data/tables/workspace_record_tables.h"
#include "corvel_data/tests/core_schema_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace corvel::data::testing {

// The property cover triggers read the attachment table of the document area, and two of the
// repository-contract indexes sit on the attachment and extraction job tables; these tests
// need only the columns those read, so they create that much of both tables.
inline constexpr char attachmentStandInTables[] =
    "CREATE TABLE attachment_metadata (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, "
    "updated_at TEXT NOT NULL); CREATE TABLE document_extraction_jobs (id TEXT NOT NULL PRIMARY "
    "KEY, portfolio_id TEXT NOT NULL, status TEXT NOT NULL, updated_at TEXT NOT NULL)";

// A workspace file with the core tables, one portfolio with its settings and every record
// table at the current schema. The file is built once per test run and copied for each test:
// creating the schema is what the tests examine, and building it anew each time would
// dominate their run time.
class RecordTablesTest : public CoreSchemaTest {
protected:
    void SetUp() override {
        static const QString templatePath = buildTemplate();
        ASSERT_FALSE(templatePath.isEmpty()) << "building the template workspace failed";
        ASSERT_TRUE(QFile::copy(templatePath, pathOf(QStringLiteral("test.sqlite3"))));
        db = open();
    }

    static std::string describe(const PersistenceError& error) { return testing::describe(error); }

private:
    static QString buildTemplate() {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("template.sqlite3"));
        bool built = false;
        build(path, built);
        return built ? path : QString();
    }

    static void build(const QString& path, bool& built) {
        auto opened = sqlite::Connection::open(path);
        ASSERT_TRUE(opened.has_value());
        sqlite::Connection& connection = *opened;
        ok(connection.exec("BEGIN"));
        createCoreSchema(connection);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ok(connection.run(
            "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) VALUES "
            "(?, 'My Portfolio', 1, ?2, ?2)",
            portfolioId, createdAt));
        ok(connection.run(
            "INSERT INTO portfolio_settings (portfolio_id, region_code, currency_code, "
            "locale_tag, default_time_zone_id, first_day_of_week, default_date_range_preset_id, "
            "theme_preference_id, backup_reminder_enabled, default_saved_comparison_id, "
            "created_at, updated_at) VALUES (?, 'US', 'USD', 'en-US', 'America/Chicago', 7, "
            "'year_to_date', 'system', 1, NULL, ?2, ?2)",
            portfolioId, createdAt));
        ok(connection.exec(attachmentStandInTables));
        auto created = workspace_record_tables::createRecordTables(connection);
        ASSERT_TRUE(created.has_value()) << testing::describe(created.error());
        ok(connection.exec("COMMIT"));
        built = true;
    }
};

}  // namespace corvel::data::testing
