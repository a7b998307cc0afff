#pragma once

#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QStringList>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The counterparty directory (entries, aliases, eligible categories, chosen properties and the
// references that record which name a record committed) and the tax organisation tables (the
// per-year legacy tables and the versioned, scoped checklists and notes backfilled from them).
namespace counterparty_tax_tables {

using schema_steps::StepResult;

// Declared definitions of the per-year tax tables.
const TableDescriptor& taxYearRecordRows();
const TableDescriptor& taxChecklistItemRows();
const TableDescriptor& taxAllocationReviewRows();

// The three declared unique index statements, in catalog order.
QStringList declaredIndexStatements();
// The same three with IF NOT EXISTS, as the configuration-and-history step creates them on an
// upgrade.
QStringList taxYearIndexStatements();

// The CREATE statements of the two steps, in the order they run.
QStringList counterpartyDirectoryStatements();
QStringList taxOrganizationChecklistStatements();

// Step 32: the counterparty tables (and the category's counterparty kinds), their indexes and
// triggers, all IF NOT EXISTS. No rows are written.
StepResult applyCounterpartyDirectoryMigration(sqlite::Connection& connection);
// Step 33: the scoped checklist and note tables, then the legacy backfill.
StepResult applyTaxOrganizationChecklistMigration(sqlite::Connection& connection);
// Carries every legacy note and checklist item over with one version each. Rows that already
// carry over (same id) are left alone; a legacy row that still finds no place fails the step
// with CorruptPortfolioMetadata "tax_organization_backfill_incomplete:<count>", so nothing is
// lost without notice.
StepResult backfillLegacyTaxOrganization(sqlite::Connection& connection);

// The group on a new database: the declared tax tables and indexes, then steps 32 and 33.
// Expects portfolios, properties, property_groups, expense_categories, expenses,
// attachment_metadata, the recurring tables and document_confirmations to exist (the triggers
// read them).
StepResult createCounterpartyTaxSchema(sqlite::Connection& connection);

}  // namespace counterparty_tax_tables
}  // namespace corvel::data
