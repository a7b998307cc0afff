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

// A row of `expense_categories`: a built-in or custom category of a portfolio's expenses.
class ExpenseCategoryRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString origin;
        std::optional<QString> builtInKey;
        QString displayName;
        std::int64_t displayOrder = 0;
        QString receiptExpectation;
        QString allowedTreatmentsJson;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
        bool isUtilityService = false;
    };

    explicit ExpenseCategoryRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& origin() const { return textAt(2); }
    std::optional<QString> builtInKey() const { return optionalTextAt(3); }
    const QString& displayName() const { return textAt(4); }
    std::int64_t displayOrder() const { return integerAt(5); }
    const QString& receiptExpectation() const { return textAt(6); }
    const QString& allowedTreatmentsJson() const { return textAt(7); }
    const QString& createdAt() const { return textAt(8); }
    const QString& updatedAt() const { return textAt(9); }
    std::optional<QString> archivedAt() const { return optionalTextAt(10); }
    bool isUtilityService() const { return booleanAt(11); }

private:
    friend class ExpenseCategoryRowsTable;
    explicit ExpenseCategoryRow(QList<SqlValue> values);
};

// A partial `ExpenseCategoryRow` for an insert or an update: every slot absent unless set.
class ExpenseCategoryRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> origin;
        ColumnSlot<std::optional<QString>> builtInKey;
        ColumnSlot<QString> displayName;
        ColumnSlot<std::int64_t> displayOrder;
        ColumnSlot<QString> receiptExpectation;
        ColumnSlot<QString> allowedTreatmentsJson;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
        ColumnSlot<bool> isUtilityService;
    };

    ExpenseCategoryRowsCompanion();
    explicit ExpenseCategoryRowsCompanion(const Slots& given);

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `ExpenseCategoryRow`.
class ExpenseCategoryRowsTable final : public TypedTable {
public:
    static const ExpenseCategoryRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ExpenseCategoryRow, InternalPersistenceError> map(const ResultRow& row,
                                                                    QStringView prefix = {}) const;

private:
    ExpenseCategoryRowsTable();
};

}  // namespace corvel::data
