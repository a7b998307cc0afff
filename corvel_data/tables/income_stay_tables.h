#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>

#include <expected>
#include <utility>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Stays with their versioned nightly values, income transactions, the manual-entry and
// adjustment metadata beside them, signed nightly rows of adjustments, receipts of grouped
// income edits and the remembered platform fee rates and schedules. No operation opens a
// transaction of its own.
namespace income_stay_tables {

const TableDescriptor& stayRows();
const TableDescriptor& stayNightlyValueRows();
const TableDescriptor& incomeTransactionRows();

// The fourteen declared indexes of stays, nightly values and income transactions.
const QList<SchemaStatement>& declaredIndexes();
const QList<SchemaStatement>& incomeIndexes();

// The triggers of the stays-and-income step, in creation order, with the first forms of the
// two identity triggers.
const QList<SchemaStatement>& incomeTriggers();
// The controlled-edit forms that replace the first forms.
SchemaStatement staysImmutableIdentityTrigger();
SchemaStatement incomeTransactionsImmutableHistoryTrigger();
SchemaStatement staysImmutableIdentityFirstTrigger();
SchemaStatement incomeTransactionsImmutableHistoryFirstTrigger();

// The two extension tables as the repository-contract step first creates them.
SchemaStatement stayRecordExtensionsFirstTable();
SchemaStatement incomeRecordExtensionsFirstTable();
SchemaStatement incomeAdjustmentValidateInsertTrigger();
SchemaStatement incomeAdjustmentValidateUpdateTrigger();

// Column definitions appended by the manual-income step, in order.
// Each entry is (column name, column definition).
const QList<std::pair<QString, QString>>& manualStayExtensionColumns();
const QList<std::pair<QString, QString>>& manualIncomeExtensionColumns();
const QList<SchemaStatement>& manualIncomeIndexes();

// Objects of the adjustment step: the duplicate column, the adjustment nightly table, its
// index and five triggers.
QString duplicatedFromTransactionColumnDefinition();
SchemaStatement incomeAdjustmentNightlyValuesTable();
SchemaStatement incomeAdjustmentNightlyByOriginalStayIndex();
const QList<SchemaStatement>& incomeAdjustmentTriggers();

// Objects of the lifecycle step besides the two identity triggers.
SchemaStatement incomeOperationReceiptsTable();
SchemaStatement incomeOperationReceiptsGroupIndex();
const QList<SchemaStatement>& incomeOperationReceiptTriggers();

SchemaStatement incomeFeePreferencesTable();
SchemaStatement incomeFeeSchedulesTable();

// The treatment list before and after the net payout step.
inline constexpr char netPayoutSourceFragment[] =
    "'qualifying_rental_income', 'unknown_review_required'";
inline constexpr char netPayoutTargetFragment[] =
    "'qualifying_rental_income', 'net_rental_payout', 'unknown_review_required'";

// The income check of the import-link trigger before and after the fee breakdown step.
inline constexpr char feeBreakdownImportFragment[] =
    "AND i.source_kind = 'import' AND i.import_link_key = NEW.batch_id ";
QString feeBreakdownImportReplacement();

std::expected<void, PersistenceError> createIncomeIndexes(sqlite::Connection& connection);
std::expected<void, PersistenceError> createIncomeTriggers(sqlite::Connection& connection);

// Step operations. Each reads the stored schema and adds only what is missing, so it runs on
// the shape its predecessor left as well as on a table that already has its final shape.
std::expected<void, PersistenceError> applyManualIncomePersistenceMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyIncomeAdjustmentPersistenceMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyIncomeLifecyclePersistenceMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyIncomeNetPayoutMigration(sqlite::Connection& connection);
// Also teaches the import-link trigger to accept net payouts; that trigger must exist.
std::expected<void, PersistenceError> applyIncomeFeeBreakdownMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyIncomeFeeScheduleMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyIncomeBookingMetadataMigration(
    sqlite::Connection& connection);

}  // namespace income_stay_tables
}  // namespace corvel::data
