#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/table_descriptor.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// Expense categories (built in and custom), expenses as one authoritative record with their
// target, the append-only history of expense-stay links and the counterparty kinds a category
// offers. No operation opens a transaction of its own.
namespace expense_tables {

const TableDescriptor& expenseCategoryRows();
// The first 26 columns (through paid_in_full_date); later steps append the utility service
// list, the bill number and the receipt selection.
const TableDescriptor& expenseRows();

// The eleven declared indexes of categories and expenses, in declaration order.
const QList<SchemaStatement>& declaredIndexes();
const QList<SchemaStatement>& expenseIndexes();

// Category and expense triggers of the expense authority step, in creation order; the
// category delete guard is its first form, which refuses every delete.
const QList<SchemaStatement>& expenseTriggers();
// The delete guard that lets unused custom categories go.
SchemaStatement expenseCategoriesRejectDeleteTrigger();
SchemaStatement expensesValidateInsertTrigger();
SchemaStatement expensesValidateUpdateTrigger();

SchemaStatement expenseStayLinksTable();
const QList<SchemaStatement>& expenseStayLinkIndexes();
const QList<SchemaStatement>& expenseStayLinkTriggers();

// Created by the counterparty directory step together with the counterparty tables.
SchemaStatement expenseCategoryCounterpartyKindsTable();

const QList<SchemaStatement>& paymentDateTriggers();
SchemaStatement utilityServiceIdentityTrigger();
const QList<SchemaStatement>& utilityBillServicesTriggers();

// Column definitions the later steps append.
QString isUtilityServiceColumnDefinition();
QString utilityServiceIdsColumnDefinition();
QString utilityBillNumberColumnDefinition();
QString receiptSelectionColumnDefinition();

std::expected<void, PersistenceError> createExpenseIndexes(sqlite::Connection& connection);
// Fails with "expense trigger <name> failed: <engine message>" when a statement is refused.
std::expected<void, PersistenceError> createExpenseTriggers(sqlite::Connection& connection);
std::expected<void, PersistenceError> createExpenseStayLinkTable(sqlite::Connection& connection);
std::expected<void, PersistenceError> createExpenseStayLinkTriggers(sqlite::Connection& connection);

std::expected<void, PersistenceError> applyExpensePaymentDateMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyUtilityServicesMigration(sqlite::Connection& connection);
std::expected<void, PersistenceError> applyUtilityBillServicesMigration(
    sqlite::Connection& connection);
// Adds the bill number and copies the source key of manual utility bills into it.
std::expected<void, PersistenceError> applyUtilityBillIdentityMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyExpenseReceiptSelectionMigration(
    sqlite::Connection& connection);
std::expected<void, PersistenceError> applyExpenseCategoryLifecycleMigration(
    sqlite::Connection& connection);

}  // namespace expense_tables
}  // namespace corvel::data
