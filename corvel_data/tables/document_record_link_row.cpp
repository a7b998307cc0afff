#include "corvel_data/tables/document_record_link_row.h"

#include "corvel_data/tables/document_extraction_tables.h"

#include <utility>

namespace corvel::data {

DocumentRecordLinkRow::DocumentRecordLinkRow(const Fields& fields)
    : TableRow(
          DocumentRecordLinkRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.attachmentId),
           sqlValue(fields.confirmationId), sqlValue(fields.recordKind), sqlValue(fields.recordId),
           sqlValue(fields.idempotencyKey), sqlValue(fields.createdAt)}) {}

DocumentRecordLinkRow::DocumentRecordLinkRow(QList<SqlValue> values)
    : TableRow(DocumentRecordLinkRowsTable::instance(), std::move(values)) {}

DocumentRecordLinkRow DocumentRecordLinkRow::copyWith(const Changes& changes) const {
    return DocumentRecordLinkRow(replacedValues(
        {changes.id.sqlSlot(), changes.portfolioId.sqlSlot(), changes.attachmentId.sqlSlot(),
         changes.confirmationId.sqlSlot(), changes.recordKind.sqlSlot(), changes.recordId.sqlSlot(),
         changes.idempotencyKey.sqlSlot(), changes.createdAt.sqlSlot()}));
}

DocumentRecordLinkRowsTable::DocumentRecordLinkRowsTable()
    : TypedTable(document_extraction_tables::documentRecordLinkRows(),
                 QStringLiteral("DocumentRecordLinkRow")) {}

const DocumentRecordLinkRowsTable& DocumentRecordLinkRowsTable::instance() {
    static const DocumentRecordLinkRowsTable table;
    return table;
}

std::expected<DocumentRecordLinkRow, InternalPersistenceError> DocumentRecordLinkRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DocumentRecordLinkRow(std::move(*values));
}

}  // namespace corvel::data
