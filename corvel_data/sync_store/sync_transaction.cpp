#include "corvel_data/sync_store/sync_transaction.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace corvel::data {

namespace {

// Most ids bound in one lookup.
constexpr qsizetype transactionIdsPerLookup = 256;

sync::CanonicalMap transactionFrozenObject(QByteArrayView bytes) {
    return protocolValue(sync::object(protocolValue(sync::decodeCanonical(bytes))));
}

// The stored rows of the requested ids, each checked to hold the operation of its id.
QList<QByteArray> transactionVerifiedOriginals(const QStringList& ids, const QList<SqlRow>& rows) {
    QSet<QString> requested(ids.cbegin(), ids.cend());
    requireSync(!ids.isEmpty() && requested.size() == ids.size() && rows.size() == ids.size(),
                "operation_original_missing");
    QHash<QString, QByteArray> byId;
    try {
        for (const SqlRow& row : rows) {
            const QString id = row.text(u"id");
            const QByteArray bytes = row.bytes(u"unsigned");
            const sync::ProtocolOperation operation = protocolValue(sync::ProtocolOperation::create(
                sync::CanonicalValue(transactionFrozenObject(bytes))));
            requireSync(operation.id() == id && requested.contains(id) && !byId.contains(id),
                        "journal_corrupt");
            byId.insert(id, bytes);
        }
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        failSync("journal_corrupt");
    }
    QList<QByteArray> ordered;
    ordered.reserve(ids.size());
    for (const QString& id : ids) {
        ordered.append(byId.value(id));
    }
    return ordered;
}

}  // namespace

SyncTransaction::SyncTransaction(PortfolioDatabase& database) : database_(database) {}

sqlite::Connection& SyncTransaction::connection() {
    return database_.connection();
}

void SyncTransaction::requireOpen() const {
    requireSync(isActive(), "transaction_ended");
}

void SyncTransaction::requireDatabase(const PortfolioDatabase& database) const {
    requireOpen();
    requireSync(&database == &database_, "wrong_projection_owner");
}

void SyncTransaction::check(const QString& sql, bool write) const {
    requireOpen();
    static const QRegularExpression writing(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reading(QStringLiteral("^\\s*SELECT\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // By text alone: a journal name anywhere, even in a literal, is refused.
    const QString lower = sql.toLower();
    for (const char* journal : {"bw_sync_", "bw_local_intent_", "bw_pending_local_"}) {
        requireSync(!lower.contains(QLatin1String(journal)), "invalid_domain_statement");
    }
    requireSync((write ? writing : reading).match(sql).hasMatch(), "invalid_domain_statement");
}

void SyncTransaction::execute(const QString& sql, const QVariantList& arguments) {
    check(sql, true);
    runStatement(connection(), sql.toUtf8(), arguments);
}

QList<SqlRow> SyncTransaction::select(const QString& sql, const QVariantList& arguments) {
    check(sql, false);
    return selectRows(connection(), sql.toUtf8(), arguments);
}

void SyncTransaction::deferForeignKeyChecks() {
    requireOpen();
    const auto enabled = sqlValue(connection().scalar<qint64>("PRAGMA foreign_keys"));
    requireSync(enabled.value_or(0) == 1, "unsafe_database_configuration");
    runStatement(connection(), "PRAGMA defer_foreign_keys = ON");
}

QList<QByteArray> SyncTransaction::originalBytesFor(const sync::ProtocolOperation& operation) {
    requireOpen();
    QStringList ids;
    if (operation.isCommand()) {
        for (const sync::ProtocolOperation& member : operation.members()) {
            ids.append(member.id());
        }
    } else {
        ids.append(operation.id());
    }
    QList<SqlRow> rows;
    for (qsizetype start = 0; start < ids.size(); start += transactionIdsPerLookup) {
        const QStringList piece = ids.mid(start, transactionIdsPerLookup);
        QVariantList arguments;
        for (const QString& id : piece) {
            arguments.append(id);
        }
        rows.append(selectRows(connection(),
                               "SELECT id,unsigned FROM bw_sync_operations WHERE id IN (" +
                                   placeholders(piece.size()) + ")",
                               arguments));
    }
    return transactionVerifiedOriginals(ids, rows);
}

QList<QByteArray> SyncTransaction::committedOriginalBytes() {
    requireOpen();
    QList<QByteArray> bytes;
    for (const SqlRow& row : selectRows(
             connection(), "SELECT unsigned FROM bw_sync_operations WHERE state!='staged'")) {
        bytes.append(row.bytes(u"unsigned"));
    }
    return bytes;
}

sync::ProtocolOperation SyncTransaction::stagedOperation(const QString& id) {
    requireOpen();
    const QList<SqlRow> rows =
        selectRows(connection(),
                   "SELECT unsigned FROM bw_sync_operations WHERE id=? AND state='staged'", {id});
    requireSync(rows.size() == 1, "operation_not_staged");
    const sync::ProtocolOperation operation =
        journal::decodeResolutionInput(rows.first().bytes(u"unsigned"));
    if (!operation.value().contains(QStringLiteral("mutation_batch"))) {
        return operation;
    }
    const std::optional<journal::LoadedBatch> batch = journal::atomicRows(connection(), operation);
    requireSync(batch.has_value(), "mutation_batch_incomplete");
    for (const SqlRow& row : batch->rows) {
        requireSync(row.text(u"state") == QStringLiteral("staged"), "mutation_batch_incomplete");
    }
    return batch->command;
}

QList<sync::ProtocolOperation> SyncTransaction::committedOperations() {
    return journal::decodeCommittedCommands(committedOriginalBytes());
}

QList<sync::CanonicalMap> SyncTransaction::resolutionRecords() {
    requireOpen();
    QList<sync::CanonicalMap> records;
    for (const SqlRow& row : selectRows(
             connection(), "SELECT id,operation_id,record FROM bw_sync_resolutions ORDER BY id")) {
        sync::CanonicalMap record{
            {QStringLiteral("id"), row.text(u"id")},
            {QStringLiteral("operation"), row.text(u"operation_id")},
            {QStringLiteral("record"), transactionFrozenObject(row.bytes(u"record"))},
        };
        records.append(protocolValue(sync::object(
            protocolValue(sync::freezeCanonical(sync::CanonicalValue(std::move(record)))))));
    }
    return records;
}

}  // namespace corvel::data
