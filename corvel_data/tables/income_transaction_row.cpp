#include "corvel_data/tables/income_transaction_row.h"

#include "corvel_data/tables/income_stay_tables.h"

#include <utility>

namespace corvel::data {

IncomeTransactionRow::IncomeTransactionRow(const Fields& fields)
    : TableRow(
          IncomeTransactionRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.propertyId),
           sqlValue(fields.stayId), sqlValue(fields.transactionDate),
           sqlValue(fields.serviceStartDate), sqlValue(fields.serviceEndDate),
           sqlValue(fields.amountMinor), sqlValue(fields.currencyCode),
           sqlValue(fields.componentKind), sqlValue(fields.sourceKind), sqlValue(fields.sourceKey),
           sqlValue(fields.sourceFingerprint), sqlValue(fields.importLinkKey),
           sqlValue(fields.reviewState), sqlValue(fields.createdAt), sqlValue(fields.updatedAt),
           sqlValue(fields.archivedAt)}) {}

IncomeTransactionRow::IncomeTransactionRow(QList<SqlValue> values)
    : TableRow(IncomeTransactionRowsTable::instance(), std::move(values)) {}

IncomeTransactionRowsCompanion::IncomeTransactionRowsCompanion()
    : IncomeTransactionRowsCompanion(Slots{}) {}

IncomeTransactionRowsCompanion::IncomeTransactionRowsCompanion(const Slots& given)
    : TableCompanion(IncomeTransactionRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> IncomeTransactionRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.portfolioId.sqlSlot(),
            given.propertyId.sqlSlot(),
            given.stayId.sqlSlot(),
            given.transactionDate.sqlSlot(),
            given.serviceStartDate.sqlSlot(),
            given.serviceEndDate.sqlSlot(),
            given.amountMinor.sqlSlot(),
            given.currencyCode.sqlSlot(),
            given.componentKind.sqlSlot(),
            given.sourceKind.sqlSlot(),
            given.sourceKey.sqlSlot(),
            given.sourceFingerprint.sqlSlot(),
            given.importLinkKey.sqlSlot(),
            given.reviewState.sqlSlot(),
            given.createdAt.sqlSlot(),
            given.updatedAt.sqlSlot(),
            given.archivedAt.sqlSlot()};
}

IncomeTransactionRowsTable::IncomeTransactionRowsTable()
    : TypedTable(income_stay_tables::incomeTransactionRows(),
                 QStringLiteral("IncomeTransactionRow"),
                 QStringLiteral("IncomeTransactionRowsCompanion")) {}

const IncomeTransactionRowsTable& IncomeTransactionRowsTable::instance() {
    static const IncomeTransactionRowsTable table;
    return table;
}

std::expected<IncomeTransactionRow, InternalPersistenceError> IncomeTransactionRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return IncomeTransactionRow(std::move(*values));
}

}  // namespace corvel::data
