#include "corvel_data/imports/sql_import_repository.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_authority_snapshot.h"
#include "corvel_data/imports/import_repository_support.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::ImportPersistenceFailureKind;
using domain::ImportRecordLinkRecord;
using import_support::ImportRuleViolation;
using persistence_raise::need;

// Archives the link's record if it is not archived yet; the number of rows changed.
std::int64_t rollbackArchiveAuthoritativeRecord(sqlite::Connection& connection,
                                                const ImportRecordLinkRecord& link,
                                                const QString& now) {
    // The table name comes from the stored kind, never from outside input.
    const QByteArray sql = QByteArray("UPDATE ") +
                           import_authority::recordTable(link.fields().recordKind) +
                           " SET archived_at = ?, updated_at = ? WHERE id = ? AND archived_at IS "
                           "NULL";
    need(connection.run(sql, now, now, link.fields().recordId.text()));
    return connection.changes();
}

}  // namespace

SqlImportRepository::Result<domain::ImportRollbackRecord> SqlImportRepository::rollbackBatch(
    const domain::RollbackImportBatchCommand& command) {
    return import_support::guard<domain::ImportRollbackRecord>([&]()
                                                                   -> domain::ImportRollbackRecord {
        sqlite::Connection& connection = database_->connection();
        import_support::requireText(command.idempotencyKey(), 120,
                                    "import_rollback_idempotency_invalid");
        const DomainId& portfolioId = command.context().portfolioId;
        const DomainId& batchId = command.batchId();
        const auto batch = import_support::batchById(connection, portfolioId, batchId);
        if (!batch) {
            throw ImportRuleViolation(ImportPersistenceFailureKind::notFound,
                                      "import_batch_not_found");
        }
        const auto& stored = batch->fields();
        if (stored.rollbackStatus == domain::ImportRollbackStatus::rolledBack) {
            if (stored.rollbackIdempotencyKey != command.idempotencyKey()) {
                throw ImportRuleViolation(ImportPersistenceFailureKind::conflict,
                                          "import_rollback_idempotency_conflict");
            }
            return domain::ImportRollbackRecord{*batch, {}, true};
        }
        if (stored.commitStatus != domain::ImportCommitStatus::committed) {
            throw ImportRuleViolation(ImportPersistenceFailureKind::invalidTransition,
                                      "import_rollback_not_committed");
        }
        const QList<ImportRecordLinkRecord> batchLinks =
            import_support::linksOf(connection, batchId);
        QList<domain::ImportRollbackConflict> conflicts;
        for (const ImportRecordLinkRecord& link : batchLinks) {
            const auto& fields = link.fields();
            const auto snapshot = import_authority::authoritativeRecord(
                connection, portfolioId, batchId, fields.recordKind, fields.recordId);
            const auto accepted = command.acceptedAuthorityTokens().constFind(fields.recordId);
            const bool current =
                snapshot && (snapshot->token == fields.authorityTokenAtCommit ||
                             (accepted != command.acceptedAuthorityTokens().cend() &&
                              snapshot->token == *accepted));
            if (!current) {
                conflicts.append(domain::ImportRollbackConflict{});
            }
        }
        const QString now = import_support::stamp(command.context().occurredAt);
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        if (!conflicts.isEmpty()) {
            need(connection.run(
                "UPDATE import_batches SET rollback_status = 'conflicted', safe_failure_code = "
                "'import_rollback_conflict', rollback_idempotency_key = ?, updated_at = ? WHERE "
                "portfolio_id = ? AND id = ?",
                command.idempotencyKey(), now, portfolioId.text(), batchId.text()));
        } else {
            for (const ImportRecordLinkRecord& link : batchLinks) {
                if (rollbackArchiveAuthoritativeRecord(connection, link, now) != 1) {
                    throw ImportRuleViolation(ImportPersistenceFailureKind::conflict,
                                              "import_rollback_authority_conflict");
                }
            }
            need(connection.run(
                "UPDATE import_record_links SET rolled_back_at = ? WHERE batch_id = ? AND "
                "rolled_back_at IS NULL",
                now, batchId.text()));
            need(connection.run(
                "UPDATE import_rows SET status = 'rolledBack', updated_at = ? WHERE batch_id = ? "
                "AND status = 'committed'",
                now, batchId.text()));
            need(connection.run(
                "UPDATE import_batches SET rollback_status = 'rolledBack', "
                "rollback_idempotency_key = ?, safe_failure_code = NULL, rolled_back_at = ?, "
                "updated_at = ? WHERE portfolio_id = ? AND id = ? AND commit_status = "
                "'committed' AND rolled_back_at IS NULL",
                command.idempotencyKey(), now, now, portfolioId.text(), batchId.text()));
            if (connection.changes() != 1) {
                throw ImportRuleViolation(ImportPersistenceFailureKind::conflict,
                                          "import_rollback_conflict");
            }
        }
        auto after = import_support::batchById(connection, portfolioId, batchId);
        if (!after) {
            persistence_raise::raiseCorrupt("import_batch_missing");
        }
        domain::ImportRollbackRecord record{std::move(*after), conflicts, false};
        need(write.commit());
        return record;
    });
}

}  // namespace corvel::data
