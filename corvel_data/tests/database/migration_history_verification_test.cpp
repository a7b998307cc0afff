#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/database/migration_object_verification.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tests/database/workspace_schema_fixture.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

QString codeOf(const std::expected<void, PersistenceError>& result) {
    if (result) {
        return QStringLiteral("ok");
    }
    if (const auto* corrupt = std::get_if<CorruptPortfolioMetadata>(&result.error())) {
        return corrupt->code();
    }
    return QStringLiteral("other error");
}

class MigrationHistoryTest : public sqlite::testing::SqliteTest {
protected:
    void SetUp() override {
        db = open();
        ok(db.exec(core_workspace_tables::migrationHistoryRows().createStatement().toUtf8()));
        ASSERT_TRUE(recordFreshMigrationHistory(db, appliedAt).has_value());
    }

    const domain::Instant appliedAt = domain::Instant::fromMicrosecondsSinceEpoch(1740837909123456);
    sqlite::Connection db = sqlite::Connection::open(QStringLiteral(":memory:")).value();
};

TEST_F(MigrationHistoryTest, FreshHistoryHoldsTheRegistryWithOneInstant) {
    EXPECT_EQ(rows(db,
                   "SELECT count(*), count(DISTINCT applied_at), min(applied_at) FROM "
                   "migration_history"),
              QStringList{"61|1|2025-03-01T14:05:09.123456Z"});
    EXPECT_EQ(rows(db,
                   "SELECT predecessor_id IS NULL FROM migration_history WHERE migration_id "
                   "= '0001-core-foundation'"),
              QStringList{"1"});
    EXPECT_EQ(codeOf(verifyPortfolioMigrationHistory(db)), QStringLiteral("ok"));
    // Plain inserts: a second fresh history collides on the primary key.
    auto again = recordFreshMigrationHistory(db, appliedAt);
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(std::get<sqlite::SqliteError>(again.error()).isPrimaryKeyViolation());
}

TEST_F(MigrationHistoryTest, EveryStoredDifferenceIsNamedByItsEntry) {
    struct Case {
        const char* edit;
        const char* code;
    };
    const Case cases[] = {
        {"DELETE FROM migration_history WHERE migration_id LIKE '0061-%'",
         "migration_history_count"},
        {"INSERT INTO migration_history VALUES ('0062-unknown', "
         "'0061-attachment-metadata-constraints', "
         "'0000000000000000000000000000000000000000000000000000000000000000', "
         "'2025-01-01T00:00:00.000Z', 'x')",
         "migration_history_count"},
        {"UPDATE migration_history SET compatibility_note = compatibility_note || ' ' WHERE "
         "migration_id = '0040-income-fee-breakdown'",
         "migration_history_0040-income-fee-breakdown"},
        {"UPDATE migration_history SET checksum = "
         "'0000000000000000000000000000000000000000000000000000000000000000' WHERE migration_id "
         "= '0012-repository-contracts'",
         "migration_history_0012-repository-contracts"},
        {"UPDATE migration_history SET predecessor_id = '' WHERE migration_id = "
         "'0001-core-foundation'",
         "migration_history_0001-core-foundation"},
        {"UPDATE migration_history SET migration_id = '0033-tax-organization-checklist' WHERE "
         "migration_id = '0033-tax-organization-checklists'",
         "migration_history_0033-tax-organization-checklists"},
        {"UPDATE migration_history SET applied_at = '1999-01-01T00:00:00.000Z' WHERE "
         "migration_id = '0007-stage-b-rental-use'",
         "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        auto savepoint = db.savepoint();
        ASSERT_TRUE(savepoint.has_value());
        ok(db.exec(c.edit));
        EXPECT_EQ(codeOf(verifyPortfolioMigrationHistory(db)), QString::fromLatin1(c.code));
        ok(savepoint->rollback());
    }
}

class MigrationObjectsTest : public sqlite::testing::SqliteTest {
protected:
    void SetUp() override { reset(); }

    void reset() {
        // Each case starts from a schema of its own; durability does not matter here.
        sqlite::OpenOptions options;
        options.synchronous = sqlite::Synchronous::Off;
        db = open(QStringLiteral("objects-%1.sqlite3").arg(++files_), options);
        testing::createVerifiableSchema(db);
    }

    QString verify() {
        return codeOf(verifyPortfolioMigrationObjects(
            db, QString::fromLatin1(testing::confirmationTriggerSql)));
    }

    sqlite::Connection db = sqlite::Connection::open(QStringLiteral(":memory:")).value();

private:
    int files_ = 0;
};

TEST_F(MigrationObjectsTest, EachMissingOrStaleObjectFailsWithItsCode) {
    struct Case {
        const char* edit;
        const char* code;
    };
    const Case cases[] = {
        {"CREATE TABLE unrelated_table (id)", "ok"},
        {"DROP TABLE year_archive_cleanup", "MIG-VERIFY-0059_table"},
        {"DROP TABLE document_pages", "MIG-VERIFY-0009_table"},
        {"CREATE TRIGGER property_groups_reject_delete BEFORE DELETE ON property_groups BEGIN "
         "SELECT 1; END",
         "MIG-VERIFY-0013_delete_guards"},
        {"DROP TRIGGER properties_reject_delete", "MIG-VERIFY-0013_delete_guards"},
        {"INSERT INTO property_groups (id) VALUES ('g1')", "MIG-VERIFY-0013_group_extension"},
        {"DROP TRIGGER date_tags_immutable_history; CREATE TRIGGER date_tags_immutable_history "
         "BEFORE DELETE ON date_tags BEGIN SELECT 1; END",
         "MIG-VERIFY-0014_trigger_content"},
        {"ALTER TABLE local_metric_targets DROP COLUMN dimension_key", "MIG-VERIFY-0015_columns"},
        {"DROP TRIGGER stays_immutable_identity; CREATE TRIGGER stays_immutable_identity BEFORE "
         "UPDATE ON stays BEGIN SELECT CASE WHEN NEW.property_id <> OLD.property_id THEN 1 END; "
         "END",
         "MIG-VERIFY-0019_controlled_edit_triggers"},
        {"INSERT INTO recurring_expense_occurrences (id, portfolio_id, "
         "membership_property_ids_json) VALUES ('o1', 'p1', '[]')",
         "MIG-VERIFY-0026_cardinality"},
        {"INSERT INTO counterparty_directory_entries (id, applicability_kind) VALUES ('c1', "
         "'selected_properties')",
         "MIG-VERIFY-0032_scope_cardinality"},
        {"INSERT INTO tax_organization_notes (id) VALUES ('n1')", "MIG-VERIFY-0033_history"},
        {"DROP TRIGGER recurring_occurrences_validate_confirmation; CREATE TRIGGER "
         "recurring_occurrences_validate_confirmation BEFORE UPDATE ON "
         "recurring_expense_occurrences BEGIN SELECT 2; END",
         "MIG-VERIFY-0034_confirmation"},
        {"PRAGMA foreign_keys = OFF; INSERT INTO portfolio_settings (portfolio_id, region_code, "
         "currency_code, locale_tag, default_time_zone_id, first_day_of_week, "
         "default_date_range_preset_id, theme_preference_id, backup_reminder_enabled, "
         "created_at, updated_at) VALUES ('01890a5d-ac96-774b-bcce-b302099a8057', 'US', 'USD', "
         "'en-US', 'America/Chicago', 7, 'year_to_date', 'system', 1, "
         "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')",
         "migration_foreign_key_check"},
    };
    EXPECT_EQ(verify(), QStringLiteral("ok"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        reset();
        ok(db.exec(c.edit));
        EXPECT_EQ(verify(), QString::fromLatin1(c.code));
    }
}

}  // namespace
}  // namespace corvel::data
