#include "corvel_data/tables/dashboard_definition_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

DashboardDefinitionRow::DashboardDefinitionRow(const Fields& fields)
    : TableRow(
          DashboardDefinitionRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.stableDashboardId),
           sqlValue(fields.displayName), sqlValue(fields.kind), sqlValue(fields.bindingKind),
           sqlValue(fields.scopeTargetId), sqlValue(fields.selectedPropertyIdsJson),
           sqlValue(fields.configurationVersion), sqlValue(fields.configurationSchemaVersion),
           sqlValue(fields.lifecycleState), sqlValue(fields.createdAt), sqlValue(fields.updatedAt),
           sqlValue(fields.archivedAt)}) {}

DashboardDefinitionRow::DashboardDefinitionRow(QList<SqlValue> values)
    : TableRow(DashboardDefinitionRowsTable::instance(), std::move(values)) {}

DashboardDefinitionRowsTable::DashboardDefinitionRowsTable()
    : TypedTable(configuration_analysis_tables::dashboardDefinitionRows(),
                 QStringLiteral("DashboardDefinitionRow")) {}

const DashboardDefinitionRowsTable& DashboardDefinitionRowsTable::instance() {
    static const DashboardDefinitionRowsTable table;
    return table;
}

std::expected<DashboardDefinitionRow, InternalPersistenceError> DashboardDefinitionRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DashboardDefinitionRow(std::move(*values));
}

}  // namespace corvel::data
