#pragma once

#include "corvel_data/capture/capture_schema_error.h"
#include "corvel_data/capture/native_table.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <variant>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The statements of the local outbox extension, in the order they are installed. The schema
// check compares the catalog with them character for character.
const QStringList& nativeLocalOutboxStatementsV1();

// Passes only when the "bw_local_outbox_*" objects are exactly the seven statements above, and
// returns their names; fails with "local_outbox_schema_drift" otherwise (also when the outbox was
// never installed). Only reads.
std::expected<QSet<QString>, CaptureSchemaError> verifyNativeLocalOutboxSchemaV1(
    sqlite::Connection& connection);

// One SQL value as SQLite hands it back.
using NativeSqlValue = std::variant<std::nullptr_t, std::int64_t, double, QString, QByteArray>;
// One result row, by column name.
using NativeSqlRow = QMap<QString, NativeSqlValue>;

// The queue of locally captured save commands kept inside the workspace database. This part of it
// proves that the stored queue belongs to this dataset, this table registry and this set of
// read-only tables (the binding) and that its payload rows agree with its counters. No operation
// here writes to the database. Used on the connection's thread only; the connection must outlive
// the outbox.
class NativeLocalOutboxV1 {
public:
    // The dataset must have 1 to 1024 characters, else "local_outbox_configuration".
    static std::expected<NativeLocalOutboxV1, sync::SyncFailure> create(
        QString dataset, sqlite::Connection& connection, QSet<QString> readOnlyTables,
        QList<NativeTableV1> tables);

    const QString& dataset() const { return dataset_; }
    const QList<NativeTableV1>& tables() const { return tables_; }
    const QSet<QString>& readOnlyTables() const { return readOnlyTables_; }

    // SHA-256 hex of the compact JSON of the dataset, the tables (sorted by name, with key and
    // columns) and the sorted read-only names.
    const QString& registration() const { return registration_; }
    // SHA-256 hex of "local_outbox_v1:" + registration + ":" + incarnation.
    QString queueBinding(const QString& incarnation) const;

    // Checks the schema, the state row and its binding ("local_outbox_binding") and the payload
    // frontier ("local_outbox_frontier_corrupt"); returns the state row.
    std::expected<NativeSqlRow, CaptureSchemaError> verify() const;
    // The queued commands not yet published, read after verify() in a read transaction of its
    // own (a savepoint inside one already open) that is always rolled back.
    std::expected<std::int64_t, CaptureSchemaError> pendingCount() const;
    // Runs one statement with `values` bound in order and returns its rows.
    std::expected<QList<NativeSqlRow>, CaptureSchemaError> query(
        const QString& sql, const QList<NativeSqlValue>& values = {}) const;

private:
    NativeLocalOutboxV1(QString dataset, sqlite::Connection& connection,
                        QSet<QString> readOnlyTables, QList<NativeTableV1> tables);

    QString dataset_;
    sqlite::Connection* connection_;
    QSet<QString> readOnlyTables_;
    QList<NativeTableV1> tables_;
    QString registration_;
};

}  // namespace corvel::data
