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

// A row of `html_export_manifests`: one HTML export attempt. The table is append-only.
class HtmlExportManifestRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString selectionJson;
        std::optional<QString> artifactRelativeToken;
        std::optional<QString> artifactHash;
        std::optional<std::int64_t> artifactSizeBytes;
        std::int64_t schemaVersion = 0;
        QString calculationVersion;
        QString result;
        bool privacyAcknowledged = false;
        QString auditCorrelationId;
        std::optional<QString> safeFailureCode;
        QString createdAt;
    };

    explicit HtmlExportManifestRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& selectionJson() const { return textAt(2); }
    std::optional<QString> artifactRelativeToken() const { return optionalTextAt(3); }
    std::optional<QString> artifactHash() const { return optionalTextAt(4); }
    std::optional<std::int64_t> artifactSizeBytes() const { return optionalIntegerAt(5); }
    std::int64_t schemaVersion() const { return integerAt(6); }
    const QString& calculationVersion() const { return textAt(7); }
    const QString& result() const { return textAt(8); }
    bool privacyAcknowledged() const { return booleanAt(9); }
    const QString& auditCorrelationId() const { return textAt(10); }
    std::optional<QString> safeFailureCode() const { return optionalTextAt(11); }
    const QString& createdAt() const { return textAt(12); }

private:
    friend class HtmlExportManifestRowsTable;
    explicit HtmlExportManifestRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `HtmlExportManifestRow`.
class HtmlExportManifestRowsTable final : public TypedTable {
public:
    static const HtmlExportManifestRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<HtmlExportManifestRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    HtmlExportManifestRowsTable();
};

}  // namespace corvel::data
