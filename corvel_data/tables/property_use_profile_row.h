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

// A row of `property_use_profiles`: one dated version of how a listing is used. Its period runs
// over calendar dates, start inclusive, end exclusive.
class PropertyUseProfileRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString propertyId;
        std::int64_t totalAreaMilliunits = 0;
        std::int64_t rentalAreaMilliunits = 0;
        QString areaUnit;
        bool dedicatedRental = false;
        std::optional<std::int64_t> optionalPercentageBasisPoints;
        std::optional<QString> percentageProvenance;
        std::optional<QString> notes;
        QString sourceKind;
        QString effectiveFrom;
        std::optional<QString> effectiveTo;
        QString createdAt;
        std::optional<QString> archivedAt;
    };

    explicit PropertyUseProfileRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& propertyId() const { return textAt(2); }
    std::int64_t totalAreaMilliunits() const { return integerAt(3); }
    std::int64_t rentalAreaMilliunits() const { return integerAt(4); }
    const QString& areaUnit() const { return textAt(5); }
    bool dedicatedRental() const { return booleanAt(6); }
    std::optional<std::int64_t> optionalPercentageBasisPoints() const {
        return optionalIntegerAt(7);
    }
    std::optional<QString> percentageProvenance() const { return optionalTextAt(8); }
    std::optional<QString> notes() const { return optionalTextAt(9); }
    const QString& sourceKind() const { return textAt(10); }
    const QString& effectiveFrom() const { return textAt(11); }
    std::optional<QString> effectiveTo() const { return optionalTextAt(12); }
    const QString& createdAt() const { return textAt(13); }
    std::optional<QString> archivedAt() const { return optionalTextAt(14); }

private:
    friend class PropertyUseProfileRowsTable;
    explicit PropertyUseProfileRow(QList<SqlValue> values);
};

// A partial `PropertyUseProfileRow` for an insert or an update: every slot absent unless set.
class PropertyUseProfileRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<std::int64_t> totalAreaMilliunits;
        ColumnSlot<std::int64_t> rentalAreaMilliunits;
        ColumnSlot<QString> areaUnit;
        ColumnSlot<bool> dedicatedRental;
        ColumnSlot<std::optional<std::int64_t>> optionalPercentageBasisPoints;
        ColumnSlot<std::optional<QString>> percentageProvenance;
        ColumnSlot<std::optional<QString>> notes;
        ColumnSlot<QString> sourceKind;
        ColumnSlot<QString> effectiveFrom;
        ColumnSlot<std::optional<QString>> effectiveTo;
        ColumnSlot<QString> createdAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    PropertyUseProfileRowsCompanion();
    explicit PropertyUseProfileRowsCompanion(const Slots& given);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `PropertyUseProfileRow`.
class PropertyUseProfileRowsTable final : public TypedTable {
public:
    static const PropertyUseProfileRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<PropertyUseProfileRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    PropertyUseProfileRowsTable();
};

}  // namespace corvel::data
