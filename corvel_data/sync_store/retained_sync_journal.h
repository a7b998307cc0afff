#pragma once

#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_identity.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <functional>

namespace corvel::data {

class SyncStore;

// One journal table and its column list, as the retained journal reads and writes it.
struct RetainedJournalTable {
    QString name;
    QString columns;
};

// The twenty journal tables in schema order ("bw_sync_migrations" first, "bw_sync_issues" last).
const QList<RetainedJournalTable>& retainedJournalTables();

// The rows of one journal table: each row the column values in column-list order as SQLite
// returned them (qint64, QString, QByteArray or a null QVariant), the rows sorted by every
// column.
struct RetainedTableRows {
    QString table;
    QList<QVariantList> rows;
};
using RetainedRows = QList<RetainedTableRows>;

// The comparison text of retained values: compact JSON in which every byte value is written as
// {"sqlite_blob": padded standard base64}. A value JSON cannot hold throws the format failure
// "invalid retained journal value". Two values are the same when their keys are.
QByteArray retentionKey(const QVariant& value);
QByteArray retentionKey(const QVariantList& row);
QByteArray retentionKey(const QList<QVariantList>& rows);
// The whole journal as one map from table name to rows, tables in schema order.
QByteArray retentionKey(const RetainedRows& rows);

// The keys of `rows`, sorted: two row sets hold the same rows, in any order, when these are equal.
QList<QByteArray> sortedRetentionKeys(const QList<QVariantList>& rows);

// Requires that the "bw_sync_*" tables `query` sees are exactly the journal tables and that every
// definition but that of "bw_sync_migrations" is exactly one of the sync schema's (compared
// normalized); anything else throws the sync failure `failure`.
void requireRetainedJournalSchema(const std::function<QList<SqlRow>(const QString& sql)>& query,
                                  const char* failure);

// The whole sync journal of one store as captured inside one store transaction: its identity, its
// rows and its verified committed operations. Only the store makes one.
class RetainedSyncJournal {
public:
    const SyncIdentity& identity() const { return identity_; }
    const RetainedRows& rows() const { return rows_; }
    // The rows of one table; empty for a name that is not a journal table.
    QList<QVariantList> tableRows(QStringView table) const;
    // Every operation not merely staged, as the verified committed read returns them.
    const QList<sync::ProtocolOperation>& committed() const { return committed_; }
    // The rows of "bw_sync_runs" in the order they were written (rowid order), so that a
    // reinstalled journal keeps its newest run newest.
    const QList<QVariantList>& runsInWrittenOrder() const { return runsInWrittenOrder_; }

private:
    friend class SyncStore;
    RetainedSyncJournal(SyncIdentity identity, RetainedRows rows,
                        QList<sync::ProtocolOperation> committed,
                        QList<QVariantList> runsInWrittenOrder)
        : identity_(std::move(identity)),
          rows_(std::move(rows)),
          committed_(std::move(committed)),
          runsInWrittenOrder_(std::move(runsInWrittenOrder)) {}

    SyncIdentity identity_;
    RetainedRows rows_;
    QList<sync::ProtocolOperation> committed_;
    QList<QVariantList> runsInWrittenOrder_;
};

}  // namespace corvel::data
