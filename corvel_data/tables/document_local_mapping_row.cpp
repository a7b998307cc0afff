#include "corvel_data/tables/document_local_mapping_row.h"

#include "corvel_data/tables/document_extraction_tables.h"

#include <utility>

namespace corvel::data {

DocumentLocalMappingRow::DocumentLocalMappingRow(const Fields& fields)
    : TableRow(
          DocumentLocalMappingRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.kind),
           sqlValue(fields.sourceKey), sqlValue(fields.targetRecordId), sqlValue(fields.version),
           sqlValue(fields.status), sqlValue(fields.sourceProvenance), sqlValue(fields.createdAt),
           sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

DocumentLocalMappingRow::DocumentLocalMappingRow(QList<SqlValue> values)
    : TableRow(DocumentLocalMappingRowsTable::instance(), std::move(values)) {}

DocumentLocalMappingRow DocumentLocalMappingRow::copyWith(const Changes& changes) const {
    return DocumentLocalMappingRow(replacedValues(
        {changes.id.sqlSlot(), changes.portfolioId.sqlSlot(), changes.kind.sqlSlot(),
         changes.sourceKey.sqlSlot(), changes.targetRecordId.sqlSlot(), changes.version.sqlSlot(),
         changes.status.sqlSlot(), changes.sourceProvenance.sqlSlot(), changes.createdAt.sqlSlot(),
         changes.updatedAt.sqlSlot(), changes.archivedAt.sqlSlot()}));
}

DocumentLocalMappingRowsTable::DocumentLocalMappingRowsTable()
    : TypedTable(document_extraction_tables::documentLocalMappingRows(),
                 QStringLiteral("DocumentLocalMappingRow")) {}

const DocumentLocalMappingRowsTable& DocumentLocalMappingRowsTable::instance() {
    static const DocumentLocalMappingRowsTable table;
    return table;
}

std::expected<DocumentLocalMappingRow, InternalPersistenceError> DocumentLocalMappingRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DocumentLocalMappingRow(std::move(*values));
}

}  // namespace corvel::data
