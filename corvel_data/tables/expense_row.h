#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `expenses` as the expense declaration knows it: the 26 declared columns of one
// authoritative original expense. The utility service list, bill number and receipt selection
// that later steps append are not part of it. Expense rows are written only by statements of
// their own, so the table has no companion.
class ExpenseRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString categoryId;
        QString expenseDate;
        std::optional<QString> serviceStartDate;
        std::optional<QString> serviceEndDate;
        std::int64_t originalAmountMinor = 0;
        QString originalCurrencyCode;
        QString sourceKind;
        std::optional<QString> sourceKey;
        std::optional<QString> sourceFingerprint;
        std::optional<QString> importLinkKey;
        std::optional<QString> vendorLabel;
        std::optional<QString> notes;
        QString receiptExpectation;
        QString reviewState;
        QString treatmentKind;
        QString targetKind;
        std::optional<QString> targetRefId;
        std::optional<QString> targetSnapshotJson;
        QString allocationState;
        std::int64_t authorityRevision = 0;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
        std::optional<QString> paidInFullDate;
    };

    explicit ExpenseRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& categoryId() const { return textAt(2); }
    const QString& expenseDate() const { return textAt(3); }
    std::optional<QString> serviceStartDate() const { return optionalTextAt(4); }
    std::optional<QString> serviceEndDate() const { return optionalTextAt(5); }
    std::int64_t originalAmountMinor() const { return integerAt(6); }
    const QString& originalCurrencyCode() const { return textAt(7); }
    const QString& sourceKind() const { return textAt(8); }
    std::optional<QString> sourceKey() const { return optionalTextAt(9); }
    std::optional<QString> sourceFingerprint() const { return optionalTextAt(10); }
    std::optional<QString> importLinkKey() const { return optionalTextAt(11); }
    std::optional<QString> vendorLabel() const { return optionalTextAt(12); }
    std::optional<QString> notes() const { return optionalTextAt(13); }
    const QString& receiptExpectation() const { return textAt(14); }
    const QString& reviewState() const { return textAt(15); }
    const QString& treatmentKind() const { return textAt(16); }
    const QString& targetKind() const { return textAt(17); }
    std::optional<QString> targetRefId() const { return optionalTextAt(18); }
    std::optional<QString> targetSnapshotJson() const { return optionalTextAt(19); }
    const QString& allocationState() const { return textAt(20); }
    std::int64_t authorityRevision() const { return integerAt(21); }
    const QString& createdAt() const { return textAt(22); }
    const QString& updatedAt() const { return textAt(23); }
    std::optional<QString> archivedAt() const { return optionalTextAt(24); }
    std::optional<QString> paidInFullDate() const { return optionalTextAt(25); }

private:
    friend class ExpenseRowsTable;
    explicit ExpenseRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `ExpenseRow`, ignoring any result column
// the declaration does not name.
class ExpenseRowsTable final : public TypedTable {
public:
    static const ExpenseRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ExpenseRow, InternalPersistenceError> map(const ResultRow& row,
                                                            QStringView prefix = {}) const;

private:
    ExpenseRowsTable();
};

}  // namespace corvel::data
