#include "corvel_data/tables/property_group_scope_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

PropertyGroupScopeRow::PropertyGroupScopeRow(const Fields& fields)
    : TableRow(
          PropertyGroupScopeRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.displayName),
           sqlValue(fields.createdAt), sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

PropertyGroupScopeRow::PropertyGroupScopeRow(QList<SqlValue> values)
    : TableRow(PropertyGroupScopeRowsTable::instance(), std::move(values)) {}

PropertyGroupScopeRowsCompanion::PropertyGroupScopeRowsCompanion()
    : PropertyGroupScopeRowsCompanion(Slots{}) {}

PropertyGroupScopeRowsCompanion::PropertyGroupScopeRowsCompanion(const Slots& given)
    : TableCompanion(PropertyGroupScopeRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> PropertyGroupScopeRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),        given.portfolioId.sqlSlot(), given.displayName.sqlSlot(),
            given.createdAt.sqlSlot(), given.updatedAt.sqlSlot(),   given.archivedAt.sqlSlot()};
}

PropertyGroupScopeRowsCompanion PropertyGroupScopeRowsCompanion::insert(
    QString id, QString portfolioId, QString displayName, QString createdAt, QString updatedAt) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.displayName = std::move(displayName);
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    return PropertyGroupScopeRowsCompanion(given);
}

PropertyGroupScopeRowsTable::PropertyGroupScopeRowsTable()
    : TypedTable(scope_property_tables::propertyGroupScopeRows(),
                 QStringLiteral("PropertyGroupScopeRow"),
                 QStringLiteral("PropertyGroupScopeRowsCompanion")) {}

const PropertyGroupScopeRowsTable& PropertyGroupScopeRowsTable::instance() {
    static const PropertyGroupScopeRowsTable table;
    return table;
}

std::expected<PropertyGroupScopeRow, InternalPersistenceError> PropertyGroupScopeRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return PropertyGroupScopeRow(std::move(*values));
}

}  // namespace corvel::data
