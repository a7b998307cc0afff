#include "corvel_data/tables/property_listing_platform_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

PropertyListingPlatformRow::PropertyListingPlatformRow(const Fields& fields)
    : TableRow(PropertyListingPlatformRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.propertyId),
                sqlValue(fields.platformKey), sqlValue(fields.displayLabel),
                sqlValue(fields.isCustom), sqlValue(fields.version), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

PropertyListingPlatformRow::PropertyListingPlatformRow(QList<SqlValue> values)
    : TableRow(PropertyListingPlatformRowsTable::instance(), std::move(values)) {}

PropertyListingPlatformRowsCompanion::PropertyListingPlatformRowsCompanion()
    : PropertyListingPlatformRowsCompanion(Slots{}) {}

PropertyListingPlatformRowsCompanion::PropertyListingPlatformRowsCompanion(const Slots& given)
    : TableCompanion(PropertyListingPlatformRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> PropertyListingPlatformRowsCompanion::slotValues(
    const Slots& given) {
    return {given.id.sqlSlot(),          given.portfolioId.sqlSlot(),  given.propertyId.sqlSlot(),
            given.platformKey.sqlSlot(), given.displayLabel.sqlSlot(), given.isCustom.sqlSlot(),
            given.version.sqlSlot(),     given.createdAt.sqlSlot(),    given.updatedAt.sqlSlot(),
            given.archivedAt.sqlSlot()};
}

PropertyListingPlatformRowsCompanion PropertyListingPlatformRowsCompanion::insert(
    QString id, QString portfolioId, QString propertyId, QString platformKey, QString displayLabel,
    bool isCustom, std::int64_t version, QString createdAt, QString updatedAt,
    ColumnSlot<std::optional<QString>> archivedAt) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.propertyId = std::move(propertyId);
    given.platformKey = std::move(platformKey);
    given.displayLabel = std::move(displayLabel);
    given.isCustom = isCustom;
    given.version = version;
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    given.archivedAt = std::move(archivedAt);
    return PropertyListingPlatformRowsCompanion(given);
}

PropertyListingPlatformRowsTable::PropertyListingPlatformRowsTable()
    : TypedTable(scope_property_tables::propertyListingPlatformRows(),
                 QStringLiteral("PropertyListingPlatformRow"),
                 QStringLiteral("PropertyListingPlatformRowsCompanion")) {}

const PropertyListingPlatformRowsTable& PropertyListingPlatformRowsTable::instance() {
    static const PropertyListingPlatformRowsTable table;
    return table;
}

std::expected<PropertyListingPlatformRow, InternalPersistenceError>
PropertyListingPlatformRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return PropertyListingPlatformRow(std::move(*values));
}

}  // namespace corvel::data
