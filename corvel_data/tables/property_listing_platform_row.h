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

// A row of `property_listing_platforms`: a booking platform under which a listing is offered.
class PropertyListingPlatformRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString propertyId;
        QString platformKey;
        QString displayLabel;
        bool isCustom = false;
        std::int64_t version = 0;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit PropertyListingPlatformRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& propertyId() const { return textAt(2); }
    const QString& platformKey() const { return textAt(3); }
    const QString& displayLabel() const { return textAt(4); }
    bool isCustom() const { return booleanAt(5); }
    std::int64_t version() const { return integerAt(6); }
    const QString& createdAt() const { return textAt(7); }
    const QString& updatedAt() const { return textAt(8); }
    std::optional<QString> archivedAt() const { return optionalTextAt(9); }

private:
    friend class PropertyListingPlatformRowsTable;
    explicit PropertyListingPlatformRow(QList<SqlValue> values);
};

// A partial `PropertyListingPlatformRow` for an insert or an update: every slot absent unless set.
class PropertyListingPlatformRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<QString> platformKey;
        ColumnSlot<QString> displayLabel;
        ColumnSlot<bool> isCustom;
        ColumnSlot<std::int64_t> version;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    PropertyListingPlatformRowsCompanion();
    explicit PropertyListingPlatformRowsCompanion(const Slots& given);

    // The required columns as present slots, archivedAt as given (absent by default).
    static PropertyListingPlatformRowsCompanion insert(
        QString id, QString portfolioId, QString propertyId, QString platformKey,
        QString displayLabel, bool isCustom, std::int64_t version, QString createdAt,
        QString updatedAt, ColumnSlot<std::optional<QString>> archivedAt = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `PropertyListingPlatformRow`.
class PropertyListingPlatformRowsTable final : public TypedTable {
public:
    static const PropertyListingPlatformRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<PropertyListingPlatformRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    PropertyListingPlatformRowsTable();
};

}  // namespace corvel::data
