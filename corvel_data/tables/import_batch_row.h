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

// A row of `import_batches`: one imported file, its source profile and hash, and where its preview,
// commit and rollback stand.
class ImportBatchRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString sourceProfileId;
        QString sourceProfileVersion;
        QString fileHash;
        QString fileDuplicateDecision;
        QString previewStatus;
        QString commitStatus;
        QString rollbackStatus;
        QString idempotencyKey;
        std::optional<QString> commitIdempotencyKey;
        std::optional<QString> rollbackIdempotencyKey;
        std::optional<QString> safeFailureCode;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> committedAt;
        std::optional<QString> rolledBackAt;
    };

    explicit ImportBatchRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& sourceProfileId() const { return textAt(2); }
    const QString& sourceProfileVersion() const { return textAt(3); }
    const QString& fileHash() const { return textAt(4); }
    const QString& fileDuplicateDecision() const { return textAt(5); }
    const QString& previewStatus() const { return textAt(6); }
    const QString& commitStatus() const { return textAt(7); }
    const QString& rollbackStatus() const { return textAt(8); }
    const QString& idempotencyKey() const { return textAt(9); }
    std::optional<QString> commitIdempotencyKey() const { return optionalTextAt(10); }
    std::optional<QString> rollbackIdempotencyKey() const { return optionalTextAt(11); }
    std::optional<QString> safeFailureCode() const { return optionalTextAt(12); }
    const QString& createdAt() const { return textAt(13); }
    const QString& updatedAt() const { return textAt(14); }
    std::optional<QString> committedAt() const { return optionalTextAt(15); }
    std::optional<QString> rolledBackAt() const { return optionalTextAt(16); }

private:
    friend class ImportBatchRowsTable;
    explicit ImportBatchRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `ImportBatchRow`. Its integrity check looks
// only at the values a write gives: the import repository writes the table with statements of its
// own.
class ImportBatchRowsTable final : public TypedTable {
public:
    static const ImportBatchRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ImportBatchRow, InternalPersistenceError> map(const ResultRow& row,
                                                                QStringView prefix = {}) const;

private:
    ImportBatchRowsTable();
};

}  // namespace corvel::data
