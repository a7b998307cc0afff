#include "corvel_data/tables/expense_category_row.h"

#include "corvel_data/tables/expense_tables.h"

#include <utility>

namespace corvel::data {

ExpenseCategoryRow::ExpenseCategoryRow(const Fields& fields)
    : TableRow(
          ExpenseCategoryRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.origin),
           sqlValue(fields.builtInKey), sqlValue(fields.displayName), sqlValue(fields.displayOrder),
           sqlValue(fields.receiptExpectation), sqlValue(fields.allowedTreatmentsJson),
           sqlValue(fields.createdAt), sqlValue(fields.updatedAt), sqlValue(fields.archivedAt),
           sqlValue(fields.isUtilityService)}) {}

ExpenseCategoryRow::ExpenseCategoryRow(QList<SqlValue> values)
    : TableRow(ExpenseCategoryRowsTable::instance(), std::move(values)) {}

ExpenseCategoryRowsCompanion::ExpenseCategoryRowsCompanion()
    : ExpenseCategoryRowsCompanion(Slots{}) {}

ExpenseCategoryRowsCompanion::ExpenseCategoryRowsCompanion(const Slots& given)
    : TableCompanion(ExpenseCategoryRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> ExpenseCategoryRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.portfolioId.sqlSlot(),
            given.origin.sqlSlot(),
            given.builtInKey.sqlSlot(),
            given.displayName.sqlSlot(),
            given.displayOrder.sqlSlot(),
            given.receiptExpectation.sqlSlot(),
            given.allowedTreatmentsJson.sqlSlot(),
            given.createdAt.sqlSlot(),
            given.updatedAt.sqlSlot(),
            given.archivedAt.sqlSlot(),
            given.isUtilityService.sqlSlot()};
}

ExpenseCategoryRowsTable::ExpenseCategoryRowsTable()
    : TypedTable(expense_tables::expenseCategoryRows(), QStringLiteral("ExpenseCategoryRow"),
                 QStringLiteral("ExpenseCategoryRowsCompanion")) {}

const ExpenseCategoryRowsTable& ExpenseCategoryRowsTable::instance() {
    static const ExpenseCategoryRowsTable table;
    return table;
}

std::expected<ExpenseCategoryRow, InternalPersistenceError> ExpenseCategoryRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ExpenseCategoryRow(std::move(*values));
}

}  // namespace corvel::data
