#include "corvel_data/tables/local_metric_target_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

LocalMetricTargetRow::LocalMetricTargetRow(const Fields& fields)
    : TableRow(
          LocalMetricTargetRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.metricId),
           sqlValue(fields.scopeKind), sqlValue(fields.targetId), sqlValue(fields.valueNumerator),
           sqlValue(fields.valueScale), sqlValue(fields.valueKind), sqlValue(fields.currencyCode),
           sqlValue(fields.notes), sqlValue(fields.sourceKind), sqlValue(fields.effectiveFrom),
           sqlValue(fields.effectiveTo), sqlValue(fields.createdAt), sqlValue(fields.archivedAt)}) {
}

LocalMetricTargetRow::LocalMetricTargetRow(QList<SqlValue> values)
    : TableRow(LocalMetricTargetRowsTable::instance(), std::move(values)) {}

LocalMetricTargetRowsTable::LocalMetricTargetRowsTable()
    : TypedTable(configuration_analysis_tables::localMetricTargetRows(),
                 QStringLiteral("LocalMetricTargetRow")) {}

const LocalMetricTargetRowsTable& LocalMetricTargetRowsTable::instance() {
    static const LocalMetricTargetRowsTable table;
    return table;
}

std::expected<LocalMetricTargetRow, InternalPersistenceError> LocalMetricTargetRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return LocalMetricTargetRow(std::move(*values));
}

}  // namespace corvel::data
