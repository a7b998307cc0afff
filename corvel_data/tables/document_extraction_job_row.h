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

// A row of `document_extraction_jobs`: one extraction run over one attachment, as the table
// declares it. The reprocess lineage column that a later step appends is not part of it.
class DocumentExtractionJobRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString attachmentId;
        QString engineId;
        QString engineVersion;
        QString profileId;
        QString profileVersion;
        QString status;
        std::int64_t pageCount = 0;
        QString idempotencyKey;
        std::optional<QString> safeFailureCode;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> completedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<QString> attachmentId{};
        ColumnSlot<QString> engineId{};
        ColumnSlot<QString> engineVersion{};
        ColumnSlot<QString> profileId{};
        ColumnSlot<QString> profileVersion{};
        ColumnSlot<QString> status{};
        ColumnSlot<std::int64_t> pageCount{};
        ColumnSlot<QString> idempotencyKey{};
        ColumnSlot<std::optional<QString>> safeFailureCode{};
        ColumnSlot<QString> createdAt{};
        ColumnSlot<QString> updatedAt{};
        ColumnSlot<std::optional<QString>> completedAt{};
    };

    explicit DocumentExtractionJobRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    DocumentExtractionJobRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& attachmentId() const { return textAt(2); }
    const QString& engineId() const { return textAt(3); }
    const QString& engineVersion() const { return textAt(4); }
    const QString& profileId() const { return textAt(5); }
    const QString& profileVersion() const { return textAt(6); }
    const QString& status() const { return textAt(7); }
    std::int64_t pageCount() const { return integerAt(8); }
    const QString& idempotencyKey() const { return textAt(9); }
    std::optional<QString> safeFailureCode() const { return optionalTextAt(10); }
    const QString& createdAt() const { return textAt(11); }
    const QString& updatedAt() const { return textAt(12); }
    std::optional<QString> completedAt() const { return optionalTextAt(13); }

private:
    friend class DocumentExtractionJobRowsTable;
    explicit DocumentExtractionJobRow(QList<SqlValue> values);
};

// The typed side of `documentExtractionJobRows`: reads result rows as `DocumentExtractionJobRow`,
// ignoring any result column the declaration does not name.
class DocumentExtractionJobRowsTable final : public TypedTable {
public:
    static const DocumentExtractionJobRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DocumentExtractionJobRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DocumentExtractionJobRowsTable();
};

}  // namespace corvel::data
