#include "corvel_data/tables/saved_comparison_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

SavedComparisonRow::SavedComparisonRow(const Fields& fields)
    : TableRow(SavedComparisonRowsTable::instance(), {sqlValue(fields.id),
                                                      sqlValue(fields.portfolioId),
                                                      sqlValue(fields.displayName),
                                                      sqlValue(fields.periodAPresetId),
                                                      sqlValue(fields.periodAStart),
                                                      sqlValue(fields.periodAEndExclusive),
                                                      sqlValue(fields.periodBPresetId),
                                                      sqlValue(fields.periodBStart),
                                                      sqlValue(fields.periodBEndExclusive),
                                                      sqlValue(fields.scopeKind),
                                                      sqlValue(fields.selectionJson),
                                                      sqlValue(fields.metricIdsJson),
                                                      sqlValue(fields.categoryIdsJson),
                                                      sqlValue(fields.basisId),
                                                      sqlValue(fields.provenanceFiltersJson),
                                                      sqlValue(fields.dateTagIdsJson),
                                                      sqlValue(fields.partialPeriods),
                                                      sqlValue(fields.equivalentPeriods),
                                                      sqlValue(fields.configurationVersion),
                                                      sqlValue(fields.createdAt),
                                                      sqlValue(fields.updatedAt),
                                                      sqlValue(fields.archivedAt)}) {}

SavedComparisonRow::SavedComparisonRow(QList<SqlValue> values)
    : TableRow(SavedComparisonRowsTable::instance(), std::move(values)) {}

SavedComparisonRowsTable::SavedComparisonRowsTable()
    : TypedTable(configuration_analysis_tables::savedComparisonRows(),
                 QStringLiteral("SavedComparisonRow")) {}

const SavedComparisonRowsTable& SavedComparisonRowsTable::instance() {
    static const SavedComparisonRowsTable table;
    return table;
}

std::expected<SavedComparisonRow, InternalPersistenceError> SavedComparisonRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return SavedComparisonRow(std::move(*values));
}

}  // namespace corvel::data
