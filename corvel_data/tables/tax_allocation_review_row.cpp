#include "corvel_data/tables/tax_allocation_review_row.h"

#include "corvel_data/tables/counterparty_tax_tables.h"

#include <utility>

namespace corvel::data {

TaxAllocationReviewRow::TaxAllocationReviewRow(const Fields& fields)
    : TableRow(
          TaxAllocationReviewRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.taxYearRecordId), sqlValue(fields.recordKindId),
           sqlValue(fields.recordId), sqlValue(fields.state), sqlValue(fields.notes),
           sqlValue(fields.createdAt), sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

TaxAllocationReviewRow::TaxAllocationReviewRow(QList<SqlValue> values)
    : TableRow(TaxAllocationReviewRowsTable::instance(), std::move(values)) {}

TaxAllocationReviewRowsCompanion::TaxAllocationReviewRowsCompanion()
    : TaxAllocationReviewRowsCompanion(Slots{}) {}

TaxAllocationReviewRowsCompanion::TaxAllocationReviewRowsCompanion(const Slots& given)
    : TableCompanion(TaxAllocationReviewRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> TaxAllocationReviewRowsCompanion::slotValues(const Slots& given) {
    return {
        given.id.sqlSlot(),        given.taxYearRecordId.sqlSlot(), given.recordKindId.sqlSlot(),
        given.recordId.sqlSlot(),  given.state.sqlSlot(),           given.notes.sqlSlot(),
        given.createdAt.sqlSlot(), given.updatedAt.sqlSlot(),       given.archivedAt.sqlSlot()};
}

TaxAllocationReviewRowsCompanion TaxAllocationReviewRowsCompanion::insert(
    QString id, QString taxYearRecordId, QString recordKindId, QString recordId, QString state,
    QString createdAt, QString updatedAt, ColumnSlot<std::optional<QString>> notes,
    ColumnSlot<std::optional<QString>> archivedAt) {
    Slots given;
    given.id = std::move(id);
    given.taxYearRecordId = std::move(taxYearRecordId);
    given.recordKindId = std::move(recordKindId);
    given.recordId = std::move(recordId);
    given.state = std::move(state);
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    given.notes = std::move(notes);
    given.archivedAt = std::move(archivedAt);
    return TaxAllocationReviewRowsCompanion(given);
}

TaxAllocationReviewRowsTable::TaxAllocationReviewRowsTable()
    : TypedTable(counterparty_tax_tables::taxAllocationReviewRows(),
                 QStringLiteral("TaxAllocationReviewRow"),
                 QStringLiteral("TaxAllocationReviewRowsCompanion")) {}

const TaxAllocationReviewRowsTable& TaxAllocationReviewRowsTable::instance() {
    static const TaxAllocationReviewRowsTable table;
    return table;
}

std::expected<TaxAllocationReviewRow, InternalPersistenceError> TaxAllocationReviewRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return TaxAllocationReviewRow(std::move(*values));
}

}  // namespace corvel::data
