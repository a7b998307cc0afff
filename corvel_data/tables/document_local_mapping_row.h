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

// A row of `document_local_mappings`: a saved rule that maps a text read from documents (a
// merchant, a provider, a profile or a service reference) to a category or property.
class DocumentLocalMappingRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString kind;
        QString sourceKey;
        QString targetRecordId;
        std::int64_t version = 0;
        QString status;
        QString sourceProvenance;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> portfolioId{};
        ColumnSlot<QString> kind{};
        ColumnSlot<QString> sourceKey{};
        ColumnSlot<QString> targetRecordId{};
        ColumnSlot<std::int64_t> version{};
        ColumnSlot<QString> status{};
        ColumnSlot<QString> sourceProvenance{};
        ColumnSlot<QString> createdAt{};
        ColumnSlot<QString> updatedAt{};
        ColumnSlot<std::optional<QString>> archivedAt{};
    };

    explicit DocumentLocalMappingRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    DocumentLocalMappingRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& kind() const { return textAt(2); }
    const QString& sourceKey() const { return textAt(3); }
    const QString& targetRecordId() const { return textAt(4); }
    std::int64_t version() const { return integerAt(5); }
    const QString& status() const { return textAt(6); }
    const QString& sourceProvenance() const { return textAt(7); }
    const QString& createdAt() const { return textAt(8); }
    const QString& updatedAt() const { return textAt(9); }
    std::optional<QString> archivedAt() const { return optionalTextAt(10); }

private:
    friend class DocumentLocalMappingRowsTable;
    explicit DocumentLocalMappingRow(QList<SqlValue> values);
};

// The typed side of `documentLocalMappingRows`: reads result rows as `DocumentLocalMappingRow`,
// ignoring any result column the declaration does not name.
class DocumentLocalMappingRowsTable final : public TypedTable {
public:
    static const DocumentLocalMappingRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DocumentLocalMappingRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    DocumentLocalMappingRowsTable();
};

}  // namespace corvel::data
