#include "corvel_data/tables/tax_year_record_row.h"

#include "corvel_data/tables/counterparty_tax_tables.h"

#include <utility>

namespace corvel::data {

TaxYearRecordRow::TaxYearRecordRow(const Fields& fields)
    : TableRow(TaxYearRecordRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.taxYear),
                sqlValue(fields.notes), sqlValue(fields.readinessState), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

TaxYearRecordRow::TaxYearRecordRow(QList<SqlValue> values)
    : TableRow(TaxYearRecordRowsTable::instance(), std::move(values)) {}

TaxYearRecordRowsCompanion::TaxYearRecordRowsCompanion() : TaxYearRecordRowsCompanion(Slots{}) {}

TaxYearRecordRowsCompanion::TaxYearRecordRowsCompanion(const Slots& given)
    : TableCompanion(TaxYearRecordRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> TaxYearRecordRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),        given.portfolioId.sqlSlot(),    given.taxYear.sqlSlot(),
            given.notes.sqlSlot(),     given.readinessState.sqlSlot(), given.createdAt.sqlSlot(),
            given.updatedAt.sqlSlot(), given.archivedAt.sqlSlot()};
}

TaxYearRecordRowsCompanion TaxYearRecordRowsCompanion::insert(
    QString id, QString portfolioId, std::int64_t taxYear, QString readinessState,
    QString createdAt, QString updatedAt, ColumnSlot<std::optional<QString>> notes,
    ColumnSlot<std::optional<QString>> archivedAt) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.taxYear = taxYear;
    given.readinessState = std::move(readinessState);
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    given.notes = std::move(notes);
    given.archivedAt = std::move(archivedAt);
    return TaxYearRecordRowsCompanion(given);
}

TaxYearRecordRowsTable::TaxYearRecordRowsTable()
    : TypedTable(counterparty_tax_tables::taxYearRecordRows(), QStringLiteral("TaxYearRecordRow"),
                 QStringLiteral("TaxYearRecordRowsCompanion")) {}

const TaxYearRecordRowsTable& TaxYearRecordRowsTable::instance() {
    static const TaxYearRecordRowsTable table;
    return table;
}

std::expected<TaxYearRecordRow, InternalPersistenceError> TaxYearRecordRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return TaxYearRecordRow(std::move(*values));
}

}  // namespace corvel::data
