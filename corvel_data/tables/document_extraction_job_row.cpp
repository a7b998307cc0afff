#include "corvel_data/tables/document_extraction_job_row.h"

#include "corvel_data/tables/document_extraction_tables.h"

#include <utility>

namespace corvel::data {

DocumentExtractionJobRow::DocumentExtractionJobRow(const Fields& fields)
    : TableRow(
          DocumentExtractionJobRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.attachmentId),
           sqlValue(fields.engineId), sqlValue(fields.engineVersion), sqlValue(fields.profileId),
           sqlValue(fields.profileVersion), sqlValue(fields.status), sqlValue(fields.pageCount),
           sqlValue(fields.idempotencyKey), sqlValue(fields.safeFailureCode),
           sqlValue(fields.createdAt), sqlValue(fields.updatedAt), sqlValue(fields.completedAt)}) {}

DocumentExtractionJobRow::DocumentExtractionJobRow(QList<SqlValue> values)
    : TableRow(DocumentExtractionJobRowsTable::instance(), std::move(values)) {}

DocumentExtractionJobRow DocumentExtractionJobRow::copyWith(const Changes& changes) const {
    return DocumentExtractionJobRow(replacedValues(
        {changes.id.sqlSlot(), changes.portfolioId.sqlSlot(), changes.attachmentId.sqlSlot(),
         changes.engineId.sqlSlot(), changes.engineVersion.sqlSlot(), changes.profileId.sqlSlot(),
         changes.profileVersion.sqlSlot(), changes.status.sqlSlot(), changes.pageCount.sqlSlot(),
         changes.idempotencyKey.sqlSlot(), changes.safeFailureCode.sqlSlot(),
         changes.createdAt.sqlSlot(), changes.updatedAt.sqlSlot(), changes.completedAt.sqlSlot()}));
}

DocumentExtractionJobRowsTable::DocumentExtractionJobRowsTable()
    : TypedTable(document_extraction_tables::documentExtractionJobRows(),
                 QStringLiteral("DocumentExtractionJobRow")) {}

const DocumentExtractionJobRowsTable& DocumentExtractionJobRowsTable::instance() {
    static const DocumentExtractionJobRowsTable table;
    return table;
}

std::expected<DocumentExtractionJobRow, InternalPersistenceError>
DocumentExtractionJobRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DocumentExtractionJobRow(std::move(*values));
}

}  // namespace corvel::data
