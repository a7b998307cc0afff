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

// A row of `backup_history`: one backup created or restored. The table is append-only.
class BackupHistoryRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString attemptKind;
        QString appVersion;
        std::int64_t schemaVersion = 0;
        std::optional<QString> artifactHash;
        std::optional<std::int64_t> artifactSizeBytes;
        QString destinationProviderLabel;
        QString result;
        std::optional<QString> safeFailureCode;
        QString createdAt;
    };

    explicit BackupHistoryRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& attemptKind() const { return textAt(2); }
    const QString& appVersion() const { return textAt(3); }
    std::int64_t schemaVersion() const { return integerAt(4); }
    std::optional<QString> artifactHash() const { return optionalTextAt(5); }
    std::optional<std::int64_t> artifactSizeBytes() const { return optionalIntegerAt(6); }
    const QString& destinationProviderLabel() const { return textAt(7); }
    const QString& result() const { return textAt(8); }
    std::optional<QString> safeFailureCode() const { return optionalTextAt(9); }
    const QString& createdAt() const { return textAt(10); }

private:
    friend class BackupHistoryRowsTable;
    explicit BackupHistoryRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `BackupHistoryRow`.
class BackupHistoryRowsTable final : public TypedTable {
public:
    static const BackupHistoryRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<BackupHistoryRow, InternalPersistenceError> map(const ResultRow& row,
                                                                  QStringView prefix = {}) const;

private:
    BackupHistoryRowsTable();
};

}  // namespace corvel::data
