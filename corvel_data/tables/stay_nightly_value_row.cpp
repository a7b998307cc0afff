#include "corvel_data/tables/stay_nightly_value_row.h"

#include "corvel_data/tables/income_stay_tables.h"

#include <utility>

namespace corvel::data {

StayNightlyValueRow::StayNightlyValueRow(const Fields& fields)
    : TableRow(StayNightlyValueRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.stayId), sqlValue(fields.propertyId),
                sqlValue(fields.localDate), sqlValue(fields.amountMinor),
                sqlValue(fields.currencyCode), sqlValue(fields.provenanceState),
                sqlValue(fields.provenanceVersion), sqlValue(fields.calculationVersion),
                sqlValue(fields.remainderPolicy), sqlValue(fields.remainderRank),
                sqlValue(fields.sourceKey), sqlValue(fields.createdAt)}) {}

StayNightlyValueRow::StayNightlyValueRow(QList<SqlValue> values)
    : TableRow(StayNightlyValueRowsTable::instance(), std::move(values)) {}

StayNightlyValueRowsCompanion::StayNightlyValueRowsCompanion()
    : StayNightlyValueRowsCompanion(Slots{}) {}

StayNightlyValueRowsCompanion::StayNightlyValueRowsCompanion(const Slots& given)
    : TableCompanion(StayNightlyValueRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> StayNightlyValueRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.stayId.sqlSlot(),
            given.propertyId.sqlSlot(),
            given.localDate.sqlSlot(),
            given.amountMinor.sqlSlot(),
            given.currencyCode.sqlSlot(),
            given.provenanceState.sqlSlot(),
            given.provenanceVersion.sqlSlot(),
            given.calculationVersion.sqlSlot(),
            given.remainderPolicy.sqlSlot(),
            given.remainderRank.sqlSlot(),
            given.sourceKey.sqlSlot(),
            given.createdAt.sqlSlot()};
}

StayNightlyValueRowsTable::StayNightlyValueRowsTable()
    : TypedTable(income_stay_tables::stayNightlyValueRows(), QStringLiteral("StayNightlyValueRow"),
                 QStringLiteral("StayNightlyValueRowsCompanion")) {}

const StayNightlyValueRowsTable& StayNightlyValueRowsTable::instance() {
    static const StayNightlyValueRowsTable table;
    return table;
}

std::expected<StayNightlyValueRow, InternalPersistenceError> StayNightlyValueRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return StayNightlyValueRow(std::move(*values));
}

}  // namespace corvel::data
