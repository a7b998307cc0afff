#include "corvel_data/tables/dashboard_widget_instance_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

DashboardWidgetInstanceRow::DashboardWidgetInstanceRow(const Fields& fields)
    : TableRow(DashboardWidgetInstanceRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.dashboardId), sqlValue(fields.stableWidgetId),
                sqlValue(fields.widgetTypeId), sqlValue(fields.orderKey), sqlValue(fields.sizeId),
                sqlValue(fields.enabled), sqlValue(fields.configurationJson),
                sqlValue(fields.configurationVersion), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

DashboardWidgetInstanceRow::DashboardWidgetInstanceRow(QList<SqlValue> values)
    : TableRow(DashboardWidgetInstanceRowsTable::instance(), std::move(values)) {}

DashboardWidgetInstanceRowsTable::DashboardWidgetInstanceRowsTable()
    : TypedTable(configuration_analysis_tables::dashboardWidgetInstanceRows(),
                 QStringLiteral("DashboardWidgetInstanceRow")) {}

const DashboardWidgetInstanceRowsTable& DashboardWidgetInstanceRowsTable::instance() {
    static const DashboardWidgetInstanceRowsTable table;
    return table;
}

std::expected<DashboardWidgetInstanceRow, InternalPersistenceError>
DashboardWidgetInstanceRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DashboardWidgetInstanceRow(std::move(*values));
}

}  // namespace corvel::data
