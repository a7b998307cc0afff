#include "corvel_data/tables/property_group_membership_scope_row.h"

#include "corvel_data/tables/scope_property_tables.h"

#include <utility>

namespace corvel::data {

PropertyGroupMembershipScopeRow::PropertyGroupMembershipScopeRow(const Fields& fields)
    : TableRow(PropertyGroupMembershipScopeRowsTable::instance(),
               {sqlValue(fields.id), sqlValue(fields.portfolioId), sqlValue(fields.propertyGroupId),
                sqlValue(fields.propertyId), sqlValue(fields.effectiveFrom),
                sqlValue(fields.effectiveTo), sqlValue(fields.createdAt)}) {}

PropertyGroupMembershipScopeRow::PropertyGroupMembershipScopeRow(QList<SqlValue> values)
    : TableRow(PropertyGroupMembershipScopeRowsTable::instance(), std::move(values)) {}

PropertyGroupMembershipScopeRowsCompanion::PropertyGroupMembershipScopeRowsCompanion()
    : PropertyGroupMembershipScopeRowsCompanion(Slots{}) {}

PropertyGroupMembershipScopeRowsCompanion::PropertyGroupMembershipScopeRowsCompanion(
    const Slots& given)
    : TableCompanion(PropertyGroupMembershipScopeRowsTable::instance(), slotValues(given)) {}

QList<std::optional<SqlValue>> PropertyGroupMembershipScopeRowsCompanion::slotValues(
    const Slots& given) {
    return {
        given.id.sqlSlot(),         given.portfolioId.sqlSlot(),   given.propertyGroupId.sqlSlot(),
        given.propertyId.sqlSlot(), given.effectiveFrom.sqlSlot(), given.effectiveTo.sqlSlot(),
        given.createdAt.sqlSlot()};
}

PropertyGroupMembershipScopeRowsCompanion PropertyGroupMembershipScopeRowsCompanion::insert(
    QString id, QString portfolioId, QString propertyGroupId, QString propertyId,
    QString effectiveFrom, QString createdAt, ColumnSlot<std::optional<QString>> effectiveTo) {
    Slots given;
    given.id = std::move(id);
    given.portfolioId = std::move(portfolioId);
    given.propertyGroupId = std::move(propertyGroupId);
    given.propertyId = std::move(propertyId);
    given.effectiveFrom = std::move(effectiveFrom);
    given.createdAt = std::move(createdAt);
    given.effectiveTo = std::move(effectiveTo);
    return PropertyGroupMembershipScopeRowsCompanion(given);
}

PropertyGroupMembershipScopeRowsTable::PropertyGroupMembershipScopeRowsTable()
    : TypedTable(scope_property_tables::propertyGroupMembershipScopeRows(),
                 QStringLiteral("PropertyGroupMembershipScopeRow"),
                 QStringLiteral("PropertyGroupMembershipScopeRowsCompanion")) {}

const PropertyGroupMembershipScopeRowsTable& PropertyGroupMembershipScopeRowsTable::instance() {
    static const PropertyGroupMembershipScopeRowsTable table;
    return table;
}

std::expected<PropertyGroupMembershipScopeRow, InternalPersistenceError>
PropertyGroupMembershipScopeRowsTable::map(const ResultRow& row, QStringView prefix) const {
    auto values = readValues(row, prefix);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    return PropertyGroupMembershipScopeRow(std::move(*values));
}

}  // namespace corvel::data
