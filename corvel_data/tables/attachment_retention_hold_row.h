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

// A row of `attachment_retention_holds`: a backup, export or review hold that keeps an
// attachment's files from deletion, active or released. Holds are written by statements only, so
// the insert check of the table looks at the values given and never reports a missing one.
class AttachmentRetentionHoldRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString attachmentId;
        QString kind;
        QString holderId;
        QString state;
        std::int64_t version = 0;
        QString idempotencyKey;
        QString auditCorrelationId;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> releasedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<QString> attachmentId{};
        ColumnSlot<QString> kind{};
        ColumnSlot<QString> holderId{};
        ColumnSlot<QString> state{};
        ColumnSlot<std::int64_t> version{};
        ColumnSlot<QString> idempotencyKey{};
        ColumnSlot<QString> auditCorrelationId{};
        ColumnSlot<QString> createdAt{};
        ColumnSlot<QString> updatedAt{};
        ColumnSlot<std::optional<QString>> releasedAt{};
    };

    explicit AttachmentRetentionHoldRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    AttachmentRetentionHoldRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& attachmentId() const { return textAt(2); }
    const QString& kind() const { return textAt(3); }
    const QString& holderId() const { return textAt(4); }
    const QString& state() const { return textAt(5); }
    std::int64_t version() const { return integerAt(6); }
    const QString& idempotencyKey() const { return textAt(7); }
    const QString& auditCorrelationId() const { return textAt(8); }
    const QString& createdAt() const { return textAt(9); }
    const QString& updatedAt() const { return textAt(10); }
    std::optional<QString> releasedAt() const { return optionalTextAt(11); }

private:
    friend class AttachmentRetentionHoldRowsTable;
    explicit AttachmentRetentionHoldRow(QList<SqlValue> values);
};

// The typed side of `attachmentRetentionHoldRows`: reads result rows as
// `AttachmentRetentionHoldRow`, ignoring any result column the declaration does not name.
class AttachmentRetentionHoldRowsTable final : public TypedTable {
public:
    static const AttachmentRetentionHoldRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<AttachmentRetentionHoldRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    AttachmentRetentionHoldRowsTable();
};

}  // namespace corvel::data
