#include "corvel_data/tables/import_batch_row.h"

#include "corvel_data/tables/import_tables.h"

#include <utility>

namespace corvel::data {

ImportBatchRow::ImportBatchRow(const Fields& fields)
    : TableRow(ImportBatchRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.sourceProfileId),
                sqlValue(fields.sourceProfileVersion), sqlValue(fields.fileHash),
                sqlValue(fields.fileDuplicateDecision), sqlValue(fields.previewStatus),
                sqlValue(fields.commitStatus), sqlValue(fields.rollbackStatus),
                sqlValue(fields.idempotencyKey), sqlValue(fields.commitIdempotencyKey),
                sqlValue(fields.rollbackIdempotencyKey), sqlValue(fields.safeFailureCode),
                sqlValue(fields.createdAt), sqlValue(fields.updatedAt),
                sqlValue(fields.committedAt), sqlValue(fields.rolledBackAt)}) {}

ImportBatchRow::ImportBatchRow(QList<SqlValue> values)
    : TableRow(ImportBatchRowsTable::instance(), std::move(values)) {}

ImportBatchRowsTable::ImportBatchRowsTable()
    : TypedTable(import_tables::importBatchRows(), QStringLiteral("ImportBatchRow"), {},
                 InsertCheck::givenValues) {}

const ImportBatchRowsTable& ImportBatchRowsTable::instance() {
    static const ImportBatchRowsTable table;
    return table;
}

std::expected<ImportBatchRow, InternalPersistenceError> ImportBatchRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ImportBatchRow(std::move(*values));
}

}  // namespace corvel::data
