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

// A row of `date_tag_assignments`: one tag placed on one date for one scope target.
class DateTagAssignmentRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString dateTagId;
        QString localDate;
        QString scopeKind;
        std::optional<QString> targetId;
        QString createdAt;
        std::optional<QString> archivedAt;
    };

    explicit DateTagAssignmentRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& dateTagId() const { return textAt(2); }
    const QString& localDate() const { return textAt(3); }
    const QString& scopeKind() const { return textAt(4); }
    std::optional<QString> targetId() const { return optionalTextAt(5); }
    const QString& createdAt() const { return textAt(6); }
    std::optional<QString> archivedAt() const { return optionalTextAt(7); }

private:
    friend class DateTagAssignmentRowsTable;
    explicit DateTagAssignmentRow(QList<SqlValue> values);
};

// A partial `DateTagAssignmentRow` for an insert or an update: every slot absent unless set.
class DateTagAssignmentRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> dateTagId;
        ColumnSlot<QString> localDate;
        ColumnSlot<QString> scopeKind;
        ColumnSlot<std::optional<QString>> targetId;
        ColumnSlot<QString> createdAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    DateTagAssignmentRowsCompanion();
    explicit DateTagAssignmentRowsCompanion(const Slots& given);

    // The required columns as present slots; the nullable ones absent unless given.
    static DateTagAssignmentRowsCompanion insert(
        QString id, QString portfolioId, QString dateTagId, QString localDate, QString scopeKind,
        QString createdAt, ColumnSlot<std::optional<QString>> targetId = {},
        ColumnSlot<std::optional<QString>> archivedAt = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `DateTagAssignmentRow`.
class DateTagAssignmentRowsTable final : public TypedTable {
public:
    static const DateTagAssignmentRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DateTagAssignmentRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DateTagAssignmentRowsTable();
};

}  // namespace corvel::data
