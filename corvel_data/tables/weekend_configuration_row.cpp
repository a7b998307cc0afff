#include "corvel_data/tables/weekend_configuration_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

WeekendConfigurationRow::WeekendConfigurationRow(const Fields& fields)
    : TableRow(
          WeekendConfigurationRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.propertyId),
           sqlValue(fields.weekendDaysMask), sqlValue(fields.notes), sqlValue(fields.sourceKind),
           sqlValue(fields.effectiveFrom), sqlValue(fields.effectiveTo), sqlValue(fields.createdAt),
           sqlValue(fields.archivedAt)}) {}

WeekendConfigurationRow::WeekendConfigurationRow(QList<SqlValue> values)
    : TableRow(WeekendConfigurationRowsTable::instance(), std::move(values)) {}

WeekendConfigurationRowsCompanion::WeekendConfigurationRowsCompanion()
    : WeekendConfigurationRowsCompanion(Slots{}) {}

WeekendConfigurationRowsCompanion::WeekendConfigurationRowsCompanion(const Slots& given)
    : TableCompanion(WeekendConfigurationRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> WeekendConfigurationRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.portfolioId.sqlSlot(),
            given.propertyId.sqlSlot(),
            given.weekendDaysMask.sqlSlot(),
            given.notes.sqlSlot(),
            given.sourceKind.sqlSlot(),
            given.effectiveFrom.sqlSlot(),
            given.effectiveTo.sqlSlot(),
            given.createdAt.sqlSlot(),
            given.archivedAt.sqlSlot()};
}

WeekendConfigurationRowsTable::WeekendConfigurationRowsTable()
    : TypedTable(scope_property_tables::weekendConfigurationRows(),
                 QStringLiteral("WeekendConfigurationRow"),
                 QStringLiteral("WeekendConfigurationRowsCompanion")) {}

const WeekendConfigurationRowsTable& WeekendConfigurationRowsTable::instance() {
    static const WeekendConfigurationRowsTable table;
    return table;
}

std::expected<WeekendConfigurationRow, InternalPersistenceError> WeekendConfigurationRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return WeekendConfigurationRow(std::move(*values));
}

}  // namespace corvel::data
