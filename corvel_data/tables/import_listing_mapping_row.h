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

// A row of `import_listing_mappings`: one version of the property a source listing key of a
// source profile stands for.
class ImportListingMappingRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        QString sourceProfileId;
        QString sourceListingKey;
        std::optional<QString> propertyId;
        QString state;
        QString status;
        bool userConfirmed = false;
        std::int64_t version = 0;
        QString sourceProvenance;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit ImportListingMappingRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    const QString& sourceProfileId() const { return textAt(2); }
    const QString& sourceListingKey() const { return textAt(3); }
    std::optional<QString> propertyId() const { return optionalTextAt(4); }
    const QString& state() const { return textAt(5); }
    const QString& status() const { return textAt(6); }
    bool userConfirmed() const { return booleanAt(7); }
    std::int64_t version() const { return integerAt(8); }
    const QString& sourceProvenance() const { return textAt(9); }
    const QString& createdAt() const { return textAt(10); }
    const QString& updatedAt() const { return textAt(11); }
    std::optional<QString> archivedAt() const { return optionalTextAt(12); }

private:
    friend class ImportListingMappingRowsTable;
    explicit ImportListingMappingRow(QList<SqlValue> values);
};

// The typed side of the table: reads result rows as `ImportListingMappingRow`. Its integrity check
// looks only at the values a write gives: the import repository writes the table with statements of
// its own.
class ImportListingMappingRowsTable final : public TypedTable {
public:
    static const ImportListingMappingRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<ImportListingMappingRow, InternalPersistenceError> map(
        const ResultRow& row, QStringView prefix = {}) const;

private:
    ImportListingMappingRowsTable();
};

}  // namespace corvel::data
