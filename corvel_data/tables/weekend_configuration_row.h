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

// A row of `weekend_configurations`: one dated version of the weekdays whose nights count as
// weekend nights for a listing (bit d - 1 for ISO weekday d).
class WeekendConfigurationRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString propertyId;
        std::int64_t weekendDaysMask = 0;
        std::optional<QString> notes;
        QString sourceKind;
        QString effectiveFrom;
        std::optional<QString> effectiveTo;
        QString createdAt;
        std::optional<QString> archivedAt;
    };

    explicit WeekendConfigurationRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& propertyId() const { return textAt(2); }
    std::int64_t weekendDaysMask() const { return integerAt(3); }
    std::optional<QString> notes() const { return optionalTextAt(4); }
    const QString& sourceKind() const { return textAt(5); }
    const QString& effectiveFrom() const { return textAt(6); }
    std::optional<QString> effectiveTo() const { return optionalTextAt(7); }
    const QString& createdAt() const { return textAt(8); }
    std::optional<QString> archivedAt() const { return optionalTextAt(9); }

private:
    friend class WeekendConfigurationRowsTable;
    explicit WeekendConfigurationRow(QList<SqlValue> values);
};

// A partial `WeekendConfigurationRow` for an insert or an update: every slot absent unless set.
class WeekendConfigurationRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<std::int64_t> weekendDaysMask;
        ColumnSlot<std::optional<QString>> notes;
        ColumnSlot<QString> sourceKind;
        ColumnSlot<QString> effectiveFrom;
        ColumnSlot<std::optional<QString>> effectiveTo;
        ColumnSlot<QString> createdAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    WeekendConfigurationRowsCompanion();
    explicit WeekendConfigurationRowsCompanion(const Slots& given);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `WeekendConfigurationRow`.
class WeekendConfigurationRowsTable final : public TypedTable {
public:
    static const WeekendConfigurationRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<WeekendConfigurationRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    WeekendConfigurationRowsTable();
};

}  // namespace corvel::data
