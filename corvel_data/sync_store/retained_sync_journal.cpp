#include "corvel_data/sync_store/retained_sync_journal.h"

#include "corvel_base/json/json.h"
#include "corvel_data/sqlite/schema_text.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_extension_schema.h"
#include "corvel_sync_protocol/canonical/protocol_format_error.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;

[[noreturn]] void retainedInvalidValue() {
    throw sync::ProtocolFormatError{u"invalid retained journal value"_s};
}

base::JsonValue retainedJsonOf(const QVariant& value) {
    if (value.isNull()) {
        return base::JsonValue();
    }
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return base::JsonValue(static_cast<std::int64_t>(value.toLongLong()));
        case QMetaType::QString:
            return base::JsonValue(value.toString());
        case QMetaType::QByteArray:
            return base::JsonValue(base::JsonObject{
                {u"sqlite_blob"_s, QString::fromLatin1(value.toByteArray().toBase64())}});
        case QMetaType::Double: {
            const double real = value.toDouble();
            if (!std::isfinite(real)) {
                retainedInvalidValue();
            }
            return base::JsonValue(real);
        }
        default:
            retainedInvalidValue();
    }
}

base::JsonArray retainedJsonRow(const QVariantList& row) {
    base::JsonArray array;
    array.reserve(row.size());
    for (const QVariant& value : row) {
        array.append(retainedJsonOf(value));
    }
    return array;
}

base::JsonArray retainedJsonRows(const QList<QVariantList>& rows) {
    base::JsonArray array;
    array.reserve(rows.size());
    for (const QVariantList& row : rows) {
        array.append(retainedJsonRow(row));
    }
    return array;
}

}  // namespace

const QList<RetainedJournalTable>& retainedJournalTables() {
    static const QList<RetainedJournalTable> tables{
        {u"bw_sync_migrations"_s, u"version,checksum"_s},
        {u"bw_sync_dataset"_s, u"singleton,certificate"_s},
        {u"bw_sync_scope"_s, u"singleton,environment,channel,device,origin,clock,continuity"_s},
        {u"bw_sync_origins"_s, u"origin,applied,staged,head"_s},
        {u"bw_sync_operations"_s, u"id,origin,seq,unsigned,signed,state,local"_s},
        {u"bw_sync_commands"_s, u"id,intent,operation_id"_s},
        {u"bw_sync_revisions"_s, u"unit,operation_id,change"_s},
        {u"bw_sync_units"_s, u"unit,operation_id,change,frontier"_s},
        {u"bw_sync_resolutions"_s, u"id,operation_id,record"_s},
        {u"bw_sync_tombstones"_s, u"unit,operation_id,proof"_s},
        {u"bw_sync_peers"_s, u"device,active"_s},
        {u"bw_sync_delivery"_s,
         u"peer,operation_id,staged,applied,attempts,next_retry_ms,failure"_s},
        {u"bw_sync_peer_prefixes"_s, u"peer,origin,staged,applied"_s},
        {u"bw_sync_checkpoint_proofs"_s, u"id,envelope"_s},
        {u"bw_sync_clock_proofs"_s, u"id,proof"_s},
        {u"bw_sync_required_blobs"_s, u"operation_id,hash"_s},
        {u"bw_sync_transfers"_s, u"peer,hash,direction,length,ranges"_s},
        {u"bw_sync_runs"_s, u"id,record"_s},
        {u"bw_sync_peer_retry"_s, u"peer,attempts,due,failure"_s},
        {u"bw_sync_issues"_s, u"operation_id,code"_s},
    };
    return tables;
}

QByteArray retentionKey(const QVariant& value) {
    return base::writeCompactJson(retainedJsonOf(value));
}

QByteArray retentionKey(const QVariantList& row) {
    return base::writeCompactJson(retainedJsonRow(row));
}

QByteArray retentionKey(const QList<QVariantList>& rows) {
    return base::writeCompactJson(retainedJsonRows(rows));
}

QByteArray retentionKey(const RetainedRows& rows) {
    base::JsonObject journal;
    for (const RetainedTableRows& table : rows) {
        journal.insert(table.table, retainedJsonRows(table.rows));
    }
    return base::writeCompactJson(journal);
}

QList<QByteArray> sortedRetentionKeys(const QList<QVariantList>& rows) {
    QList<QByteArray> keys;
    keys.reserve(rows.size());
    for (const QVariantList& row : rows) {
        keys.append(retentionKey(row));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void requireRetainedJournalSchema(const std::function<QList<SqlRow>(const QString& sql)>& query,
                                  const char* failure) {
    QSet<QString> expectedTables;
    for (const RetainedJournalTable& table : retainedJournalTables()) {
        expectedTables.insert(table.name);
    }
    const QList<SqlRow> tables = query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name GLOB 'bw_sync_*'"));
    QSet<QString> presentTables;
    for (const SqlRow& row : tables) {
        presentTables.insert(row.text(u"name"));
    }
    requireSync(tables.size() == expectedTables.size() && presentTables == expectedTables, failure);

    QSet<QString> expectedDefinitions;
    for (const QByteArray& statement : syncSchemaStatements()) {
        expectedDefinitions.insert(normalizedSchemaText(QString::fromUtf8(statement)));
    }
    QSet<QString> presentDefinitions;
    qsizetype definitions = 0;
    for (const SqlRow& row :
         query(QStringLiteral("SELECT name,sql FROM sqlite_master WHERE name GLOB 'bw_sync_*'"))) {
        if (row.text(u"name") == u"bw_sync_migrations") {
            continue;
        }
        ++definitions;
        presentDefinitions.insert(normalizedSchemaText(row.text(u"sql")));
    }
    requireSync(
        definitions == expectedDefinitions.size() && presentDefinitions == expectedDefinitions,
        failure);
}

QList<QVariantList> RetainedSyncJournal::tableRows(QStringView table) const {
    for (const RetainedTableRows& entry : rows_) {
        if (entry.table == table) {
            return entry.rows;
        }
    }
    return {};
}

}  // namespace corvel::data
