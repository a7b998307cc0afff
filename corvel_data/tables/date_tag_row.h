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

// A row of `date_tags`: one named label of a portfolio that the owner puts on calendar dates.
class DateTagRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString stableTagId;
        QString displayName;
        std::optional<QString> notes;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit DateTagRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& stableTagId() const { return textAt(2); }
    const QString& displayName() const { return textAt(3); }
    std::optional<QString> notes() const { return optionalTextAt(4); }
    const QString& createdAt() const { return textAt(5); }
    const QString& updatedAt() const { return textAt(6); }
    std::optional<QString> archivedAt() const { return optionalTextAt(7); }

private:
    friend class DateTagRowsTable;
    explicit DateTagRow(QList<SqlValue> values);
};

// A partial `DateTagRow` for an insert or an update: every slot absent unless set.
class DateTagRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<QString> stableTagId;
        ColumnSlot<QString> displayName;
        ColumnSlot<std::optional<QString>> notes;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    DateTagRowsCompanion();
    explicit DateTagRowsCompanion(const Slots& given);

    // The required columns as present slots; the nullable ones absent unless given.
    static DateTagRowsCompanion insert(QString id, QString portfolioId, QString stableTagId,
                                       QString displayName, QString createdAt, QString updatedAt,
                                       ColumnSlot<std::optional<QString>> notes = {},
                                       ColumnSlot<std::optional<QString>> archivedAt = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `DateTagRow`.
class DateTagRowsTable final : public TypedTable {
public:
    static const DateTagRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DateTagRow, InternalPersistenceError> map(const ResultRow& row,
                                                            QStringView prefix = {}) const;

private:
    DateTagRowsTable();
};

}  // namespace corvel::data
