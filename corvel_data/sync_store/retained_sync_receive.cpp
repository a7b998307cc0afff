#include "corvel_data/sync_store/retained_sync_receive.h"

#include "corvel_data/sync_store/store_failure.h"

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;

void receiveVerifyFile(const RetainedSyncReceive::Query& query,
                       const RetainedSyncJournal& journal) {
    requireRetainedJournalSchema(query, "retained_receive_schema_changed");

    for (const RetainedJournalTable& table : retainedJournalTables()) {
        QStringList names;
        for (const SqlRow& column : query(u"PRAGMA table_info("_s + table.name + u')')) {
            names.append(column.text(u"name"));
        }
        requireSync(names.join(u',') == table.columns, "retained_receive_schema_changed");
        QList<QVariantList> rows;
        for (const SqlRow& row : query(u"SELECT "_s + table.columns + u" FROM "_s + table.name)) {
            rows.append(row.values);
        }
        requireSync(sortedRetentionKeys(rows) == sortedRetentionKeys(journal.tableRows(table.name)),
                    "retained_receive_journal_changed");
    }
}

}  // namespace

void RetainedSyncReceive::verifyFiles(const Query& candidate, const Query& safety) const {
    receiveVerifyFile(safety, retained_);
    receiveVerifyFile(candidate, received_);
}

}  // namespace corvel::data
