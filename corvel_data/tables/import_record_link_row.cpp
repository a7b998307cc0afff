#include "corvel_data/tables/import_record_link_row.h"

#include "corvel_data/tables/import_tables.h"

#include <utility>

namespace corvel::data {

ImportRecordLinkRow::ImportRecordLinkRow(const Fields& fields)
    : TableRow(ImportRecordLinkRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.batchId),
                sqlValue(fields.rowId), sqlValue(fields.recordKind), sqlValue(fields.recordId),
                sqlValue(fields.authorityTokenAtCommit), sqlValue(fields.idempotencyKey),
                sqlValue(fields.createdAt), sqlValue(fields.rolledBackAt)}) {}

ImportRecordLinkRow::ImportRecordLinkRow(QList<SqlValue> values)
    : TableRow(ImportRecordLinkRowsTable::instance(), std::move(values)) {}

ImportRecordLinkRowsTable::ImportRecordLinkRowsTable()
    : TypedTable(import_tables::importRecordLinkRows(), QStringLiteral("ImportRecordLinkRow"), {},
                 InsertCheck::givenValues) {}

const ImportRecordLinkRowsTable& ImportRecordLinkRowsTable::instance() {
    static const ImportRecordLinkRowsTable table;
    return table;
}

std::expected<ImportRecordLinkRow, InternalPersistenceError> ImportRecordLinkRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ImportRecordLinkRow(std::move(*values));
}

}  // namespace corvel::data
