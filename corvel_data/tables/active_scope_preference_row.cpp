#include "corvel_data/tables/active_scope_preference_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

ActiveScopePreferenceRow::ActiveScopePreferenceRow(const Fields& fields)
    : TableRow(ActiveScopePreferenceRowsTable::instance(),
               {sqlValue(fields.portfolioId), sqlValue(fields.scopeKind), sqlValue(fields.targetId),
                sqlValue(fields.selectedPropertyIdsJson), sqlValue(fields.defaultDashboardId),
                sqlValue(fields.fallbackReason), sqlValue(fields.updatedAt)}) {}

ActiveScopePreferenceRow::ActiveScopePreferenceRow(QList<SqlValue> values)
    : TableRow(ActiveScopePreferenceRowsTable::instance(), std::move(values)) {}

ActiveScopePreferenceRowsTable::ActiveScopePreferenceRowsTable()
    : TypedTable(scope_property_tables::activeScopePreferenceRows(),
                 QStringLiteral("ActiveScopePreferenceRow")) {}

const ActiveScopePreferenceRowsTable& ActiveScopePreferenceRowsTable::instance() {
    static const ActiveScopePreferenceRowsTable table;
    return table;
}

std::expected<ActiveScopePreferenceRow, InternalPersistenceError>
ActiveScopePreferenceRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return ActiveScopePreferenceRow(std::move(*values));
}

}  // namespace corvel::data
