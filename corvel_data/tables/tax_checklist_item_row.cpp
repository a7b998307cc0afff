#include "corvel_data/tables/tax_checklist_item_row.h"

#include "corvel_data/tables/counterparty_tax_tables.h"

#include <utility>

namespace corvel::data {

TaxChecklistItemRow::TaxChecklistItemRow(const Fields& fields)
    : TableRow(
          TaxChecklistItemRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.taxYearRecordId), sqlValue(fields.stableItemId),
           sqlValue(fields.displayLabel), sqlValue(fields.expectedDocumentKindId),
           sqlValue(fields.state), sqlValue(fields.linkedAttachmentId), sqlValue(fields.createdAt),
           sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

TaxChecklistItemRow::TaxChecklistItemRow(QList<SqlValue> values)
    : TableRow(TaxChecklistItemRowsTable::instance(), std::move(values)) {}

TaxChecklistItemRowsCompanion::TaxChecklistItemRowsCompanion()
    : TaxChecklistItemRowsCompanion(Slots{}) {}

TaxChecklistItemRowsCompanion::TaxChecklistItemRowsCompanion(const Slots& given)
    : TableCompanion(TaxChecklistItemRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> TaxChecklistItemRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.taxYearRecordId.sqlSlot(),
            given.stableItemId.sqlSlot(),
            given.displayLabel.sqlSlot(),
            given.expectedDocumentKindId.sqlSlot(),
            given.state.sqlSlot(),
            given.linkedAttachmentId.sqlSlot(),
            given.createdAt.sqlSlot(),
            given.updatedAt.sqlSlot(),
            given.archivedAt.sqlSlot()};
}

TaxChecklistItemRowsCompanion TaxChecklistItemRowsCompanion::insert(
    QString id, QString taxYearRecordId, QString stableItemId, QString displayLabel, QString state,
    QString createdAt, QString updatedAt, ColumnSlot<std::optional<QString>> expectedDocumentKindId,
    ColumnSlot<std::optional<QString>> linkedAttachmentId,
    ColumnSlot<std::optional<QString>> archivedAt) {
    Slots given;
    given.id = std::move(id);
    given.taxYearRecordId = std::move(taxYearRecordId);
    given.stableItemId = std::move(stableItemId);
    given.displayLabel = std::move(displayLabel);
    given.state = std::move(state);
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    given.expectedDocumentKindId = std::move(expectedDocumentKindId);
    given.linkedAttachmentId = std::move(linkedAttachmentId);
    given.archivedAt = std::move(archivedAt);
    return TaxChecklistItemRowsCompanion(given);
}

TaxChecklistItemRowsTable::TaxChecklistItemRowsTable()
    : TypedTable(counterparty_tax_tables::taxChecklistItemRows(),
                 QStringLiteral("TaxChecklistItemRow"),
                 QStringLiteral("TaxChecklistItemRowsCompanion")) {}

const TaxChecklistItemRowsTable& TaxChecklistItemRowsTable::instance() {
    static const TaxChecklistItemRowsTable table;
    return table;
}

std::expected<TaxChecklistItemRow, InternalPersistenceError> TaxChecklistItemRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return TaxChecklistItemRow(std::move(*values));
}

}  // namespace corvel::data
