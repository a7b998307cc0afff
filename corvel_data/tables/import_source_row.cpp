#include "corvel_data/tables/import_source_row.h"

#include "corvel_data/tables/import_tables.h"

#include <utility>

namespace corvel::data {

ImportSourceRow::ImportSourceRow(const Fields& fields)
    : TableRow(ImportSourceRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.batchId), sqlValue(fields.rowIndex),
                sqlValue(fields.rowFingerprint), sqlValue(fields.sanitizedRowIdentity),
                sqlValue(fields.sourceListingKey), sqlValue(fields.mappingId),
                sqlValue(fields.propertyId), sqlValue(fields.duplicateDecision),
                sqlValue(fields.status), sqlValue(fields.safeFailureCode),
                sqlValue(fields.localStartDate), sqlValue(fields.localEndExclusiveDate),
                sqlValue(fields.currencyCode), sqlValue(fields.grossAmountMinor),
                sqlValue(fields.platformFeeMinor), sqlValue(fields.nightlySourceVersion),
                sqlValue(fields.createdAt), sqlValue(fields.updatedAt)}) {}

ImportSourceRow::ImportSourceRow(QList<SqlValue> values)
    : TableRow(ImportSourceRowsTable::instance(), std::move(values)) {}

ImportSourceRowsTable::ImportSourceRowsTable()
    : TypedTable(import_tables::importSourceRows(), QStringLiteral("ImportSourceRow"), {},
                 InsertCheck::givenValues) {}

const ImportSourceRowsTable& ImportSourceRowsTable::instance() {
    static const ImportSourceRowsTable table;
    return table;
}

std::expected<ImportSourceRow, InternalPersistenceError> ImportSourceRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ImportSourceRow(std::move(*values));
}

}  // namespace corvel::data
