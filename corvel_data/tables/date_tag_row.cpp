#include "corvel_data/tables/date_tag_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

DateTagRow::DateTagRow(const Fields& fields)
    : TableRow(DateTagRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.stableTagId),
                sqlValue(fields.displayName), sqlValue(fields.notes), sqlValue(fields.createdAt),
                sqlValue(fields.updatedAt), sqlValue(fields.archivedAt)}) {}

DateTagRow::DateTagRow(QList<SqlValue> values)
    : TableRow(DateTagRowsTable::instance(), std::move(values)) {}

DateTagRowsCompanion::DateTagRowsCompanion() : DateTagRowsCompanion(Slots{}) {}

DateTagRowsCompanion::DateTagRowsCompanion(const Slots& given)
    : TableCompanion(DateTagRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> DateTagRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),          given.portfolioId.sqlSlot(), given.stableTagId.sqlSlot(),
            given.displayName.sqlSlot(), given.notes.sqlSlot(),       given.createdAt.sqlSlot(),
            given.updatedAt.sqlSlot(),   given.archivedAt.sqlSlot()};
}

DateTagRowsCompanion DateTagRowsCompanion::insert(QString id, QString portfolioId,
                                                  QString stableTagId, QString displayName,
                                                  QString createdAt, QString updatedAt,
                                                  ColumnSlot<std::optional<QString>> notes,
                                                  ColumnSlot<std::optional<QString>> archivedAt) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.stableTagId = std::move(stableTagId);
    given.displayName = std::move(displayName);
    given.createdAt = std::move(createdAt);
    given.updatedAt = std::move(updatedAt);
    given.notes = std::move(notes);
    given.archivedAt = std::move(archivedAt);
    return DateTagRowsCompanion(given);
}

DateTagRowsTable::DateTagRowsTable()
    : TypedTable(configuration_analysis_tables::dateTagRows(), QStringLiteral("DateTagRow"),
                 QStringLiteral("DateTagRowsCompanion")) {}

const DateTagRowsTable& DateTagRowsTable::instance() {
    static const DateTagRowsTable table;
    return table;
}

std::expected<DateTagRow, InternalPersistenceError> DateTagRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DateTagRow(std::move(*values));
}

}  // namespace corvel::data
