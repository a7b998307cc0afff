#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/column_slot.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `document_record_links`: a record created from a confirmation. Links never change.
class DocumentRecordLinkRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString attachmentId;
        QString confirmationId;
        QString recordKind;
        QString recordId;
        QString idempotencyKey;
        QString createdAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<QString> attachmentId{};
        ColumnSlot<QString> confirmationId{};
        ColumnSlot<QString> recordKind{};
        ColumnSlot<QString> recordId{};
        ColumnSlot<QString> idempotencyKey{};
        ColumnSlot<QString> createdAt{};
    };

    explicit DocumentRecordLinkRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    DocumentRecordLinkRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& attachmentId() const { return textAt(2); }
    const QString& confirmationId() const { return textAt(3); }
    const QString& recordKind() const { return textAt(4); }
    const QString& recordId() const { return textAt(5); }
    const QString& idempotencyKey() const { return textAt(6); }
    const QString& createdAt() const { return textAt(7); }

private:
    friend class DocumentRecordLinkRowsTable;
    explicit DocumentRecordLinkRow(QList<SqlValue> values);
};

// The typed side of `documentRecordLinkRows`: reads result rows as `DocumentRecordLinkRow`,
// ignoring any result column the declaration does not name.
class DocumentRecordLinkRowsTable final : public TypedTable {
public:
    static const DocumentRecordLinkRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DocumentRecordLinkRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DocumentRecordLinkRowsTable();
};

}  // namespace corvel::data
