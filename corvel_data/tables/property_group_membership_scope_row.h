#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/column_slot.h"
#include "corvel_data/tables/table_companion.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `property_group_memberships`: one period, end-exclusive between two instants, in which a
// listing belonged to a group; `effectiveTo` is null while it is current.
class PropertyGroupMembershipScopeRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString propertyGroupId;
        QString propertyId;
        QString effectiveFrom;
        std::optional<QString> effectiveTo;
        QString createdAt;
    };

    explicit PropertyGroupMembershipScopeRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& propertyGroupId() const { return textAt(2); }
    const QString& propertyId() const { return textAt(3); }
    const QString& effectiveFrom() const { return textAt(4); }
    std::optional<QString> effectiveTo() const { return optionalTextAt(5); }
    const QString& createdAt() const { return textAt(6); }

private:
    friend class PropertyGroupMembershipScopeRowsTable;
    explicit PropertyGroupMembershipScopeRow(QList<SqlValue> values);
};

// A partial `PropertyGroupMembershipScopeRow` for an insert or an update: every slot absent unless
// set.
class PropertyGroupMembershipScopeRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> propertyGroupId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<QString> effectiveFrom;
        ColumnSlot<std::optional<QString>> effectiveTo;
        ColumnSlot<QString> createdAt;
    };

    PropertyGroupMembershipScopeRowsCompanion();
    explicit PropertyGroupMembershipScopeRowsCompanion(const Slots& given);

    // The required columns as present slots, effectiveTo as given (absent by default).
    static PropertyGroupMembershipScopeRowsCompanion insert(
        QString id, QString portfolioId, QString propertyGroupId, QString propertyId,
        QString effectiveFrom, QString createdAt,
        ColumnSlot<std::optional<QString>> effectiveTo = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `PropertyGroupMembershipScopeRow`.
class PropertyGroupMembershipScopeRowsTable final : public TypedTable {
public:
    static const PropertyGroupMembershipScopeRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<PropertyGroupMembershipScopeRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    PropertyGroupMembershipScopeRowsTable();
};

}  // namespace corvel::data
