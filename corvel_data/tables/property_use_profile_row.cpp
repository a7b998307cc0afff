#include "corvel_data/tables/property_use_profile_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

PropertyUseProfileRow::PropertyUseProfileRow(const Fields& fields)
    : TableRow(
          PropertyUseProfileRowsTable::instance(),
          {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.propertyId),
           sqlValue(fields.totalAreaMilliunits), sqlValue(fields.rentalAreaMilliunits),
           sqlValue(fields.areaUnit), sqlValue(fields.dedicatedRental),
           sqlValue(fields.optionalPercentageBasisPoints), sqlValue(fields.percentageProvenance),
           sqlValue(fields.notes), sqlValue(fields.sourceKind), sqlValue(fields.effectiveFrom),
           sqlValue(fields.effectiveTo), sqlValue(fields.createdAt), sqlValue(fields.archivedAt)}) {
}

PropertyUseProfileRow::PropertyUseProfileRow(QList<SqlValue> values)
    : TableRow(PropertyUseProfileRowsTable::instance(), std::move(values)) {}

PropertyUseProfileRowsCompanion::PropertyUseProfileRowsCompanion()
    : PropertyUseProfileRowsCompanion(Slots{}) {}

PropertyUseProfileRowsCompanion::PropertyUseProfileRowsCompanion(const Slots& given)
    : TableCompanion(PropertyUseProfileRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> PropertyUseProfileRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.portfolioId.sqlSlot(),
            given.propertyId.sqlSlot(),
            given.totalAreaMilliunits.sqlSlot(),
            given.rentalAreaMilliunits.sqlSlot(),
            given.areaUnit.sqlSlot(),
            given.dedicatedRental.sqlSlot(),
            given.optionalPercentageBasisPoints.sqlSlot(),
            given.percentageProvenance.sqlSlot(),
            given.notes.sqlSlot(),
            given.sourceKind.sqlSlot(),
            given.effectiveFrom.sqlSlot(),
            given.effectiveTo.sqlSlot(),
            given.createdAt.sqlSlot(),
            given.archivedAt.sqlSlot()};
}

PropertyUseProfileRowsTable::PropertyUseProfileRowsTable()
    : TypedTable(scope_property_tables::propertyUseProfileRows(),
                 QStringLiteral("PropertyUseProfileRow"),
                 QStringLiteral("PropertyUseProfileRowsCompanion")) {}

const PropertyUseProfileRowsTable& PropertyUseProfileRowsTable::instance() {
    static const PropertyUseProfileRowsTable table;
    return table;
}

std::expected<PropertyUseProfileRow, InternalPersistenceError> PropertyUseProfileRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return PropertyUseProfileRow(std::move(*values));
}

}  // namespace corvel::data
