#include "corvel_data/tables/counterparty_tax_tables.h"

#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace counterparty_tax = counterparty_tax_tables;

TEST_F(LinkedTablesTest, CounterpartyAndTaxTablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"counterparty_directory_entries",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, display_name TEXT NOT NULL, "
             "normalized_name TEXT NOT NULL, kind TEXT NOT NULL, applicability_kind TEXT NOT "
             "NULL, target_ref_id TEXT, version INTEGER NOT NULL, provenance TEXT NOT NULL, "
             "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, archived_at TEXT",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK (version >= 1)",
              "CHECK ((applicability_kind IN ('property', 'property_group') AND target_ref_id IS "
              "NOT NULL) OR (applicability_kind IN ('all_properties', 'selected_properties') AND "
              "target_ref_id IS NULL))"}},
            {"counterparty_directory_aliases",
             "id TEXT NOT NULL PK1, counterparty_id TEXT NOT NULL, display_alias TEXT NOT NULL, "
             "normalized_alias TEXT NOT NULL, normalization_version INTEGER NOT NULL, created_at "
             "TEXT NOT NULL",
             "counterparty_id>counterparty_directory_entries.id ON DELETE CASCADE",
             {"CHECK (normalization_version = 1)", "UNIQUE (counterparty_id, normalized_alias)"}},
            {"counterparty_eligible_categories",
             "counterparty_id TEXT NOT NULL PK1, category_id TEXT NOT NULL PK2",
             "category_id>expense_categories.id ON DELETE RESTRICT; "
             "counterparty_id>counterparty_directory_entries.id ON DELETE CASCADE",
             {}},
            {"counterparty_selected_properties",
             "counterparty_id TEXT NOT NULL PK1, property_id TEXT NOT NULL PK2",
             "counterparty_id>counterparty_directory_entries.id ON DELETE CASCADE; "
             "property_id>properties.id ON DELETE RESTRICT",
             {}},
            {"expense_category_counterparty_kinds",
             "category_id TEXT NOT NULL PK1, kind TEXT NOT NULL PK2",
             "category_id>expense_categories.id ON DELETE CASCADE",
             {"CHECK (kind IN ('vendor', 'supplier', 'utility_provider', 'mortgage_lender'))"}},
            {"counterparty_references",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, owner_kind TEXT NOT NULL, "
             "owner_id TEXT NOT NULL, counterparty_id TEXT, counterparty_kind TEXT NOT NULL, "
             "committed_display_name TEXT NOT NULL, original_candidate TEXT, corrected_candidate "
             "TEXT, decision TEXT NOT NULL, match_basis TEXT NOT NULL, normalization_version "
             "INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL",
             "counterparty_id>counterparty_directory_entries.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK ((decision = 'directory' AND counterparty_id IS NOT NULL) OR (decision = "
              "'manual' AND counterparty_id IS NULL))",
              "CHECK (normalization_version = 1)"}},
            {"tax_year_records",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, tax_year INTEGER NOT NULL, notes "
             "TEXT, readiness_state TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
             "NULL, archived_at TEXT",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK (tax_year BETWEEN 2000 AND 2200)",
              "CHECK (notes IS NULL OR length(notes) <= 2000)",
              "CHECK (readiness_state IN ('notStarted', 'inProgress', 'readyForReview', "
              "'reviewed'))"}},
            {"tax_checklist_items",
             "id TEXT NOT NULL PK1, tax_year_record_id TEXT NOT NULL, stable_item_id TEXT NOT "
             "NULL, display_label TEXT NOT NULL, expected_document_kind_id TEXT, state TEXT NOT "
             "NULL, linked_attachment_id TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT "
             "NULL, archived_at TEXT",
             "linked_attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "tax_year_record_id>tax_year_records.id ON DELETE CASCADE",
             {"CHECK (state IN ('expected', 'received', 'missing', 'notApplicable'))",
              "CHECK ((state = 'received' AND linked_attachment_id IS NOT NULL) OR state <> "
              "'received')"}},
            {"tax_allocation_reviews",
             "id TEXT NOT NULL PK1, tax_year_record_id TEXT NOT NULL, record_kind_id TEXT NOT "
             "NULL, record_id TEXT NOT NULL, state TEXT NOT NULL, notes TEXT, created_at TEXT NOT "
             "NULL, updated_at TEXT NOT NULL, archived_at TEXT",
             "tax_year_record_id>tax_year_records.id ON DELETE CASCADE",
             {"CHECK (length(record_kind_id) BETWEEN 1 AND 80)", "CHECK (length(record_id) = 36)",
              "CHECK (state IN ('pending', 'reviewed', 'needsCorrection'))"}},
            {"tax_organization_checklist_items",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, tax_year INTEGER NOT NULL, "
             "scope_kind TEXT NOT NULL, scope_ref_id TEXT, origin TEXT NOT NULL, template_id TEXT "
             "NOT NULL, rollover_source_item_id TEXT, legacy_stable_key TEXT, created_at TEXT NOT "
             "NULL, archived_at TEXT",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "rollover_source_item_id>tax_organization_checklist_items.id ON DELETE RESTRICT",
             {}},
            {"tax_organization_checklist_item_versions",
             "item_id TEXT NOT NULL PK1, revision INTEGER NOT NULL PK2, template_version TEXT NOT "
             "NULL, catalog_version TEXT NOT NULL, display_label TEXT NOT NULL, "
             "expected_start_date TEXT, expected_end_exclusive TEXT, due_date TEXT, state TEXT "
             "NOT NULL, linked_attachment_id TEXT, note TEXT NOT NULL, user_override INTEGER NOT "
             "NULL, completion_provenance TEXT NOT NULL, completed_at TEXT, modified_at TEXT NOT "
             "NULL, correlation_id TEXT NOT NULL",
             "item_id>tax_organization_checklist_items.id ON DELETE RESTRICT",
             {"CHECK (revision >= 1)", "CHECK (user_override IN (0, 1))",
              "CHECK (length(correlation_id) = 36 AND correlation_id = lower(correlation_id) AND "
              "substr(correlation_id, 15, 1) = '7')",
              "CHECK ((state = 'received' AND completed_at IS NOT NULL AND completion_provenance "
              "<> 'none') OR (state <> 'received' AND completed_at IS NULL AND "
              "completion_provenance = 'none'))"}},
            {"tax_organization_notes",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, tax_year INTEGER NOT NULL, "
             "scope_kind TEXT NOT NULL, scope_ref_id TEXT, created_at TEXT NOT NULL, archived_at "
             "TEXT",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK (length(id) = 36 AND id = lower(id) AND substr(id, 15, 1) = '7')"}},
            {"tax_organization_note_versions",
             "note_id TEXT NOT NULL PK1, revision INTEGER NOT NULL PK2, body TEXT NOT NULL, "
             "modified_at TEXT NOT NULL, correlation_id TEXT NOT NULL",
             "note_id>tax_organization_notes.id ON DELETE RESTRICT",
             {"CHECK (revision >= 1)"}},
        });
    expectIndexes(
        db,
        {
            "CREATE UNIQUE INDEX tax_year_records_unique ON tax_year_records (portfolio_id, "
            "tax_year)",
            "CREATE UNIQUE INDEX tax_checklist_items_unique ON tax_checklist_items "
            "(tax_year_record_id, stable_item_id)",
            "CREATE UNIQUE INDEX tax_allocation_reviews_unique ON tax_allocation_reviews "
            "(tax_year_record_id, record_kind_id, record_id)",
            "CREATE INDEX counterparty_directory_active_kind ON "
            "counterparty_directory_entries(portfolio_id, kind, archived_at, display_name)",
            "CREATE INDEX counterparty_eligible_category_lookup ON "
            "counterparty_eligible_categories(category_id, counterparty_id)",
            "CREATE INDEX counterparty_selected_property_lookup ON "
            "counterparty_selected_properties(property_id, counterparty_id)",
            "CREATE UNIQUE INDEX tax_organization_builtin_identity ON "
            "tax_organization_checklist_items(portfolio_id, tax_year, scope_kind, "
            "coalesce(scope_ref_id, ''), template_id) WHERE origin = 'built_in' AND archived_at "
            "IS NULL",
            "CREATE INDEX tax_organization_checklist_scope ON "
            "tax_organization_checklist_items(portfolio_id, tax_year, scope_kind, scope_ref_id)",
            "CREATE INDEX tax_organization_checklist_latest ON "
            "tax_organization_checklist_item_versions(item_id, revision DESC)",
            "CREATE UNIQUE INDEX tax_organization_note_identity ON "
            "tax_organization_notes(portfolio_id, tax_year, scope_kind, coalesce(scope_ref_id, "
            "'')) WHERE archived_at IS NULL",
        });
    const QStringList scopeCodes{"tax_organization_property_scope_invalid",
                                 "tax_organization_group_scope_invalid"};
    expectTriggers(
        db, {
                {"counterparty_directory_validate_insert",
                 "BEFORE INSERT ON counterparty_directory_entries",
                 {"counterparty_property_scope_invalid", "counterparty_group_scope_invalid"}},
                {"counterparty_directory_validate_update",
                 "BEFORE UPDATE ON counterparty_directory_entries",
                 {"counterparty_identity_immutable", "counterparty_property_scope_invalid",
                  "counterparty_group_scope_invalid"}},
                {"counterparty_alias_same_portfolio",
                 "BEFORE INSERT ON counterparty_directory_aliases",
                 {"counterparty_alias_owner_invalid"}},
                {"counterparty_category_same_portfolio",
                 "BEFORE INSERT ON counterparty_eligible_categories",
                 {"counterparty_category_scope_invalid"}},
                {"counterparty_property_same_portfolio",
                 "BEFORE INSERT ON counterparty_selected_properties",
                 {"counterparty_selected_property_invalid"}},
                {"counterparty_reference_validate_insert",
                 "BEFORE INSERT ON counterparty_references",
                 {"counterparty_reference_invalid", "counterparty_reference_owner_invalid"}},
                {"counterparty_reference_identity_immutable",
                 "BEFORE UPDATE ON counterparty_references",
                 {"counterparty_reference_identity_immutable"}},
                {"tax_organization_checklist_scope_insert",
                 "BEFORE INSERT ON tax_organization_checklist_items", scopeCodes},
                {"tax_organization_note_scope_insert", "BEFORE INSERT ON tax_organization_notes",
                 scopeCodes},
                {"tax_organization_checklist_version_reject_update",
                 "BEFORE UPDATE ON tax_organization_checklist_item_versions",
                 {"tax_organization_version_immutable"}},
                {"tax_organization_checklist_version_reject_delete",
                 "BEFORE DELETE ON tax_organization_checklist_item_versions",
                 {"tax_organization_version_immutable"}},
                {"tax_organization_note_version_reject_update",
                 "BEFORE UPDATE ON tax_organization_note_versions",
                 {"tax_organization_note_immutable"}},
                {"tax_organization_note_version_reject_delete",
                 "BEFORE DELETE ON tax_organization_note_versions",
                 {"tax_organization_note_immutable"}},
            });
}

class CounterpartyTaxTables : public LinkedTablesTest {
protected:
    const QString vendor = rid(0x701);

    QString entry(const QString& id, const char* kind, const char* applicability,
                  const QString& target = QStringLiteral("NULL")) const {
        return QStringLiteral(
                   "INSERT INTO counterparty_directory_entries VALUES ('%1', '%2', 'Acme', 'acme', "
                   "'%3', '%4', %5, 1, 'user', '%6', '%6', NULL)")
            .arg(id, portfolio, QLatin1String(kind), QLatin1String(applicability), target, at);
    }

    QString reference(const QString& id, const QString& counterparty, const char* kind,
                      const char* ownerKind, const QString& owner) const {
        return QStringLiteral(
                   "INSERT INTO counterparty_references VALUES ('%1', '%2', '%3', '%4', %5, '%6', "
                   "'Acme', NULL, NULL, '%7', 'canonical_exact', 1, '%8', '%8')")
            .arg(id, portfolio, QLatin1String(ownerKind), owner,
                 counterparty.isEmpty() ? QStringLiteral("NULL")
                                        : QStringLiteral("'%1'").arg(counterparty),
                 QLatin1String(kind),
                 counterparty.isEmpty() ? QStringLiteral("manual") : QStringLiteral("directory"),
                 at);
    }

    QString checklistItem(const QString& id, const char* scope, const QString& ref,
                          const char* origin = "user", const char* templateId = "tax.1099") const {
        return QStringLiteral(
                   "INSERT INTO tax_organization_checklist_items VALUES ('%1', '%2', 2024, '%3', "
                   "%4, '%5', '%6', NULL, NULL, '%7', NULL)")
            .arg(id, portfolio, QLatin1String(scope), ref, QLatin1String(origin),
                 QLatin1String(templateId), at);
    }

    QString checklistVersion(const QString& item, const char* state, const QString& completedAt,
                             const char* provenance) const {
        return QStringLiteral(
                   "INSERT INTO tax_organization_checklist_item_versions VALUES ('%1', 1, 't1', "
                   "'c1', '1099 form', NULL, NULL, NULL, '%2', NULL, '', 0, '%3', %4, '%5', '%6')")
            .arg(item, QLatin1String(state), QLatin1String(provenance), completedAt, at,
                 rid(0x7ff));
    }

    QString note(const QString& id, const char* scope, const QString& ref) const {
        return QStringLiteral(
                   "INSERT INTO tax_organization_notes VALUES ('%1', '%2', 2024, '%3', %4, '%5', "
                   "NULL)")
            .arg(id, portfolio, QLatin1String(scope), ref, at);
    }
};

TEST_F(CounterpartyTaxTables, EachTriggerAbortsWithItsCode) {
    const QString missing = QStringLiteral("'%1'").arg(rid(0x799));
    const QString noteId = rid(0x741);
    const QString itemId = rid(0x731);
    expectAborts(
        db,
        {
            {"counterparty_property_scope_invalid",
             {},
             entry(vendor, "vendor", "property", missing)},
            {"counterparty_group_scope_invalid",
             {},
             entry(vendor, "vendor", "property_group", missing)},
            {"counterparty_identity_immutable",
             {entry(vendor, "vendor", "all_properties")},
             QStringLiteral("UPDATE counterparty_directory_entries SET kind = 'supplier'")},
            {"counterparty_property_scope_invalid",
             {entry(vendor, "vendor", "all_properties")},
             QStringLiteral("UPDATE counterparty_directory_entries SET applicability_kind = "
                            "'property', target_ref_id = %1")
                 .arg(missing)},
            {"counterparty_alias_owner_invalid",
             {},
             QStringLiteral("INSERT INTO counterparty_directory_aliases VALUES ('%1', %2, 'ACME', "
                            "'acme', 1, '%3')")
                 .arg(rid(0x702), missing, at)},
            {"counterparty_category_scope_invalid",
             {entry(vendor, "vendor", "all_properties")},
             QStringLiteral("INSERT INTO counterparty_eligible_categories VALUES ('%1', %2)")
                 .arg(vendor, missing)},
            {"counterparty_selected_property_invalid",
             {entry(vendor, "vendor", "all_properties")},
             QStringLiteral("INSERT INTO counterparty_selected_properties VALUES ('%1', '%2')")
                 .arg(vendor, propertyA)},
            {"counterparty_reference_invalid",
             {entry(vendor, "vendor", "all_properties")},
             reference(rid(0x711), vendor, "supplier", "expense", propertyExpense)},
            {"counterparty_reference_owner_invalid",
             {entry(vendor, "vendor", "all_properties")},
             reference(rid(0x711), vendor, "vendor", "recurring_template", propertyExpense)},
            {"counterparty_reference_identity_immutable",
             {reference(rid(0x711), {}, "vendor", "expense", propertyExpense)},
             QStringLiteral("UPDATE counterparty_references SET owner_id = '%1'")
                 .arg(groupExpense)},
            {"tax_organization_property_scope_invalid",
             {},
             checklistItem(itemId, "property", missing)},
            {"tax_organization_group_scope_invalid",
             {},
             checklistItem(itemId, "property_group", missing)},
            {"tax_organization_property_scope_invalid", {}, note(noteId, "property", missing)},
            {"tax_organization_group_scope_invalid", {}, note(noteId, "property_group", missing)},
            {"tax_organization_version_immutable",
             {checklistItem(itemId, "portfolio", QStringLiteral("NULL")),
              checklistVersion(itemId, "expected", QStringLiteral("NULL"), "none")},
             QStringLiteral("UPDATE tax_organization_checklist_item_versions SET note = 'x'")},
            {"tax_organization_version_immutable",
             {checklistItem(itemId, "portfolio", QStringLiteral("NULL")),
              checklistVersion(itemId, "expected", QStringLiteral("NULL"), "none")},
             QStringLiteral("DELETE FROM tax_organization_checklist_item_versions")},
            {"tax_organization_note_immutable",
             {note(noteId, "portfolio", QStringLiteral("NULL")),
              QStringLiteral("INSERT INTO tax_organization_note_versions VALUES ('%1', 1, "
                             "'Ask about depreciation', '%2', '%3')")
                  .arg(noteId, at, rid(0x7ff))},
             QStringLiteral("UPDATE tax_organization_note_versions SET body = 'x'")},
            {"tax_organization_note_immutable",
             {note(noteId, "portfolio", QStringLiteral("NULL")),
              QStringLiteral("INSERT INTO tax_organization_note_versions VALUES ('%1', 1, "
                             "'Ask about depreciation', '%2', '%3')")
                  .arg(noteId, at, rid(0x7ff))},
             QStringLiteral("DELETE FROM tax_organization_note_versions")},
        });
}

TEST_F(CounterpartyTaxTables, ADirectoryEntryTakesItsAliasesAlongButNotItsReferences) {
    const QString chosen = rid(0x703);
    run({entry(vendor, "vendor", "all_properties"),
         entry(chosen, "utility_provider", "selected_properties"),
         QStringLiteral("INSERT INTO counterparty_directory_aliases VALUES ('%1', '%2', 'ACME "
                        "Inc', 'acme inc', 1, '%3')")
             .arg(rid(0x704), vendor, at),
         QStringLiteral("INSERT INTO counterparty_eligible_categories VALUES ('%1', '%2')")
             .arg(vendor, category),
         QStringLiteral("INSERT INTO counterparty_selected_properties VALUES ('%1', '%2')")
             .arg(chosen, propertyA)});
    // A reference naming an entry keeps it.
    run({reference(rid(0x711), vendor, "vendor", "expense", propertyExpense)});
    EXPECT_EQ(outcome(QStringLiteral("DELETE FROM counterparty_directory_entries WHERE id = '%1'")
                          .arg(vendor)),
              "FOREIGN KEY constraint failed");
    run({QStringLiteral("DELETE FROM counterparty_directory_entries WHERE id = '%1'").arg(chosen)});
    EXPECT_EQ(rows(db, "SELECT count(*) FROM counterparty_selected_properties"), QStringList{"0"});
    // A directory decision needs its entry.
    EXPECT_EQ(outcome(QStringLiteral("INSERT INTO counterparty_references VALUES ('%1', '%2', "
                                     "'expense', '%3', NULL, 'vendor', 'Acme', NULL, NULL, "
                                     "'directory', 'none', 1, '%4', '%4')")
                          .arg(rid(0x712), portfolio, propertyExpense, at))
                  .rfind("CHECK constraint failed", 0),
              0u);
}

TEST_F(CounterpartyTaxTables, OneActiveBuiltInItemPerTemplateYearAndScope) {
    run({checklistItem(rid(0x731), "portfolio", QStringLiteral("NULL"), "built_in")});
    EXPECT_EQ(outcome(checklistItem(rid(0x732), "portfolio", QStringLiteral("NULL"), "built_in"))
                  .rfind("UNIQUE constraint failed", 0),
              0u);
    run({QStringLiteral("UPDATE tax_organization_checklist_items SET archived_at = '%1'").arg(at)});
    EXPECT_EQ(outcome(checklistItem(rid(0x732), "portfolio", QStringLiteral("NULL"), "built_in")),
              "ok");
    // A received version needs its completion.
    EXPECT_EQ(outcome(checklistVersion(rid(0x732), "received", QStringLiteral("NULL"), "user"))
                  .rfind("CHECK constraint failed", 0),
              0u);
    EXPECT_EQ(
        outcome(checklistVersion(rid(0x732), "received", QStringLiteral("'%1'").arg(at), "user")),
        "ok");
}

// Legacy per-year notes and checklist items of one tax year record.
class TaxOrganizationBackfill : public LinkedTablesTest {
protected:
    const QString record = rid(0x751);
    const QString blankRecord = rid(0x752);
    const QString file = rid(0x753);

    void SetUp() override {
        LinkedTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        run(attachment(file, rid(0x754), 'a', true));
        run({QStringLiteral("INSERT INTO tax_year_records VALUES ('%1', '%2', 2023, 'Mileage log "
                            "is in the glovebox', 'inProgress', '%3', "
                            "'2024-02-01T00:00:00.000Z', NULL), ('%4', '%2', 2022, '   ', "
                            "'notStarted', '%3', '%3', NULL)")
                 .arg(record, portfolio, at, blankRecord),
             legacyItem(rid(0x761), "property_tax_bill", "'tax.property_bill'", "notApplicable",
                        QStringLiteral("NULL")),
             legacyItem(rid(0x762), "insurance_policy", "'ab'", "received",
                        QStringLiteral("'%1'").arg(file)),
             legacyItem(rid(0x763), "custom_receipt", "NULL", "expected", QStringLiteral("NULL"))});
    }

    QString legacyItem(const QString& id, const char* stable, const char* kind, const char* state,
                       const QString& attachmentId) const {
        return QStringLiteral(
                   "INSERT INTO tax_checklist_items VALUES ('%1', '%2', '%3', 'Label %3', %4, "
                   "'%5', %6, '%7', '2024-03-01T00:00:00.000Z', NULL)")
            .arg(id, record, QLatin1String(stable), QLatin1String(kind), QLatin1String(state),
                 attachmentId, at);
    }
};

TEST_F(TaxOrganizationBackfill, CarriesEveryLegacyNoteAndItemOverWithOneVersion) {
    auto done = counterparty_tax::backfillLegacyTaxOrganization(db);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(
        rows(db,
             "SELECT n.id, n.tax_year, n.scope_kind, v.revision, v.body, "
             "v.modified_at FROM tax_organization_notes n JOIN "
             "tax_organization_note_versions v ON v.note_id = n.id"),
        QStringList{record +
                    "|2023|portfolio|1|Mileage log is in the glovebox|2024-02-01T00:00:00.000Z"});
    EXPECT_EQ(
        rows(db,
             "SELECT i.id, i.origin, i.template_id, i.legacy_stable_key, v.state, "
             "v.linked_attachment_id, v.user_override, v.completion_provenance, "
             "v.completed_at FROM tax_organization_checklist_items i JOIN "
             "tax_organization_checklist_item_versions v ON v.item_id = i.id ORDER BY i.id"),
        (QStringList{
            rid(0x761) + "|legacy|tax.property_bill|property_tax_bill|not_applicable|NULL|1|none|"
                         "NULL",
            rid(0x762) + "|legacy|custom.expected_document|insurance_policy|received|" + file +
                "|1|legacy|2024-03-01T00:00:00.000Z",
            rid(0x763) + "|legacy|custom.expected_document|custom_receipt|expected|NULL|1|none|"
                         "NULL"}));
    // Running it again changes nothing.
    ASSERT_TRUE(counterparty_tax::backfillLegacyTaxOrganization(db).has_value());
    EXPECT_EQ(rows(db,
                   "SELECT (SELECT count(*) FROM tax_organization_checklist_item_versions) + "
                   "(SELECT count(*) FROM tax_organization_note_versions)"),
              QStringList{"4"});
}

TEST_F(TaxOrganizationBackfill, FailsWithACountRatherThanDropALegacyNote) {
    // The application already keeps an active note for the same year and scope.
    run({QStringLiteral("INSERT INTO tax_organization_notes VALUES ('%1', '%2', 2023, "
                        "'portfolio', NULL, '%3', NULL)")
             .arg(rid(0x771), portfolio, at),
         QStringLiteral("INSERT INTO tax_organization_note_versions VALUES ('%1', 1, 'New note', "
                        "'%2', '%3')")
             .arg(rid(0x771), at, rid(0x7ff))});
    auto done = counterparty_tax::backfillLegacyTaxOrganization(db);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(corruptCode(done.error()), "tax_organization_backfill_incomplete:1");
}

}  // namespace
}  // namespace corvel::data::testing
