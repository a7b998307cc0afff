#include "corvel_data/tables/expense_row.h"

#include "corvel_data/tables/expense_tables.h"

#include <utility>

namespace corvel::data {

ExpenseRow::ExpenseRow(const Fields& fields)
    : TableRow(ExpenseRowsTable::instance(), {sqlValue(fields.id),
                                              sqlValue(fields.portfolioId),
                                              sqlValue(fields.categoryId),
                                              sqlValue(fields.expenseDate),
                                              sqlValue(fields.serviceStartDate),
                                              sqlValue(fields.serviceEndDate),
                                              sqlValue(fields.originalAmountMinor),
                                              sqlValue(fields.originalCurrencyCode),
                                              sqlValue(fields.sourceKind),
                                              sqlValue(fields.sourceKey),
                                              sqlValue(fields.sourceFingerprint),
                                              sqlValue(fields.importLinkKey),
                                              sqlValue(fields.vendorLabel),
                                              sqlValue(fields.notes),
                                              sqlValue(fields.receiptExpectation),
                                              sqlValue(fields.reviewState),
                                              sqlValue(fields.treatmentKind),
                                              sqlValue(fields.targetKind),
                                              sqlValue(fields.targetRefId),
                                              sqlValue(fields.targetSnapshotJson),
                                              sqlValue(fields.allocationState),
                                              sqlValue(fields.authorityRevision),
                                              sqlValue(fields.createdAt),
                                              sqlValue(fields.updatedAt),
                                              sqlValue(fields.archivedAt),
                                              sqlValue(fields.paidInFullDate)}) {}

ExpenseRow::ExpenseRow(QList<SqlValue> values)
    : TableRow(ExpenseRowsTable::instance(), std::move(values)) {}

ExpenseRowsTable::ExpenseRowsTable()
    : TypedTable(expense_tables::expenseRows(), QStringLiteral("ExpenseRow")) {}

const ExpenseRowsTable& ExpenseRowsTable::instance() {
    static const ExpenseRowsTable table;
    return table;
}

std::expected<ExpenseRow, InternalPersistenceError> ExpenseRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ExpenseRow(std::move(*values));
}

}  // namespace corvel::data
