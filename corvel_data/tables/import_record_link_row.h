#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `import_record_links`: one record a committed source row created, with the authority
// token the record had at commit.
class ImportRecordLinkRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString batchId;
        QString rowId;
        QString recordKind;
        QString recordId;
        QString authorityTokenAtCommit;
        QString idempotencyKey;
        QString createdAt;
        std::optional<QString> rolledBackAt;
    };

    explicit ImportRecordLinkRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& batchId() const { return textAt(2); }
    const QString& rowId() const { return textAt(3); }
    const QString& recordKind() const { return textAt(4); }
    const QString& recordId() const { return textAt(5); }
    const QString& authorityTokenAtCommit() const { return textAt(6); }
    const QString& idempotencyKey() const { return textAt(7); }
    const QString& createdAt() const { return textAt(8); }
    std::optional<QString> rolledBackAt() const { return optionalTextAt(9); }

private:
    friend class ImportRecordLinkRowsTable;
    explicit ImportRecordLinkRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `ImportRecordLinkRow`. Its integrity check
// looks only at the values a write gives: the import repository writes the table with statements of
// its own.
class ImportRecordLinkRowsTable final : public TypedTable {
public:
    static const ImportRecordLinkRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ImportRecordLinkRow, InternalPersistenceError> map(const ResultRow& row,
                                                                     QStringView prefix = {}) const;

private:
    ImportRecordLinkRowsTable();
};

}  // namespace corvel::data
