#include "corvel_data/sync_store/retained_sync_receive.h"

#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_extension_schema.h"

#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;

QList<QByteArray> receiveSortedKeys(const QList<QVariantList>& rows) {
    QList<QByteArray> keys;
    keys.reserve(rows.size());
    for (const QVariantList& row : rows) {
        keys.append(retentionKey(row));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void receiveVerifyFile(const RetainedSyncReceive::Query& query,
                       const RetainedSyncJournal& journal) {
    QSet<QString> expectedTables;
    for (const RetainedJournalTable& table : retainedJournalTables()) {
        expectedTables.insert(table.name);
    }
    const QList<SqlRow> tables =
        query(u"SELECT name FROM sqlite_master WHERE type='table' AND name GLOB 'bw_sync_*'"_s);
    QSet<QString> presentTables;
    for (const SqlRow& row : tables) {
        presentTables.insert(row.text(u"name"));
    }
    requireSync(tables.size() == expectedTables.size() && presentTables == expectedTables,
                "retained_receive_schema_changed");

    QSet<QString> expectedDefinitions;
    for (const QByteArray& statement : syncSchemaStatements()) {
        expectedDefinitions.insert(normalized(QString::fromUtf8(statement)));
    }
    QSet<QString> presentDefinitions;
    qsizetype definitions = 0;
    for (const SqlRow& row :
         query(u"SELECT name,sql FROM sqlite_master WHERE name GLOB 'bw_sync_*'"_s)) {
        if (row.text(u"name") == u"bw_sync_migrations") {
            continue;
        }
        ++definitions;
        presentDefinitions.insert(normalized(row.text(u"sql")));
    }
    requireSync(
        definitions == expectedDefinitions.size() && presentDefinitions == expectedDefinitions,
        "retained_receive_schema_changed");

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
        requireSync(receiveSortedKeys(rows) == receiveSortedKeys(journal.tableRows(table.name)),
                    "retained_receive_journal_changed");
    }
}

}  // namespace

void RetainedSyncReceive::verifyFiles(const Query& candidate, const Query& safety) const {
    receiveVerifyFile(safety, retained_);
    receiveVerifyFile(candidate, received_);
}

}  // namespace corvel::data
