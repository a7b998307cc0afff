#pragma once

#include "corvel_data/tables/schema_step_support.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Recurring costs: templates, immutable occurrence snapshots with their status machine, and the
// editable, versioned confirmation drafts that become an expense.
namespace recurring_expense_tables {

using schema_steps::StepResult;

// The declared definitions, still in the shape of the first recurring step (27 and 33 columns,
// no amount mode or metadata). A new database creates them and then rebuilds them through the
// metadata and draft steps.
const TableDescriptor& recurringExpenseTemplateRows();
const TableDescriptor& recurringExpenseOccurrenceRows();

// The six declared index statements, in catalog order (templates due, templates category,
// occurrences template due, idempotency, status due, expense link).
QStringList declaredIndexStatements();

// CREATE TABLE statements of the current shape (the metadata step's literal definitions; the
// occurrences table with the membership check of the draft step).
QString templatesTableStatement();
QString occurrencesTableStatement();
QString draftsTableStatement();

// The exact text the service-period step creates for recurring_occurrences_validate_confirmation;
// object verification compares the stored trigger with it.
QString recurringConfirmationTriggerSql();

StepResult createRecurringExpenseIndexes(sqlite::Connection& connection);
// The nine template and occurrence triggers in the form the stored shape calls for (with or
// without the metadata columns, with or without drafts).
StepResult createRecurringExpenseTriggers(sqlite::Connection& connection);
StepResult dropRecurringExpenseTriggers(sqlite::Connection& connection);
StepResult createRecurringOccurrenceDraftTriggers(sqlite::Connection& connection);
// First part of the draft step: replaces the occurrences' membership check by a JSON array
// check, rebuilding the table and its indexes.
StepResult relaxRecurringOccurrenceSourceMembershipConstraint(sqlite::Connection& connection);

// Upgrade steps 25, 26 and 34 (step 8 creates the declared tables, the indexes and the
// triggers). None opens a transaction except step 34, which works inside a savepoint of its own.
StepResult applyRecurringExpenseMetadataMigration(sqlite::Connection& connection,
                                                  bool createTriggers = true);
StepResult applyRecurringOccurrenceDraftMigration(sqlite::Connection& connection,
                                                  bool createTriggers = true);
StepResult applyRecurringServicePeriodMigration(sqlite::Connection& connection);
StepResult verifyRecurringServicePeriodMigration(sqlite::Connection& connection);

// The values a draft fingerprint covers. JSON texts are kept as stored; the fingerprint parses
// them.
struct DraftFingerprintInput {
    QString occurrenceId;
    std::int64_t version = 1;
    QString expenseDate;
    QString categoryId;
    std::optional<std::int64_t> amountMinor;
    QString currencyCode;
    QString treatmentSuggestion;
    QString documentationExpectation;
    std::optional<QString> serviceStartDate;
    std::optional<QString> serviceEndDate;
    QString targetKind;
    std::optional<QString> targetRefId;
    QString targetSnapshotJson;
    QString membershipPropertyIdsJson;
    QString allocationState;
    std::optional<QString> allocationMethod;
    std::optional<QString> allocationMethodVersion;
    std::optional<QString> allocationInputsJson;
    std::optional<QString> vendorLabel;
    std::optional<QString> notes;
};

// Lower-case hex SHA-256 of the compact JSON of the draft's values, keys in the fixed order of the
// recurring repository; nullopt when one of the JSON texts does not parse (the draft table's
// checks refuse such a row anyway).
std::optional<QString> draftFingerprint(const DraftFingerprintInput& input);

// The whole group on a new database, in creation order: the declared tables and indexes, the
// metadata and draft rebuilds without triggers, all triggers, and the service-period step.
// Expects portfolios, expense_categories, expenses, expense_property_allocations and
// rental_use_allocation_results to exist.
StepResult createRecurringExpenseSchema(sqlite::Connection& connection);

}  // namespace recurring_expense_tables
}  // namespace corvel::data
