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

// A row of `document_pages`: one page that an extraction job read.
class DocumentPageRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString jobId;
        std::int64_t pageIndex = 0;
        std::int64_t widthPixels = 0;
        std::int64_t heightPixels = 0;
        QString qualityState;
        QString createdAt;
    };

    // What copyWith replaces: every slot absent unless set. A nullable field set to
    // std::nullopt is emptied; an absent slot keeps the current value.
    struct Changes {
        ColumnSlot<QString> id{};
        ColumnSlot<QString> jobId{};
        ColumnSlot<std::int64_t> pageIndex{};
        ColumnSlot<std::int64_t> widthPixels{};
        ColumnSlot<std::int64_t> heightPixels{};
        ColumnSlot<QString> qualityState{};
        ColumnSlot<QString> createdAt{};
    };

    explicit DocumentPageRow(const Fields& fields);

    // A copy with every set slot in place of its field.
    DocumentPageRow copyWith(const Changes& changes) const;

    const QString& id() const { return textAt(0); }
    const QString& jobId() const { return textAt(1); }
    std::int64_t pageIndex() const { return integerAt(2); }
    std::int64_t widthPixels() const { return integerAt(3); }
    std::int64_t heightPixels() const { return integerAt(4); }
    const QString& qualityState() const { return textAt(5); }
    const QString& createdAt() const { return textAt(6); }

private:
    friend class DocumentPageRowsTable;
    explicit DocumentPageRow(QList<SqlValue> values);
};

// The typed side of `documentPageRows`: reads result rows as `DocumentPageRow`, ignoring any result
// column the declaration does not name.
class DocumentPageRowsTable final : public TypedTable {
public:
    static const DocumentPageRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<DocumentPageRow, InternalPersistenceError> map(const ResultRow& row,
                                                                 QStringView prefix = {}) const;

private:
    DocumentPageRowsTable();
};

}  // namespace corvel::data
