#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/retained_sync_journal.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_extension_schema.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;
namespace fields = canonical_fields;

// Closes the transaction handle however the body ends.
struct ReconstructionHandleCloser {
    SyncTransaction& transaction;
    ~ReconstructionHandleCloser() { transaction.close(); }
};

QByteArray reconstructionUtf8(const QString& text) {
    return text.toUtf8();
}

// The journal tables, their definitions and their column lists are exactly the sync schema's.
void reconstructionRequireSchema(SyncStore& store) {
    requireRetainedJournalSchema([&store](const QString& sql) { return store.query(sql.toUtf8()); },
                                 "journal_retention_schema_mismatch");
}

}  // namespace

RetainedRows SyncStore::retentionRows() {
    RetainedRows rows;
    try {
        reconstructionRequireSchema(*this);
        for (const RetainedJournalTable& table : retainedJournalTables()) {
            QStringList names;
            for (const SqlRow& column :
                 query(reconstructionUtf8(u"PRAGMA table_info("_s + table.name + u')'))) {
                names.append(column.text(u"name"));
            }
            requireSync(names.join(u',') == table.columns, "journal_retention_schema_mismatch");
            RetainedTableRows entry{table.name, {}};
            for (SqlRow& row :
                 query(reconstructionUtf8(u"SELECT "_s + table.columns + u" FROM "_s + table.name +
                                          u" ORDER BY "_s + table.columns))) {
                entry.rows.append(std::move(row.values));
            }
            rows.append(std::move(entry));
        }
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        failSync("journal_retention_schema_mismatch");
    }

    const QList<QVariantList>& scope = rows.at(2).rows;
    const SyncIdentity& own = identity();
    requireSync(scope.size() == 1 && scope.front().at(0) == QVariant(qint64(1)) &&
                    scope.front().at(1) == QVariant(own.environment()) &&
                    scope.front().at(2) == QVariant(u"production"_s) &&
                    scope.front().at(3) == QVariant(own.device()) &&
                    scope.front().at(4) == QVariant(own.origin()),
                "retained_journal_wrong_owner");
    const QList<QVariantList>& migrations = rows.at(0).rows;
    requireSync(
        migrations.size() == 1 &&
            migrations.front().at(0) == QVariant(qint64(currentSyncSchemaVersion)) &&
            migrations.front().at(1) == QVariant(syncSchemaChecksum(currentSyncSchemaVersion)),
        "journal_retention_schema_mismatch");
    return rows;
}

void SyncStore::verifyRetainedStaging() {
    QSet<QString> stagedOrigins;
    for (const SqlRow& row : query("SELECT * FROM bw_sync_operations WHERE state='staged'")) {
        const sync::CanonicalValue value =
            protocolValue(sync::decodeCanonical(row.bytes(u"unsigned")));
        protocolCheck(sync::validateWireType(u"operation", value));
        const sync::ProtocolOperation operation =
            protocolValue(sync::ProtocolOperation::create(value));
        scope(operation);
        requireSync(row.text(u"id") == operation.id() &&
                        row.text(u"origin") == operation.origin() &&
                        row.text(u"seq") == sequenceText(operation.sequence()) &&
                        row.value(u"local") == QVariant(qint64(0)) &&
                        operation.origin() != identity().origin() && !row.isNull(u"signed"),
                    "journal_corrupt");
        const sync::CanonicalValue signedValue =
            protocolValue(sync::decodeCanonical(row.bytes(u"signed")));
        protocolCheck(sync::validateWireType(u"signed_operation", signedValue));
        const sync::CanonicalMap signedOperation = protocolValue(sync::object(signedValue));
        const sync::CanonicalMap inner = fields::map(signedOperation, u"operation"_s);
        requireSync(fields::digest(u"operation", sync::CanonicalValue(inner)) == operation.id(),
                    "journal_corrupt");
        verifyOperation(signedOperation);
        requireClock(operation);
        stagedOrigins.insert(operation.origin());
    }

    QSet<QString> origins;
    for (const SqlRow& row : query("SELECT * FROM bw_sync_origins")) {
        const QString origin = row.text(u"origin");
        origins.insert(origin);
        QSet<std::uint64_t> sequences;
        for (const SqlRow& operation :
             query("SELECT seq FROM bw_sync_operations WHERE origin=?", {origin})) {
            sequences.insert(sequenceValue(operation.text(u"seq")));
        }
        std::uint64_t prefix = 0;
        while (sequences.contains(prefix + 1)) {
            ++prefix;
        }
        requireSync(row.text(u"staged") == sequenceText(prefix), "journal_corrupt");
    }
    for (const QString& origin : stagedOrigins) {
        requireSync(origins.contains(origin), "journal_corrupt");
    }
}

void SyncStore::captureRetainedJournal(const OwnerCallContext& context,
                                       const RetainedJournalBody& body) {
    transaction(context, [&](const OwnerCallContext& inner) {
        QList<sync::ProtocolOperation> committed = verifiedCommitted();
        verifyRetainedStaging();
        foreignKeys();
        QList<QVariantList> runs;
        for (SqlRow& row : query("SELECT id,record FROM bw_sync_runs ORDER BY rowid")) {
            runs.append(std::move(row.values));
        }
        const RetainedSyncJournal journal(identity(), retentionRows(), std::move(committed),
                                          std::move(runs));
        SyncTransaction handle(database());
        const ReconstructionHandleCloser closer{handle};
        body(inner, handle, journal);
        requireSync(retentionKey(retentionRows()) == retentionKey(journal.rows()),
                    "retained_journal_changed");
    });
}

void SyncStore::verifyRetainedJournal(const OwnerCallContext& context,
                                      const RetainedSyncJournal& retained) {
    transaction(context, [&](const OwnerCallContext&) {
        verifiedCommitted();
        verifyRetainedStaging();
        requireSync(retentionKey(retentionRows()) == retentionKey(retained.rows()),
                    "retained_journal_changed");
    });
}

void SyncStore::reconstructRetainedJournal(const OwnerCallContext& context,
                                           const RetainedSyncJournal& retained,
                                           const ReconstructionBody& body) {
    ownedSection(context, [&](const OwnerCallContext& inner) {
        const std::optional<sync::CanonicalMap> certificateBefore = d_->certificate();
        try {
            sqlite::Transaction transaction = sqlValue(
                database().connection().beginTransaction(sqlite::TransactionKind::Immediate));
            const SyncIdentity& own = identity();
            requireSync(retained.identity().environment() == own.environment() &&
                            retained.identity().device() == own.device() &&
                            retained.identity().origin() == own.origin(),
                        "retained_journal_wrong_owner");

            const RetainedRows present = retentionRows();
            requireSync(retentionKey(present.front().rows) ==
                            retentionKey(retained.tableRows(u"bw_sync_migrations")),
                        "journal_retention_schema_mismatch");
            for (const RetainedTableRows& table : present) {
                if (table.table == u"bw_sync_migrations" || table.table == u"bw_sync_peers") {
                    continue;
                }
                if (table.table == u"bw_sync_scope") {
                    requireSync(table.rows.size() == 1 && table.rows.front().at(5).isNull() &&
                                    table.rows.front().at(6).isNull(),
                                "retained_journal_requires_empty");
                    continue;
                }
                requireSync(table.rows.isEmpty(), "retained_journal_requires_empty");
            }

            const QList<RetainedJournalTable>& tables = retainedJournalTables();
            for (auto table = tables.crbegin(); table != tables.crend(); ++table) {
                sql(reconstructionUtf8(u"DELETE FROM "_s + table->name));
            }
            for (const RetainedJournalTable& table : tables) {
                const qsizetype width = table.columns.count(u',') + 1;
                const QByteArray insert =
                    reconstructionUtf8(u"INSERT INTO "_s + table.name + u" ("_s + table.columns +
                                       u") VALUES ("_s) +
                    placeholders(width) + ')';
                // Runs keep the order they were written in: the newest run is the last rowid.
                const QList<QVariantList> rows = table.name == u"bw_sync_runs"
                                                     ? retained.runsInWrittenOrder()
                                                     : retained.tableRows(table.name);
                for (const QVariantList& row : rows) {
                    sql(insert, row);
                }
            }

            const QList<SqlRow> dataset = query("SELECT certificate FROM bw_sync_dataset");
            requireSync(dataset.size() <= 1, "dataset_state_invalid");
            if (dataset.isEmpty()) {
                d_->setCertificate(std::nullopt);
            } else {
                const sync::CanonicalMap certificate =
                    object(dataset.front().bytes(u"certificate"));
                d_->setCertificate(certificate);
                verifyDatasetCertificate(certificate);
            }
            requireCurrentDataset();

            const QList<sync::ProtocolOperation> committed = verifiedCommitted();
            verifyRetainedStaging();
            {
                SyncTransaction handle(database());
                const ReconstructionHandleCloser closer{handle};
                body(inner, handle, committed);
            }
            foreignKeys();
            requireSync(retentionKey(retentionRows()) == retentionKey(retained.rows()),
                        "retained_journal_changed");
            requireCurrentDataset();
            sqlValue(transaction.commit());
        } catch (...) {
            d_->setCertificate(certificateBefore);
            throw;
        }
    });
}

}  // namespace corvel::data
