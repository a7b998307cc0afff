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

// A row of `property_groups`: a named group of listings.
class PropertyGroupScopeRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString displayName;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit PropertyGroupScopeRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& displayName() const { return textAt(2); }
    const QString& createdAt() const { return textAt(3); }
    const QString& updatedAt() const { return textAt(4); }
    std::optional<QString> archivedAt() const { return optionalTextAt(5); }

private:
    friend class PropertyGroupScopeRowsTable;
    explicit PropertyGroupScopeRow(QList<SqlValue> values);
};

// A partial `PropertyGroupScopeRow` for an insert or an update: every slot absent unless set.
class PropertyGroupScopeRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> displayName;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    PropertyGroupScopeRowsCompanion();
    explicit PropertyGroupScopeRowsCompanion(const Slots& given);

    // The required columns as present slots; archivedAt stays absent.
    static PropertyGroupScopeRowsCompanion insert(QString id, QString portfolioId,
                                                  QString displayName, QString createdAt,
                                                  QString updatedAt);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `PropertyGroupScopeRow`.
class PropertyGroupScopeRowsTable final : public TypedTable {
public:
    static const PropertyGroupScopeRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<PropertyGroupScopeRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    PropertyGroupScopeRowsTable();
};

}  // namespace corvel::data
