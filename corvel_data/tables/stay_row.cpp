#include "corvel_data/tables/stay_row.h"

#include "corvel_data/tables/income_stay_tables.h"

#include <utility>

namespace corvel::data {

StayRow::StayRow(const Fields& fields)
    : TableRow(StayRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.propertyId),
                sqlValue(fields.checkInDate), sqlValue(fields.checkOutDate),
                sqlValue(fields.accommodationAmountMinor), sqlValue(fields.currencyCode),
                sqlValue(fields.sourceKind), sqlValue(fields.sourceKey),
                sqlValue(fields.sourceFingerprint), sqlValue(fields.importLinkKey),
                sqlValue(fields.reviewState), sqlValue(fields.nightlyBreakdownState),
                sqlValue(fields.activeNightlyVersion), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

StayRow::StayRow(QList<SqlValue> values) : TableRow(StayRowsTable::instance(), std::move(values)) {}

StayRowsCompanion::StayRowsCompanion() : StayRowsCompanion(Slots{}) {}

StayRowsCompanion::StayRowsCompanion(const Slots& given)
    : TableCompanion(StayRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> StayRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),
            given.portfolioId.sqlSlot(),
            given.propertyId.sqlSlot(),
            given.checkInDate.sqlSlot(),
            given.checkOutDate.sqlSlot(),
            given.accommodationAmountMinor.sqlSlot(),
            given.currencyCode.sqlSlot(),
            given.sourceKind.sqlSlot(),
            given.sourceKey.sqlSlot(),
            given.sourceFingerprint.sqlSlot(),
            given.importLinkKey.sqlSlot(),
            given.reviewState.sqlSlot(),
            given.nightlyBreakdownState.sqlSlot(),
            given.activeNightlyVersion.sqlSlot(),
            given.createdAt.sqlSlot(),
            given.updatedAt.sqlSlot(),
            given.archivedAt.sqlSlot()};
}

StayRowsTable::StayRowsTable()
    : TypedTable(income_stay_tables::stayRows(), QStringLiteral("StayRow"),
                 QStringLiteral("StayRowsCompanion")) {}

const StayRowsTable& StayRowsTable::instance() {
    static const StayRowsTable table;
    return table;
}

std::expected<StayRow, InternalPersistenceError> StayRowsTable::map(const ResultRow& row,
                                                                    QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return StayRow(std::move(*values));
}

}  // namespace corvel::data
