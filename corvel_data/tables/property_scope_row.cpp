#include "corvel_data/tables/property_scope_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

PropertyScopeRow::PropertyScopeRow(const Fields& fields)
    : TableRow(PropertyScopeRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.displayName),
                sqlValue(fields.currencyCode), sqlValue(fields.timeZoneId),
                sqlValue(fields.sourceListingKey), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

PropertyScopeRow::PropertyScopeRow(QList<SqlValue> values)
    : TableRow(PropertyScopeRowsTable::instance(), std::move(values)) {}

PropertyScopeRowsCompanion::PropertyScopeRowsCompanion() : PropertyScopeRowsCompanion(Slots{}) {}

PropertyScopeRowsCompanion::PropertyScopeRowsCompanion(const Slots& given)
    : TableCompanion(PropertyScopeRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> PropertyScopeRowsCompanion::slotValues(const Slots& given) {
    return {
        given.id.sqlSlot(),           given.portfolioId.sqlSlot(), given.displayName.sqlSlot(),
        given.currencyCode.sqlSlot(), given.timeZoneId.sqlSlot(),  given.sourceListingKey.sqlSlot(),
        given.createdAt.sqlSlot(),    given.updatedAt.sqlSlot(),   given.archivedAt.sqlSlot()};
}

PropertyScopeRowsCompanion PropertyScopeRowsCompanion::insert(
    QString id, QString portfolioId, QString displayName, QString currencyCode, QString timeZoneId,
    QString createdAt, QString updatedAt, ColumnSlot<std::optional<QString>> sourceListingKey) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.displayName = std::move(displayName);
    given.currencyCode = std::move(currencyCode);
    given.timeZoneId = std::move(timeZoneId);
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    given.sourceListingKey = std::move(sourceListingKey);
    return PropertyScopeRowsCompanion(given);
}

PropertyScopeRowsTable::PropertyScopeRowsTable()
    : TypedTable(scope_property_tables::propertyScopeRows(), QStringLiteral("PropertyScopeRow"),
                 QStringLiteral("PropertyScopeRowsCompanion")) {}

const PropertyScopeRowsTable& PropertyScopeRowsTable::instance() {
    static const PropertyScopeRowsTable table;
    return table;
}

std::expected<PropertyScopeRow, InternalPersistenceError> PropertyScopeRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return PropertyScopeRow(std::move(*values));
}

}  // namespace corvel::data
