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

// A row of `income_transactions`: one income amount of a rental listing, optionally part of
// a stay.
class IncomeTransactionRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString propertyId;
        std::optional<QString> stayId;
        QString transactionDate;
        std::optional<QString> serviceStartDate;
        std::optional<QString> serviceEndDate;
        std::int64_t amountMinor = 0;
        QString currencyCode;
        QString componentKind;
        QString sourceKind;
        std::optional<QString> sourceKey;
        std::optional<QString> sourceFingerprint;
        std::optional<QString> importLinkKey;
        QString reviewState;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit IncomeTransactionRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& propertyId() const { return textAt(2); }
    std::optional<QString> stayId() const { return optionalTextAt(3); }
    const QString& transactionDate() const { return textAt(4); }
    std::optional<QString> serviceStartDate() const { return optionalTextAt(5); }
    std::optional<QString> serviceEndDate() const { return optionalTextAt(6); }
    std::int64_t amountMinor() const { return integerAt(7); }
    const QString& currencyCode() const { return textAt(8); }
    const QString& componentKind() const { return textAt(9); }
    const QString& sourceKind() const { return textAt(10); }
    std::optional<QString> sourceKey() const { return optionalTextAt(11); }
    std::optional<QString> sourceFingerprint() const { return optionalTextAt(12); }
    std::optional<QString> importLinkKey() const { return optionalTextAt(13); }
    const QString& reviewState() const { return textAt(14); }
    const QString& createdAt() const { return textAt(15); }
    const QString& updatedAt() const { return textAt(16); }
    std::optional<QString> archivedAt() const { return optionalTextAt(17); }

private:
    friend class IncomeTransactionRowsTable;
    explicit IncomeTransactionRow(QList<SqlValue> values);
};

// A partial `IncomeTransactionRow` for an insert or an update: every slot absent unless set.
class IncomeTransactionRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> propertyId;
        ColumnSlot<std::optional<QString>> stayId;
        ColumnSlot<QString> transactionDate;
        ColumnSlot<std::optional<QString>> serviceStartDate;
        ColumnSlot<std::optional<QString>> serviceEndDate;
        ColumnSlot<std::int64_t> amountMinor;
        ColumnSlot<QString> currencyCode;
        ColumnSlot<QString> componentKind;
        ColumnSlot<QString> sourceKind;
        ColumnSlot<std::optional<QString>> sourceKey;
        ColumnSlot<std::optional<QString>> sourceFingerprint;
        ColumnSlot<std::optional<QString>> importLinkKey;
        ColumnSlot<QString> reviewState;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    IncomeTransactionRowsCompanion();
    explicit IncomeTransactionRowsCompanion(const Slots& given);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `IncomeTransactionRow`.
class IncomeTransactionRowsTable final : public TypedTable {
public:
    static const IncomeTransactionRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<IncomeTransactionRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    IncomeTransactionRowsTable();
};

}  // namespace corvel::data
