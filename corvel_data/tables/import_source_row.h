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

// A row of `import_rows`: one sanitized source line of a batch, its listing, mapping, duplicate
// decision and status, and its normalised dates and amounts.
class ImportSourceRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString batchId;
        std::int64_t rowIndex = 0;
        QString rowFingerprint;
        QString sanitizedRowIdentity;
        QString sourceListingKey;
        std::optional<QString> mappingId;
        std::optional<QString> propertyId;
        QString duplicateDecision;
        QString status;
        std::optional<QString> safeFailureCode;
        std::optional<QString> localStartDate;
        std::optional<QString> localEndExclusiveDate;
        std::optional<QString> currencyCode;
        std::optional<std::int64_t> grossAmountMinor;
        std::optional<std::int64_t> platformFeeMinor;
        std::optional<QString> nightlySourceVersion;
        QString createdAt;
        QString updatedAt;
    };

    explicit ImportSourceRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& batchId() const { return textAt(1); }
    std::int64_t rowIndex() const { return integerAt(2); }
    const QString& rowFingerprint() const { return textAt(3); }
    const QString& sanitizedRowIdentity() const { return textAt(4); }
    const QString& sourceListingKey() const { return textAt(5); }
    std::optional<QString> mappingId() const { return optionalTextAt(6); }
    std::optional<QString> propertyId() const { return optionalTextAt(7); }
    const QString& duplicateDecision() const { return textAt(8); }
    const QString& status() const { return textAt(9); }
    std::optional<QString> safeFailureCode() const { return optionalTextAt(10); }
    std::optional<QString> localStartDate() const { return optionalTextAt(11); }
    std::optional<QString> localEndExclusiveDate() const { return optionalTextAt(12); }
    std::optional<QString> currencyCode() const { return optionalTextAt(13); }
    std::optional<std::int64_t> grossAmountMinor() const { return optionalIntegerAt(14); }
    std::optional<std::int64_t> platformFeeMinor() const { return optionalIntegerAt(15); }
    std::optional<QString> nightlySourceVersion() const { return optionalTextAt(16); }
    const QString& createdAt() const { return textAt(17); }
    const QString& updatedAt() const { return textAt(18); }

private:
    friend class ImportSourceRowsTable;
    explicit ImportSourceRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `ImportSourceRow`. Its integrity check looks
// only at the values a write gives: the import repository writes the table with statements of its
// own.
class ImportSourceRowsTable final : public TypedTable {
public:
    static const ImportSourceRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ImportSourceRow, InternalPersistenceError> map(const ResultRow& row,
                                                                 QStringView prefix = {}) const;

private:
    ImportSourceRowsTable();
};

}  // namespace corvel::data
