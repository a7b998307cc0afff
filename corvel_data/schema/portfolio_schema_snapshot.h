#pragma once

#include "corvel_base/json/json.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The fingerprint of a database created at schema 61 by this build, with no sync-extension
// objects in it. Every comparison with "the reviewed schema" uses this one value.
inline constexpr char reviewedPortfolioSchemaFingerprint[] =
    "3911ea6bd3484937292647218da41f94b1094cd9f30dfc80003a53de618175df";

// One table, index or trigger of the catalog; `sql` already normalised.
struct SchemaObjectEntry {
    QString type;
    QString name;
    QString table;
    std::optional<QString> sql;

    friend bool operator==(const SchemaObjectEntry&, const SchemaObjectEntry&) = default;
};

// One row of table_info.
struct SchemaColumnEntry {
    std::int64_t position = 0;
    QString name;
    QString type;  // upper case
    bool notNull = false;
    std::int64_t primaryKeyPosition = 0;  // 0 outside the key, else 1-based

    friend bool operator==(const SchemaColumnEntry&, const SchemaColumnEntry&) = default;
};

using SchemaTableColumns = std::pair<QString, QList<SchemaColumnEntry>>;
using SchemaIndexColumns = std::pair<QString, QStringList>;

// What a database's catalog really holds, in a form that ignores the textual noise of
// renames, IF NOT EXISTS, quoting, case and whitespace, with a SHA-256 fingerprint over it.
class PortfolioSchemaSnapshot {
public:
    PortfolioSchemaSnapshot(std::int64_t schemaVersion, QString migrationChecksum,
                            QList<SchemaObjectEntry> objects, QList<SchemaTableColumns> columns,
                            QList<SchemaIndexColumns> indexColumns);

    std::int64_t schemaVersion() const { return schemaVersion_; }
    const QString& migrationChecksum() const { return migrationChecksum_; }
    // Indexes, then tables, then triggers, each group by name in byte order.
    const QList<SchemaObjectEntry>& objects() const { return objects_; }
    // Per table, in the order of the tables among the objects.
    const QList<SchemaTableColumns>& columns() const { return columns_; }
    // Per index, in the order of the indexes among the objects.
    const QList<SchemaIndexColumns>& indexColumns() const { return indexColumns_; }
    const QString& fingerprint() const { return fingerprint_; }

    qsizetype countOf(const QString& type) const;
    // nullptr when the table is not in the snapshot.
    const QList<SchemaColumnEntry>* columnsOf(const QString& table) const;

    // The exact object whose compact bytes are hashed into the fingerprint.
    base::JsonObject fingerprintInput() const;
    // The readable form for diagnostics (not the fingerprint input).
    base::JsonObject toJson() const;

private:
    std::int64_t schemaVersion_;
    QString migrationChecksum_;
    QList<SchemaObjectEntry> objects_;
    QList<SchemaTableColumns> columns_;
    QList<SchemaIndexColumns> indexColumns_;
    QString fingerprint_;
};

// Reads the catalog of the connection's main database; only reads, opens no transaction.
// Fails when schema_metadata does not hold exactly one row of the right types, or when any
// query fails.
std::expected<PortfolioSchemaSnapshot, PersistenceError> capturePortfolioSchemaSnapshot(
    sqlite::Connection& connection);

// The normalisation of a catalog SQL text; null stays null.
std::optional<QString> normalizeSchemaSql(const std::optional<QString>& sql);

}  // namespace corvel::data
