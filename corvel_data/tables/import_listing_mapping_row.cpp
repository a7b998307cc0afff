#include "corvel_data/tables/import_listing_mapping_row.h"

#include "corvel_data/tables/import_tables.h"

#include <utility>

namespace corvel::data {

ImportListingMappingRow::ImportListingMappingRow(const Fields& fields)
    : TableRow(
          ImportListingMappingRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.sourceProfileId),
           sqlValue(fields.sourceListingKey), sqlValue(fields.propertyId), sqlValue(fields.state),
           sqlValue(fields.status), sqlValue(fields.userConfirmed), sqlValue(fields.version),
           sqlValue(fields.sourceProvenance), sqlValue(fields.createdAt),
           sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

ImportListingMappingRow::ImportListingMappingRow(QList<SqlValue> values)
    : TableRow(ImportListingMappingRowsTable::instance(), std::move(values)) {}

ImportListingMappingRowsTable::ImportListingMappingRowsTable()
    : TypedTable(import_tables::importListingMappingRows(),
                 QStringLiteral("ImportListingMappingRow"), {}, InsertCheck::givenValues) {}

const ImportListingMappingRowsTable& ImportListingMappingRowsTable::instance() {
    static const ImportListingMappingRowsTable table;
    return table;
}

std::expected<ImportListingMappingRow, InternalPersistenceError> ImportListingMappingRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ImportListingMappingRow(std::move(*values));
}

}  // namespace corvel::data
