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

// A row of `tax_allocation_reviews`: the review mark of one financial record for a tax year.
class TaxAllocationReviewRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString taxYearRecordId;
        QString recordKindId;
        QString recordId;
        QString state;
        std::optional<QString> notes;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit TaxAllocationReviewRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& taxYearRecordId() const { return textAt(1); }
    const QString& recordKindId() const { return textAt(2); }
    const QString& recordId() const { return textAt(3); }
    const QString& state() const { return textAt(4); }
    std::optional<QString> notes() const { return optionalTextAt(5); }
    const QString& createdAt() const { return textAt(6); }
    const QString& updatedAt() const { return textAt(7); }
    std::optional<QString> archivedAt() const { return optionalTextAt(8); }

private:
    friend class TaxAllocationReviewRowsTable;
    explicit TaxAllocationReviewRow(QList<SqlValue> values);
};

// A partial `TaxAllocationReviewRow` for an insert or an update: every slot absent unless set.
class TaxAllocationReviewRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> taxYearRecordId;
        ColumnSlot<QString> recordKindId;
        ColumnSlot<QString> recordId;
        ColumnSlot<QString> state;
        ColumnSlot<std::optional<QString>> notes;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    TaxAllocationReviewRowsCompanion();
    explicit TaxAllocationReviewRowsCompanion(const Slots& given);

    // The required columns as present slots; the nullable ones absent unless given.
    static TaxAllocationReviewRowsCompanion insert(
        QString id, QString taxYearRecordId, QString recordKindId, QString recordId, QString state,
        QString createdAt, QString updatedAt, ColumnSlot<std::optional<QString>> notes = {},
        ColumnSlot<std::optional<QString>> archivedAt = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `TaxAllocationReviewRow`.
class TaxAllocationReviewRowsTable final : public TypedTable {
public:
    static const TaxAllocationReviewRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<TaxAllocationReviewRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    TaxAllocationReviewRowsTable();
};

}  // namespace corvel::data
