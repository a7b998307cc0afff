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

// A row of `stays`: one booking of a rental listing, its nights from check-in up to the
// exclusive check-out, its accommodation amount and the state of its nightly breakdown.
class StayRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString propertyId;
        QString checkInDate;
        QString checkOutDate;
        std::int64_t accommodationAmountMinor = 0;
        QString currencyCode;
        QString sourceKind;
        std::optional<QString> sourceKey;
        std::optional<QString> sourceFingerprint;
        std::optional<QString> importLinkKey;
        QString reviewState;
        QString nightlyBreakdownState;
        std::optional<QString> activeNightlyVersion;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit StayRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& propertyId() const { return textAt(2); }
    const QString& checkInDate() const { return textAt(3); }
    const QString& checkOutDate() const { return textAt(4); }
    std::int64_t accommodationAmountMinor() const { return integerAt(5); }
    const QString& currencyCode() const { return textAt(6); }
    const QString& sourceKind() const { return textAt(7); }
    std::optional<QString> sourceKey() const { return optionalTextAt(8); }
    std::optional<QString> sourceFingerprint() const { return optionalTextAt(9); }
    std::optional<QString> importLinkKey() const { return optionalTextAt(10); }
    const QString& reviewState() const { return textAt(11); }
    const QString& nightlyBreakdownState() const { return textAt(12); }
    std::optional<QString> activeNightlyVersion() const { return optionalTextAt(13); }
    const QString& createdAt() const { return textAt(14); }
    const QString& updatedAt() const { return textAt(15); }
    std::optional<QString> archivedAt() const { return optionalTextAt(16); }

private:
    friend class StayRowsTable;
    explicit StayRow(QList<SqlValue> values);
};

// A partial `StayRow` for an insert or an update: every slot absent unless set.
class StayRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<QString> checkInDate;
        ColumnSlot<QString> checkOutDate;
        ColumnSlot<std::int64_t> accommodationAmountMinor;
        ColumnSlot<QString> currencyCode;
        ColumnSlot<QString> sourceKind;
        ColumnSlot<std::optional<QString>> sourceKey;
        ColumnSlot<std::optional<QString>> sourceFingerprint;
        ColumnSlot<std::optional<QString>> importLinkKey;
        ColumnSlot<QString> reviewState;
        ColumnSlot<QString> nightlyBreakdownState;
        ColumnSlot<std::optional<QString>> activeNightlyVersion;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    StayRowsCompanion();
    explicit StayRowsCompanion(const Slots& given);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `StayRow`.
class StayRowsTable final : public TypedTable {
public:
    static const StayRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<StayRow, InternalPersistenceError> map(const ResultRow& row,
                                                         QStringView prefix = {}) const;

private:
    StayRowsTable();
};

}  // namespace corvel::data
