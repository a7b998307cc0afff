#include "corvel_data/tables/document_page_row.h"

#include "corvel_data/tables/document_extraction_tables.h"

#include <utility>

namespace corvel::data {

DocumentPageRow::DocumentPageRow(const Fields& fields)
    : TableRow(DocumentPageRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.jobId), sqlValue(fields.pageIndex),
                sqlValue(fields.widthPixels), sqlValue(fields.heightPixels),
                sqlValue(fields.qualityState), sqlValue(fields.createdAt)}) {}

DocumentPageRow::DocumentPageRow(QList<SqlValue> values)
    : TableRow(DocumentPageRowsTable::instance(), std::move(values)) {}

DocumentPageRow DocumentPageRow::copyWith(const Changes& changes) const {
    return DocumentPageRow(
        replacedValues({changes.id.sqlSlot(), changes.jobId.sqlSlot(), changes.pageIndex.sqlSlot(),
                        changes.widthPixels.sqlSlot(), changes.heightPixels.sqlSlot(),
                        changes.qualityState.sqlSlot(), changes.createdAt.sqlSlot()}));
}

DocumentPageRowsTable::DocumentPageRowsTable()
    : TypedTable(document_extraction_tables::documentPageRows(),
                 QStringLiteral("DocumentPageRow")) {}

const DocumentPageRowsTable& DocumentPageRowsTable::instance() {
    static const DocumentPageRowsTable table;
    return table;
}

std::expected<DocumentPageRow, InternalPersistenceError> DocumentPageRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DocumentPageRow(std::move(*values));
}

}  // namespace corvel::data
