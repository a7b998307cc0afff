#include "corvel_data/tables/counterparty_tax_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

#include <cstdint>

namespace corvel::data::counterparty_tax_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

const QString counterpartyKinds =
    QStringLiteral("('vendor', 'supplier', 'utility_provider', 'mortgage_lender')");

QString nameColumn(const char* column, bool nullable) {
    const QString name = QString::fromLatin1(column);
    return nullable
               ? QStringLiteral(
                     "%1 TEXT NULL CHECK (%1 IS NULL OR length(%1) BETWEEN 1 AND "
                     "160)")
                     .arg(name)
               : QStringLiteral("%1 TEXT NOT NULL CHECK (length(%1) BETWEEN 1 AND 160)").arg(name);
}

QString idColumn() {
    return QStringLiteral("id TEXT NOT NULL PRIMARY KEY CHECK (") + idRule(QStringLiteral("id")) +
           u')';
}

const QString portfolioColumn = QStringLiteral(
    "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT CHECK "
    "(length(portfolio_id) = 36)");

const QString scopeRule = QStringLiteral(
    "CHECK ((scope_kind = 'portfolio' AND scope_ref_id IS NULL) OR (scope_kind <> 'portfolio' AND "
    "scope_ref_id IS NOT NULL AND length(scope_ref_id) = 36))");
const QString scopeKindColumn = QStringLiteral(
    "scope_kind TEXT NOT NULL CHECK (scope_kind IN ('portfolio', 'property_group', 'property'))");
const QString taxYearColumn =
    QStringLiteral("tax_year INTEGER NOT NULL CHECK (tax_year BETWEEN 2000 AND 2200)");
const QString correlationColumn = QStringLiteral(
    "correlation_id TEXT NOT NULL CHECK (length(correlation_id) = 36 AND correlation_id = "
    "lower(correlation_id) AND substr(correlation_id, 15, 1) = '7')");

QString createTable(const QString& name, const QStringList& parts) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + name + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + u')';
}

// Scope triggers of the tax organisation items and notes; archived properties and groups count.
QString taxScopeTrigger(const char* name, const char* table) {
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1\nBEFORE INSERT ON %2\nBEGIN\n  SELECT "
               "RAISE(ABORT, 'tax_organization_property_scope_invalid')\n  WHERE NEW.scope_kind "
               "= 'property' AND NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = "
               "NEW.scope_ref_id AND p.portfolio_id = NEW.portfolio_id);\n  SELECT RAISE(ABORT, "
               "'tax_organization_group_scope_invalid')\n  WHERE NEW.scope_kind = "
               "'property_group' AND NOT EXISTS (SELECT 1 FROM property_groups g WHERE g.id = "
               "NEW.scope_ref_id AND g.portfolio_id = NEW.portfolio_id);\nEND")
        .arg(QLatin1String(name), QLatin1String(table));
}

QString rejectTrigger(const char* name, const char* event, const char* table, const char* code) {
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1\nBEFORE %2 ON %3\nBEGIN\n  SELECT RAISE(ABORT, "
               "'%4');\nEND")
        .arg(QLatin1String(name), QLatin1String(event), QLatin1String(table), QLatin1String(code));
}

const char counterpartyScopeChecks[] =
    R"sql(  SELECT RAISE(ABORT, 'counterparty_property_scope_invalid')
  WHERE NEW.applicability_kind = 'property' AND NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.target_ref_id AND p.portfolio_id = NEW.portfolio_id);
  SELECT RAISE(ABORT, 'counterparty_group_scope_invalid')
  WHERE NEW.applicability_kind = 'property_group' AND NOT EXISTS (SELECT 1 FROM property_groups g WHERE g.id = NEW.target_ref_id AND g.portfolio_id = NEW.portfolio_id);
)sql";

const IndexShape taxYearIndexes[] = {
    {"tax_year_records_unique", "tax_year_records", "portfolio_id, tax_year", true},
    {"tax_checklist_items_unique", "tax_checklist_items", "tax_year_record_id, stable_item_id",
     true},
    {"tax_allocation_reviews_unique", "tax_allocation_reviews",
     "tax_year_record_id, record_kind_id, record_id", true},
};

const QString legacyCreatedUpdated[] = {
    instantCheck({QStringLiteral("created_at")}),
    instantCheck({QStringLiteral("updated_at")}),
    nullableInstantCheck(QStringLiteral("archived_at")),
};

}  // namespace

const TableDescriptor& taxYearRecordRows() {
    static const TableDescriptor table(
        QStringLiteral("tax_year_records"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("tax_year", "INTEGER"),
            nullable("notes", "TEXT"),
            notNull("readiness_state", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (tax_year BETWEEN 2000 AND 2200)"),
            nullableMaximumLengthCheck("notes", 2000),
            QStringLiteral("CHECK (readiness_state IN ('notStarted', 'inProgress', "
                           "'readyForReview', 'reviewed'))"),
            legacyCreatedUpdated[0],
            legacyCreatedUpdated[1],
            legacyCreatedUpdated[2],
        });
    return table;
}

const TableDescriptor& taxChecklistItemRows() {
    static const TableDescriptor table(
        QStringLiteral("tax_checklist_items"),
        {
            notNull("id", "TEXT"),
            notNull("tax_year_record_id", "TEXT",
                    QStringLiteral("REFERENCES tax_year_records (id) ON DELETE CASCADE")),
            notNull("stable_item_id", "TEXT"),
            notNull("display_label", "TEXT"),
            nullable("expected_document_kind_id", "TEXT"),
            notNull("state", "TEXT"),
            nullable("linked_attachment_id", "TEXT", references("attachment_metadata")),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            lengthCheck("stable_item_id", 3, 80),
            lengthCheck("display_label", 1, 160),
            nullableLengthCheck("expected_document_kind_id", 1, 80),
            QStringLiteral("CHECK (state IN ('expected', 'received', 'missing', 'notApplicable'))"),
            QStringLiteral("CHECK ((state = 'received' AND linked_attachment_id IS NOT NULL) OR "
                           "state <> 'received')"),
            legacyCreatedUpdated[0],
            legacyCreatedUpdated[1],
            legacyCreatedUpdated[2],
        });
    return table;
}

const TableDescriptor& taxAllocationReviewRows() {
    static const TableDescriptor table(
        QStringLiteral("tax_allocation_reviews"),
        {
            notNull("id", "TEXT"),
            notNull("tax_year_record_id", "TEXT",
                    QStringLiteral("REFERENCES tax_year_records (id) ON DELETE CASCADE")),
            notNull("record_kind_id", "TEXT"),
            notNull("record_id", "TEXT"),
            notNull("state", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            lengthCheck("record_kind_id", 1, 80),
            lengthCheck("record_id", 36),
            QStringLiteral("CHECK (state IN ('pending', 'reviewed', 'needsCorrection'))"),
            nullableMaximumLengthCheck("notes", 2000),
            legacyCreatedUpdated[0],
            legacyCreatedUpdated[1],
            legacyCreatedUpdated[2],
        });
    return table;
}

QStringList declaredIndexStatements() {
    return indexStatements(taxYearIndexes, true);
}

QStringList taxYearIndexStatements() {
    return indexStatements(taxYearIndexes, false);
}

QStringList counterpartyDirectoryStatements() {
    return {
        createTable(
            QStringLiteral("counterparty_directory_entries"),
            {
                idColumn(),
                portfolioColumn,
                nameColumn("display_name", false),
                nameColumn("normalized_name", false),
                QStringLiteral("kind TEXT NOT NULL CHECK (kind IN ") + counterpartyKinds + u')',
                QStringLiteral("applicability_kind TEXT NOT NULL CHECK (applicability_kind IN "
                               "('all_properties', 'property', 'property_group', "
                               "'selected_properties'))"),
                QStringLiteral("target_ref_id TEXT NULL"),
                QStringLiteral("version INTEGER NOT NULL CHECK (version >= 1)"),
                QStringLiteral(
                    "provenance TEXT NOT NULL CHECK (provenance IN ('user', 'migration'))"),
                instantColumn("created_at"),
                instantColumn("updated_at"),
                nullableInstantColumn("archived_at"),
                QStringLiteral(
                    "CHECK ((applicability_kind IN ('property', 'property_group') AND "
                    "target_ref_id IS NOT NULL) OR (applicability_kind IN ('all_properties', "
                    "'selected_properties') AND target_ref_id IS NULL))"),
            }),
        createTable(QStringLiteral("counterparty_directory_aliases"),
                    {
                        idColumn(),
                        QStringLiteral("counterparty_id TEXT NOT NULL REFERENCES "
                                       "counterparty_directory_entries(id) ON DELETE CASCADE"),
                        nameColumn("display_alias", false),
                        nameColumn("normalized_alias", false),
                        QStringLiteral("normalization_version INTEGER NOT NULL CHECK "
                                       "(normalization_version = 1)"),
                        instantColumn("created_at"),
                        QStringLiteral("UNIQUE (counterparty_id, normalized_alias)"),
                    }),
        createTable(QStringLiteral("counterparty_eligible_categories"),
                    {
                        QStringLiteral("counterparty_id TEXT NOT NULL REFERENCES "
                                       "counterparty_directory_entries(id) ON DELETE CASCADE"),
                        QStringLiteral("category_id TEXT NOT NULL REFERENCES "
                                       "expense_categories(id) ON DELETE RESTRICT"),
                        QStringLiteral("PRIMARY KEY (counterparty_id, category_id)"),
                    }),
        createTable(QStringLiteral("counterparty_selected_properties"),
                    {
                        QStringLiteral("counterparty_id TEXT NOT NULL REFERENCES "
                                       "counterparty_directory_entries(id) ON DELETE CASCADE"),
                        QStringLiteral("property_id TEXT NOT NULL REFERENCES properties(id) ON "
                                       "DELETE RESTRICT"),
                        QStringLiteral("PRIMARY KEY (counterparty_id, property_id)"),
                    }),
        // The same text as the category tables give it, so either creator leaves one form.
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS expense_category_counterparty_kinds (category_id TEXT "
            "NOT NULL REFERENCES expense_categories(id) ON DELETE CASCADE, kind TEXT NOT NULL, "
            "PRIMARY KEY (category_id, kind), CHECK (kind IN ('vendor', 'supplier', "
            "'utility_provider', 'mortgage_lender')))"),
        createTable(
            QStringLiteral("counterparty_references"),
            {
                idColumn(),
                QStringLiteral(
                    "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT"),
                QStringLiteral("owner_kind TEXT NOT NULL CHECK (owner_kind IN ('expense', "
                               "'recurring_template', 'recurring_occurrence', "
                               "'document_confirmation'))"),
                QStringLiteral("owner_id TEXT NOT NULL"),
                QStringLiteral("counterparty_id TEXT NULL REFERENCES "
                               "counterparty_directory_entries(id) ON DELETE RESTRICT"),
                QStringLiteral("counterparty_kind TEXT NOT NULL CHECK (counterparty_kind IN ") +
                    counterpartyKinds + u')',
                nameColumn("committed_display_name", false),
                nameColumn("original_candidate", true),
                nameColumn("corrected_candidate", true),
                QStringLiteral(
                    "decision TEXT NOT NULL CHECK (decision IN ('directory', 'manual'))"),
                QStringLiteral("match_basis TEXT NOT NULL CHECK (match_basis IN "
                               "('canonical_exact', 'approved_alias_exact', 'user_selected', "
                               "'manual', 'none'))"),
                QStringLiteral(
                    "normalization_version INTEGER NOT NULL CHECK (normalization_version = 1)"),
                QStringLiteral("created_at TEXT NOT NULL"),
                QStringLiteral("updated_at TEXT NOT NULL"),
                QStringLiteral("CHECK ((decision = 'directory' AND counterparty_id IS NOT NULL) "
                               "OR (decision = 'manual' AND counterparty_id IS NULL))"),
                instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")}),
            }),
        QStringLiteral("CREATE INDEX IF NOT EXISTS counterparty_directory_active_kind ON "
                       "counterparty_directory_entries(portfolio_id, kind, archived_at, "
                       "display_name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS counterparty_eligible_category_lookup ON "
                       "counterparty_eligible_categories(category_id, counterparty_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS counterparty_selected_property_lookup ON "
                       "counterparty_selected_properties(property_id, counterparty_id)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS counterparty_directory_validate_insert\n"
                       "BEFORE INSERT ON counterparty_directory_entries\nBEGIN\n") +
            QLatin1String(counterpartyScopeChecks) + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS counterparty_directory_validate_update\n"
                       "BEFORE UPDATE ON counterparty_directory_entries\nBEGIN\n  SELECT "
                       "RAISE(ABORT, 'counterparty_identity_immutable')\n  WHERE NEW.id IS NOT "
                       "OLD.id OR NEW.portfolio_id IS NOT OLD.portfolio_id OR NEW.kind IS NOT "
                       "OLD.kind;\n") +
            QLatin1String(counterpartyScopeChecks) + QStringLiteral("END"),
        QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS counterparty_alias_same_portfolio
BEFORE INSERT ON counterparty_directory_aliases
BEGIN
  SELECT RAISE(ABORT, 'counterparty_alias_owner_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM counterparty_directory_entries e WHERE e.id = NEW.counterparty_id);
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS counterparty_category_same_portfolio
BEFORE INSERT ON counterparty_eligible_categories
BEGIN
  SELECT RAISE(ABORT, 'counterparty_category_scope_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM counterparty_directory_entries e JOIN expense_categories c ON c.portfolio_id = e.portfolio_id WHERE e.id = NEW.counterparty_id AND c.id = NEW.category_id);
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS counterparty_property_same_portfolio
BEFORE INSERT ON counterparty_selected_properties
BEGIN
  SELECT RAISE(ABORT, 'counterparty_selected_property_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM counterparty_directory_entries e JOIN properties p ON p.portfolio_id = e.portfolio_id WHERE e.id = NEW.counterparty_id AND e.applicability_kind = 'selected_properties' AND p.id = NEW.property_id);
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS counterparty_reference_validate_insert
BEFORE INSERT ON counterparty_references
BEGIN
  SELECT RAISE(ABORT, 'counterparty_reference_invalid')
  WHERE NEW.counterparty_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM counterparty_directory_entries e WHERE e.id = NEW.counterparty_id AND e.portfolio_id = NEW.portfolio_id AND e.kind = NEW.counterparty_kind);
  SELECT RAISE(ABORT, 'counterparty_reference_owner_invalid')
  WHERE NOT ((NEW.owner_kind = 'expense' AND EXISTS (SELECT 1 FROM expenses x WHERE x.id = NEW.owner_id AND x.portfolio_id = NEW.portfolio_id))
    OR (NEW.owner_kind = 'recurring_template' AND EXISTS (SELECT 1 FROM recurring_expense_templates t WHERE t.id = NEW.owner_id AND t.portfolio_id = NEW.portfolio_id))
    OR (NEW.owner_kind = 'recurring_occurrence' AND EXISTS (SELECT 1 FROM recurring_expense_occurrences o WHERE o.id = NEW.owner_id AND o.portfolio_id = NEW.portfolio_id))
    OR (NEW.owner_kind = 'document_confirmation' AND EXISTS (SELECT 1 FROM document_confirmations d WHERE d.id = NEW.owner_id AND d.portfolio_id = NEW.portfolio_id)));
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS counterparty_reference_identity_immutable
BEFORE UPDATE ON counterparty_references
WHEN NEW.id IS NOT OLD.id OR NEW.portfolio_id IS NOT OLD.portfolio_id OR NEW.owner_kind IS NOT OLD.owner_kind OR NEW.owner_id IS NOT OLD.owner_id
BEGIN
  SELECT RAISE(ABORT, 'counterparty_reference_identity_immutable');
END)sql"),
    };
}

QStringList taxOrganizationChecklistStatements() {
    return {
        createTable(
            QStringLiteral("tax_organization_checklist_items"),
            {
                idColumn(),
                QStringLiteral(
                    "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT"),
                taxYearColumn,
                scopeKindColumn,
                QStringLiteral("scope_ref_id TEXT NULL"),
                QStringLiteral(
                    "origin TEXT NOT NULL CHECK (origin IN ('built_in', 'user', 'legacy'))"),
                QStringLiteral(
                    "template_id TEXT NOT NULL CHECK (length(template_id) BETWEEN 3 AND 100)"),
                QStringLiteral("rollover_source_item_id TEXT NULL REFERENCES "
                               "tax_organization_checklist_items(id) ON DELETE RESTRICT"),
                QStringLiteral("legacy_stable_key TEXT NULL CHECK (legacy_stable_key IS NULL OR "
                               "length(legacy_stable_key) BETWEEN 1 AND 100)"),
                instantColumn("created_at"),
                nullableInstantColumn("archived_at"),
                scopeRule,
            }),
        QStringLiteral(
            "CREATE UNIQUE INDEX IF NOT EXISTS tax_organization_builtin_identity ON "
            "tax_organization_checklist_items(portfolio_id, tax_year, scope_kind, "
            "coalesce(scope_ref_id, ''), template_id) WHERE origin = 'built_in' AND archived_at "
            "IS NULL"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS tax_organization_checklist_scope ON "
                       "tax_organization_checklist_items(portfolio_id, tax_year, scope_kind, "
                       "scope_ref_id)"),
        createTable(
            QStringLiteral("tax_organization_checklist_item_versions"),
            {
                QStringLiteral("item_id TEXT NOT NULL REFERENCES "
                               "tax_organization_checklist_items(id) ON DELETE RESTRICT"),
                QStringLiteral("revision INTEGER NOT NULL CHECK (revision >= 1)"),
                QStringLiteral("template_version TEXT NOT NULL CHECK (length(template_version) "
                               "BETWEEN 1 AND 40)"),
                QStringLiteral("catalog_version TEXT NOT NULL CHECK (length(catalog_version) "
                               "BETWEEN 1 AND 40)"),
                nameColumn("display_label", false),
                QStringLiteral("expected_start_date TEXT NULL CHECK (expected_start_date IS NULL "
                               "OR date(expected_start_date) = expected_start_date)"),
                QStringLiteral("expected_end_exclusive TEXT NULL CHECK (expected_end_exclusive "
                               "IS NULL OR date(expected_end_exclusive) = "
                               "expected_end_exclusive)"),
                QStringLiteral(
                    "due_date TEXT NULL CHECK (due_date IS NULL OR date(due_date) = due_date)"),
                QStringLiteral("state TEXT NOT NULL CHECK (state IN ('expected', 'received', "
                               "'missing', 'not_applicable'))"),
                QStringLiteral("linked_attachment_id TEXT NULL CHECK (linked_attachment_id IS "
                               "NULL OR length(linked_attachment_id) = 36)"),
                QStringLiteral("note TEXT NOT NULL CHECK (length(note) <= 8000)"),
                QStringLiteral("user_override INTEGER NOT NULL CHECK (user_override IN (0, 1))"),
                QStringLiteral("completion_provenance TEXT NOT NULL CHECK (completion_provenance "
                               "IN ('none', 'user', 'attachment_link', 'legacy'))"),
                nullableInstantColumn("completed_at"),
                instantColumn("modified_at"),
                correlationColumn,
                QStringLiteral("PRIMARY KEY (item_id, revision)"),
                QStringLiteral("CHECK (expected_start_date IS NULL OR expected_end_exclusive IS "
                               "NULL OR expected_end_exclusive > expected_start_date)"),
                QStringLiteral(
                    "CHECK ((state = 'received' AND completed_at IS NOT NULL AND "
                    "completion_provenance <> 'none') OR (state <> 'received' AND completed_at IS "
                    "NULL AND completion_provenance = 'none'))"),
            }),
        QStringLiteral("CREATE INDEX IF NOT EXISTS tax_organization_checklist_latest ON "
                       "tax_organization_checklist_item_versions(item_id, revision DESC)"),
        createTable(QStringLiteral("tax_organization_notes"),
                    {
                        QStringLiteral("id TEXT NOT NULL PRIMARY KEY CHECK (length(id) = 36 AND "
                                       "id = lower(id) AND substr(id, 15, 1) = '7')"),
                        QStringLiteral("portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON "
                                       "DELETE RESTRICT"),
                        taxYearColumn,
                        scopeKindColumn,
                        QStringLiteral("scope_ref_id TEXT NULL"),
                        instantColumn("created_at"),
                        nullableInstantColumn("archived_at"),
                        scopeRule,
                    }),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS tax_organization_note_identity ON "
                       "tax_organization_notes(portfolio_id, tax_year, scope_kind, "
                       "coalesce(scope_ref_id, '')) WHERE archived_at IS NULL"),
        createTable(QStringLiteral("tax_organization_note_versions"),
                    {
                        QStringLiteral("note_id TEXT NOT NULL REFERENCES "
                                       "tax_organization_notes(id) ON DELETE RESTRICT"),
                        QStringLiteral("revision INTEGER NOT NULL CHECK (revision >= 1)"),
                        QStringLiteral("body TEXT NOT NULL CHECK (length(body) <= 20000)"),
                        instantColumn("modified_at"),
                        correlationColumn,
                        QStringLiteral("PRIMARY KEY (note_id, revision)"),
                    }),
        rejectTrigger("tax_organization_checklist_version_reject_update", "UPDATE",
                      "tax_organization_checklist_item_versions",
                      "tax_organization_version_immutable"),
        rejectTrigger("tax_organization_checklist_version_reject_delete", "DELETE",
                      "tax_organization_checklist_item_versions",
                      "tax_organization_version_immutable"),
        rejectTrigger("tax_organization_note_version_reject_update", "UPDATE",
                      "tax_organization_note_versions", "tax_organization_note_immutable"),
        rejectTrigger("tax_organization_note_version_reject_delete", "DELETE",
                      "tax_organization_note_versions", "tax_organization_note_immutable"),
        taxScopeTrigger("tax_organization_checklist_scope_insert",
                        "tax_organization_checklist_items"),
        taxScopeTrigger("tax_organization_note_scope_insert", "tax_organization_notes"),
    };
}

StepResult applyCounterpartyDirectoryMigration(sqlite::Connection& connection) {
    return execAll(connection, counterpartyDirectoryStatements());
}

StepResult applyTaxOrganizationChecklistMigration(sqlite::Connection& connection) {
    if (auto done = execAll(connection, taxOrganizationChecklistStatements()); !done) {
        return done;
    }
    return backfillLegacyTaxOrganization(connection);
}

StepResult backfillLegacyTaxOrganization(sqlite::Connection& connection) {
    // A legacy expected document kind too short for a template id takes the fallback that a
    // missing kind takes, so that the item is kept.
    const QStringList statements{
        QStringLiteral(
            "INSERT OR IGNORE INTO tax_organization_notes (id, portfolio_id, tax_year, scope_kind, "
            "scope_ref_id, created_at, archived_at) SELECT r.id, r.portfolio_id, r.tax_year, "
            "'portfolio', NULL, r.created_at, r.archived_at FROM tax_year_records r WHERE "
            "length(trim(ifnull(r.notes, ''))) > 0 ORDER BY r.id"),
        QStringLiteral(
            "INSERT OR IGNORE INTO tax_organization_note_versions (note_id, revision, body, "
            "modified_at, correlation_id) SELECT r.id, 1, r.notes, r.updated_at, r.id FROM "
            "tax_year_records r WHERE length(trim(ifnull(r.notes, ''))) > 0 AND EXISTS (SELECT 1 "
            "FROM tax_organization_notes n WHERE n.id = r.id) ORDER BY r.id"),
        QStringLiteral(
            "INSERT OR IGNORE INTO tax_organization_checklist_items (id, portfolio_id, tax_year, "
            "scope_kind, scope_ref_id, origin, template_id, rollover_source_item_id, "
            "legacy_stable_key, created_at, archived_at) SELECT i.id, r.portfolio_id, "
            "r.tax_year, 'portfolio', NULL, 'legacy', CASE WHEN i.expected_document_kind_id IS "
            "NULL OR length(i.expected_document_kind_id) < 3 THEN 'custom.expected_document' ELSE "
            "i.expected_document_kind_id END, NULL, i.stable_item_id, i.created_at, "
            "i.archived_at FROM tax_checklist_items i JOIN tax_year_records r ON r.id = "
            "i.tax_year_record_id ORDER BY i.id"),
        QStringLiteral(
            "INSERT OR IGNORE INTO tax_organization_checklist_item_versions (item_id, revision, "
            "template_version, catalog_version, display_label, expected_start_date, "
            "expected_end_exclusive, due_date, state, linked_attachment_id, note, user_override, "
            "completion_provenance, completed_at, modified_at, correlation_id) SELECT i.id, 1, "
            "'legacy', 'legacy', i.display_label, NULL, NULL, NULL, CASE i.state WHEN "
            "'notApplicable' THEN 'not_applicable' ELSE i.state END, i.linked_attachment_id, '', "
            "1, CASE WHEN i.state = 'received' THEN 'legacy' ELSE 'none' END, CASE WHEN i.state "
            "= 'received' THEN i.updated_at ELSE NULL END, i.updated_at, i.id FROM "
            "tax_checklist_items i WHERE EXISTS (SELECT 1 FROM tax_organization_checklist_items "
            "n WHERE n.id = i.id) ORDER BY i.id"),
    };
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    auto missing = connection.scalar<std::int64_t>(
        "SELECT (SELECT count(*) FROM tax_year_records r WHERE length(trim(ifnull(r.notes, ''))) "
        "> 0 AND NOT EXISTS (SELECT 1 FROM tax_organization_note_versions v WHERE v.note_id = "
        "r.id)) + (SELECT count(*) FROM tax_checklist_items i WHERE NOT EXISTS (SELECT 1 FROM "
        "tax_organization_checklist_item_versions v WHERE v.item_id = i.id))");
    if (!missing) {
        return std::unexpected(PersistenceError(std::move(missing.error())));
    }
    const std::int64_t count = missing->value_or(0);
    if (count != 0) {
        return std::unexpected(PersistenceError(CorruptPortfolioMetadata(
            QStringLiteral("tax_organization_backfill_incomplete:%1").arg(count))));
    }
    return {};
}

StepResult createCounterpartyTaxSchema(sqlite::Connection& connection) {
    QStringList statements{taxYearRecordRows().createStatement(),
                           taxChecklistItemRows().createStatement(),
                           taxAllocationReviewRows().createStatement()};
    statements << declaredIndexStatements();
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = applyCounterpartyDirectoryMigration(connection); !done) {
        return done;
    }
    return applyTaxOrganizationChecklistMigration(connection);
}

}  // namespace corvel::data::counterparty_tax_tables
