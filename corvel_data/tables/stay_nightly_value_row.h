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

// A row of `stay_nightly_values`: one night of one version of a stay's nightly breakdown.
// Rows are never changed; a new version is a new set of rows.
class StayNightlyValueRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString stayId;
        QString propertyId;
        QString localDate;
        std::optional<std::int64_t> amountMinor;
        QString currencyCode;
        QString provenanceState;
        QString provenanceVersion;
        std::optional<QString> calculationVersion;
        std::optional<QString> remainderPolicy;
        std::optional<std::int64_t> remainderRank;
        std::optional<QString> sourceKey;
        QString createdAt;
    };

    explicit StayNightlyValueRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& stayId() const { return textAt(1); }
    const QString& propertyId() const { return textAt(2); }
    const QString& localDate() const { return textAt(3); }
    std::optional<std::int64_t> amountMinor() const { return optionalIntegerAt(4); }
    const QString& currencyCode() const { return textAt(5); }
    const QString& provenanceState() const { return textAt(6); }
    const QString& provenanceVersion() const { return textAt(7); }
    std::optional<QString> calculationVersion() const { return optionalTextAt(8); }
    std::optional<QString> remainderPolicy() const { return optionalTextAt(9); }
    std::optional<std::int64_t> remainderRank() const { return optionalIntegerAt(10); }
    std::optional<QString> sourceKey() const { return optionalTextAt(11); }
    const QString& createdAt() const { return textAt(12); }

private:
    friend class StayNightlyValueRowsTable;
    explicit StayNightlyValueRow(QList<SqlValue> values);
};

// A partial `StayNightlyValueRow` for an insert or an update: every slot absent unless set.
class StayNightlyValueRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> stayId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<QString> localDate;
        ColumnSlot<std::optional<std::int64_t>> amountMinor;
        ColumnSlot<QString> currencyCode;
        ColumnSlot<QString> provenanceState;
        ColumnSlot<QString> provenanceVersion;
        ColumnSlot<std::optional<QString>> calculationVersion;
        ColumnSlot<std::optional<QString>> remainderPolicy;
        ColumnSlot<std::optional<std::int64_t>> remainderRank;
        ColumnSlot<std::optional<QString>> sourceKey;
        ColumnSlot<QString> createdAt;
    };

    StayNightlyValueRowsCompanion();
    explicit StayNightlyValueRowsCompanion(const Slots& given);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `StayNightlyValueRow`.
class StayNightlyValueRowsTable final : public TypedTable {
public:
    static const StayNightlyValueRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<StayNightlyValueRow, InternalPersistenceError> map(const ResultRow& row,
                                                                     QStringView prefix = {}) const;

private:
    StayNightlyValueRowsTable();
};

}  // namespace corvel::data
