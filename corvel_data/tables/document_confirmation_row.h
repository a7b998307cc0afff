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

// A row of `document_confirmations`: one candidate value that the owner confirmed explicitly,
// posted once a record has been created from it.
class DocumentConfirmationRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString attachmentId;
        QString jobId;
        QString candidateId;
        QString confirmedNormalizedValue;
        std::optional<QString> mappingId;
        std::optional<QString> mappingSnapshotJson;
        bool explicitUserConfirmed = false;
        QString state;
        QString idempotencyKey;
        QString confirmedAt;
        std::optional<QString> postedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<QString> attachmentId{};
        ColumnSlot<QString> jobId{};
        ColumnSlot<QString> candidateId{};
        ColumnSlot<QString> confirmedNormalizedValue{};
        ColumnSlot<std::optional<QString>> mappingId{};
        ColumnSlot<std::optional<QString>> mappingSnapshotJson{};
        ColumnSlot<bool> explicitUserConfirmed{};
        ColumnSlot<QString> state{};
        ColumnSlot<QString> idempotencyKey{};
        ColumnSlot<QString> confirmedAt{};
        ColumnSlot<std::optional<QString>> postedAt{};
    };

    explicit DocumentConfirmationRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    DocumentConfirmationRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& attachmentId() const { return textAt(2); }
    const QString& jobId() const { return textAt(3); }
    const QString& candidateId() const { return textAt(4); }
    const QString& confirmedNormalizedValue() const { return textAt(5); }
    std::optional<QString> mappingId() const { return optionalTextAt(6); }
    std::optional<QString> mappingSnapshotJson() const { return optionalTextAt(7); }
    bool explicitUserConfirmed() const { return booleanAt(8); }
    const QString& state() const { return textAt(9); }
    const QString& idempotencyKey() const { return textAt(10); }
    const QString& confirmedAt() const { return textAt(11); }
    std::optional<QString> postedAt() const { return optionalTextAt(12); }

private:
    friend class DocumentConfirmationRowsTable;
    explicit DocumentConfirmationRow(QList<SqlValue> values);
};

// The typed side of `documentConfirmationRows`: reads result rows as `DocumentConfirmationRow`,
// ignoring any result column the declaration does not name.
class DocumentConfirmationRowsTable final : public TypedTable {
public:
    static const DocumentConfirmationRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DocumentConfirmationRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DocumentConfirmationRowsTable();
};

}  // namespace corvel::data
