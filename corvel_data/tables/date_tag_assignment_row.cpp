#include "corvel_data/tables/date_tag_assignment_row.h"

#include "corvel_data/tables/configuration_analysis_tables.h"

#include <utility>

namespace corvel::data {

DateTagAssignmentRow::DateTagAssignmentRow(const Fields& fields)
    : TableRow(DateTagAssignmentRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.dateTagId),
                sqlValue(fields.localDate), sqlValue(fields.scopeKind), sqlValue(fields.targetId),
                sqlValue(fields.createdAt), sqlValue(fields.archivedAt)}) {}

DateTagAssignmentRow::DateTagAssignmentRow(QList<SqlValue> values)
    : TableRow(DateTagAssignmentRowsTable::instance(), std::move(values)) {}

DateTagAssignmentRowsCompanion::DateTagAssignmentRowsCompanion()
    : DateTagAssignmentRowsCompanion(Slots{}) {}

DateTagAssignmentRowsCompanion::DateTagAssignmentRowsCompanion(const Slots& given)
    : TableCompanion(DateTagAssignmentRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> DateTagAssignmentRowsCompanion::slotValues(const Slots& given) {
    return {given.id.sqlSlot(),        given.portfolioId.sqlSlot(), given.dateTagId.sqlSlot(),
            given.localDate.sqlSlot(), given.scopeKind.sqlSlot(),   given.targetId.sqlSlot(),
            given.createdAt.sqlSlot(), given.archivedAt.sqlSlot()};
}

DateTagAssignmentRowsCompanion DateTagAssignmentRowsCompanion::insert(
    QString id, QString portfolioId, QString dateTagId, QString localDate, QString scopeKind,
    QString createdAt, ColumnSlot<std::optional<QString>> targetId,
    ColumnSlot<std::optional<QString>> archivedAt) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.dateTagId = std::move(dateTagId);
    given.localDate = std::move(localDate);
    given.scopeKind = std::move(scopeKind);
    given.createdAt = std::move(createdAt);
    given.targetId = std::move(targetId);
    given.archivedAt = std::move(archivedAt);
    return DateTagAssignmentRowsCompanion(given);
}

DateTagAssignmentRowsTable::DateTagAssignmentRowsTable()
    : TypedTable(configuration_analysis_tables::dateTagAssignmentRows(),
                 QStringLiteral("DateTagAssignmentRow"),
                 QStringLiteral("DateTagAssignmentRowsCompanion")) {}

const DateTagAssignmentRowsTable& DateTagAssignmentRowsTable::instance() {
    static const DateTagAssignmentRowsTable table;
    return table;
}

std::expected<DateTagAssignmentRow, InternalPersistenceError> DateTagAssignmentRowsTable::map(
    const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return DateTagAssignmentRow(std::move(*values));
}

}  // namespace corvel::data
