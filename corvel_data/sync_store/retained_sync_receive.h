#pragma once

#include "corvel_data/sync_store/retained_sync_journal.h"
#include "corvel_data/sync_store/sql_rows.h"

#include <QList>
#include <QString>

#include <functional>

namespace corvel::data {

class SyncStore;

// The proof of a retried receive: the journal retained before the record tables were rebuilt,
// the journal after the one operation (or its atomic batch) was applied on the rebuilt
// database, and that operation's id. Only the store makes one.
class RetainedSyncReceive {
public:
    // Runs one SQL text on a database and returns its rows.
    using Query = std::function<QList<SqlRow>(const QString& sql)>;

    const RetainedSyncJournal& retained() const { return retained_; }
    const RetainedSyncJournal& received() const { return received_; }
    const QString& operationId() const { return operationId_; }

    // Checks on the files themselves that the safety copy of the live database still holds the
    // retained journal and the candidate the received one: "retained_receive_schema_changed" when
    // a database's journal tables, definitions or columns are not the sync schema's,
    // "retained_receive_journal_changed" when its rows differ. Failures of the queries pass
    // through unchanged.
    void verifyFiles(const Query& candidate, const Query& safety) const;

private:
    friend class SyncStore;
    RetainedSyncReceive(RetainedSyncJournal retained, RetainedSyncJournal received,
                        QString operationId)
        : retained_(std::move(retained)),
          received_(std::move(received)),
          operationId_(std::move(operationId)) {}

    RetainedSyncJournal retained_;
    RetainedSyncJournal received_;
    QString operationId_;
};

}  // namespace corvel::data
