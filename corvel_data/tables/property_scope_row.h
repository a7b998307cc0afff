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

// A row of `properties`: one rental listing of a portfolio.
class PropertyScopeRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString displayName;
        QString currencyCode;
        QString timeZoneId;
        std::optional<QString> sourceListingKey;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit PropertyScopeRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& displayName() const { return textAt(2); }
    const QString& currencyCode() const { return textAt(3); }
    const QString& timeZoneId() const { return textAt(4); }
    std::optional<QString> sourceListingKey() const { return optionalTextAt(5); }
    const QString& createdAt() const { return textAt(6); }
    const QString& updatedAt() const { return textAt(7); }
    std::optional<QString> archivedAt() const { return optionalTextAt(8); }

private:
    friend class PropertyScopeRowsTable;
    explicit PropertyScopeRow(QList<SqlValue> values);
};

// A partial `PropertyScopeRow` for an insert or an update: every slot absent unless set.
class PropertyScopeRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> displayName;
        ColumnSlot<QString> currencyCode;
        ColumnSlot<QString> timeZoneId;
        ColumnSlot<std::optional<QString>> sourceListingKey;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    PropertyScopeRowsCompanion();
    explicit PropertyScopeRowsCompanion(const Slots& given);

    // The required columns as present slots, sourceListingKey as given (absent by default);
    // archivedAt stays absent.
    static PropertyScopeRowsCompanion insert(
        QString id, QString portfolioId, QString displayName, QString currencyCode,
        QString timeZoneId, QString createdAt, QString updatedAt,
        ColumnSlot<std::optional<QString>> sourceListingKey = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `PropertyScopeRow`.
class PropertyScopeRowsTable final : public TypedTable {
public:
    static const PropertyScopeRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<PropertyScopeRow, InternalPersistenceError> map(const ResultRow& row,
                                                                  QStringView prefix = {}) const;

private:
    PropertyScopeRowsTable();
};

}  // namespace corvel::data
