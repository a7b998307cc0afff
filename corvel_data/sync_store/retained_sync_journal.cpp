#include "corvel_data/sync_store/retained_sync_journal.h"

#include "corvel_base/json/json.h"
#include "corvel_sync_protocol/canonical/protocol_format_error.h"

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

QList<QVariantList> RetainedSyncJournal::tableRows(QStringView table) const {
    for (const RetainedTableRows& entry : rows_) {
        if (entry.table == table) {
            return entry.rows;
        }
    }
    return {};
}

}  // namespace corvel::data
