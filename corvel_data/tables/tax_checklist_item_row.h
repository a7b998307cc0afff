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

// A row of `tax_checklist_items`: one expected document of a tax year's checklist.
class TaxChecklistItemRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString taxYearRecordId;
        QString stableItemId;
        QString displayLabel;
        std::optional<QString> expectedDocumentKindId;
        QString state;
        std::optional<QString> linkedAttachmentId;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit TaxChecklistItemRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& taxYearRecordId() const { return textAt(1); }
    const QString& stableItemId() const { return textAt(2); }
    const QString& displayLabel() const { return textAt(3); }
    std::optional<QString> expectedDocumentKindId() const { return optionalTextAt(4); }
    const QString& state() const { return textAt(5); }
    std::optional<QString> linkedAttachmentId() const { return optionalTextAt(6); }
    const QString& createdAt() const { return textAt(7); }
    const QString& updatedAt() const { return textAt(8); }
    std::optional<QString> archivedAt() const { return optionalTextAt(9); }

private:
    friend class TaxChecklistItemRowsTable;
    explicit TaxChecklistItemRow(QList<SqlValue> values);
};

// A partial `TaxChecklistItemRow` for an insert or an update: every slot absent unless set.
class TaxChecklistItemRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> taxYearRecordId;
        ColumnSlot<QString> stableItemId;
        ColumnSlot<QString> displayLabel;
        ColumnSlot<std::optional<QString>> expectedDocumentKindId;
        ColumnSlot<QString> state;
        ColumnSlot<std::optional<QString>> linkedAttachmentId;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    TaxChecklistItemRowsCompanion();
    explicit TaxChecklistItemRowsCompanion(const Slots& given);

    // The required columns as present slots; the nullable ones absent unless given.
    static TaxChecklistItemRowsCompanion insert(
        QString id, QString taxYearRecordId, QString stableItemId, QString displayLabel,
        QString state, QString createdAt, QString updatedAt,
        ColumnSlot<std::optional<QString>> expectedDocumentKindId = {},
        ColumnSlot<std::optional<QString>> linkedAttachmentId = {},
        ColumnSlot<std::optional<QString>> archivedAt = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `TaxChecklistItemRow`.
class TaxChecklistItemRowsTable final : public TypedTable {
public:
    static const TaxChecklistItemRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<TaxChecklistItemRow, InternalPersistenceError> map(const ResultRow& row,
                                                                     QStringView prefix = {}) const;

private:
    TaxChecklistItemRowsTable();
};

}  // namespace corvel::data
