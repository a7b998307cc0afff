#include "corvel_data/tables/saved_ranking_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

SavedRankingRow::SavedRankingRow(const Fields& fields)
    : TableRow(
          SavedRankingRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.displayName),
           sqlValue(fields.entityTypeId), sqlValue(fields.periodPresetId),
           sqlValue(fields.periodStart), sqlValue(fields.periodEndExclusive),
           sqlValue(fields.metricId), sqlValue(fields.categoryId), sqlValue(fields.basisId),
           sqlValue(fields.directionId), sqlValue(fields.sharedCostHandlingId),
           sqlValue(fields.tiePolicyId), sqlValue(fields.unavailablePolicyId),
           sqlValue(fields.overlapDisclosureJson), sqlValue(fields.configurationVersion),
           sqlValue(fields.createdAt), sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

SavedRankingRow::SavedRankingRow(QList<SqlValue> values)
    : TableRow(SavedRankingRowsTable::instance(), std::move(values)) {}

SavedRankingRowsTable::SavedRankingRowsTable()
    : TypedTable(configuration_analysis_tables::savedRankingRows(),
                 QStringLiteral("SavedRankingRow")) {}

const SavedRankingRowsTable& SavedRankingRowsTable::instance() {
    static const SavedRankingRowsTable table;
    return table;
}

std::expected<SavedRankingRow, InternalPersistenceError> SavedRankingRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return SavedRankingRow(std::move(*values));
}

}  // namespace corvel::data
