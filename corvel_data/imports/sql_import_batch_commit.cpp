#include "corvel_data/imports/sql_import_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_authority_snapshot.h"
#include "corvel_data/imports/import_repository_support.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/income/income_payout_breakdown.h"

#include <QSet>
#include <QStringList>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::ImportCreatedRecordKind;
using domain::ImportCreatedRecordReference;
using domain::ImportPersistenceFailureKind;
using domain::ImportRowRecord;
using import_support::ImportRuleViolation;
using persistence_raise::need;

constexpr char commitReservationsProfile[] = "airbnb_reservations_us_en";

// The imported payout was booked onto an income that already existed: the income's confirmed
// breakdown names this batch and row, and its payout, currency, listing and updated_at agree.
bool commitIsReconciledPayout(sqlite::Connection& connection, const DomainId& portfolioId,
                              const DomainId& batchId, const ImportRowRecord& row,
                              const ImportCreatedRecordReference& reference) {
    sqlite::Statement statement = need(connection.query(
        "SELECT i.amount_minor, i.currency_code, i.property_id, i.updated_at, "
        "x.payout_breakdown_json FROM income_transactions i JOIN income_record_extensions x ON "
        "x.income_transaction_id = i.id WHERE i.portfolio_id = ? AND i.id = ? AND i.archived_at "
        "IS NULL",
        portfolioId.text(), reference.recordId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return false;
    }
    const std::int64_t amount = statement.columnInt64(0);
    const QString currency = statement.columnText(1);
    const QString propertyId = statement.columnText(2);
    const QString updatedAt = statement.columnText(3);
    const std::optional<QString> breakdownJson = statement.column<std::optional<QString>>(4);
    if (need(statement.step()) == sqlite::StepResult::Row) {
        statement.reset();
        return false;
    }
    if (!breakdownJson) {
        return false;
    }
    // A stored breakdown that does not read fails the whole commit.
    const auto decoded = base::readJson(breakdownJson->toUtf8());
    const base::JsonObject* object = decoded ? decoded->toObject() : nullptr;
    if (object == nullptr) {
        persistence_raise::raiseInternal("import_payout_breakdown_unreadable");
    }
    const auto breakdown = domain::IncomePayoutBreakdown::fromJson(*object);
    if (!breakdown) {
        persistence_raise::raiseInternal("import_payout_breakdown_unreadable");
    }
    return !breakdown->estimated() && breakdown->importBatchId == batchId &&
           breakdown->importRowFingerprint == row.fields().rowFingerprint &&
           breakdown->payoutMinor == amount && breakdown->currency == currency &&
           row.fields().propertyId && row.fields().propertyId->text() == propertyId &&
           updatedAt == reference.authorityToken;
}

// The imported cancellation was matched to a cancelled stay that already existed: the row is a
// cancellation whose hashed booking reference is that of the stay's external reference.
bool commitIsReconciledCancellation(sqlite::Connection& connection, const DomainId& portfolioId,
                                    const DomainId& batchId, const ImportRowRecord& row,
                                    const ImportCreatedRecordReference& reference) {
    if (!row.fields().propertyId) {
        return false;
    }
    sqlite::Statement statement = need(connection.query(
        "SELECT s.updated_at, x.external_reference FROM stays s JOIN stay_record_extensions x ON "
        "x.stay_id = s.id JOIN import_batches b ON b.id = ? AND b.portfolio_id = s.portfolio_id "
        "WHERE s.id = ? AND s.portfolio_id = ? AND s.property_id = ? AND s.archived_at IS NULL "
        "AND b.source_profile_id = 'airbnb_reservations_us_en' AND x.lifecycle_state = "
        "'cancelled'",
        batchId.text(), reference.recordId.text(), portfolioId.text(),
        row.fields().propertyId->text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return false;
    }
    const QString updatedAt = statement.columnText(0);
    const std::optional<QString> externalReference = statement.column<std::optional<QString>>(1);
    if (need(statement.step()) == sqlite::StepResult::Row) {
        statement.reset();
        return false;
    }
    const QStringList identity = row.fields().sanitizedRowIdentity.split(u'|');
    if (!identity.contains(QStringLiteral("kind:c")) || !externalReference ||
        updatedAt != reference.authorityToken) {
        return false;
    }
    const QString hashed = base::Sha256::hexDigest((QStringLiteral("reference|") +
                                                    QLatin1String(commitReservationsProfile) +
                                                    u'|' + externalReference->trimmed())
                                                       .toUtf8());
    return identity.contains(QStringLiteral("ref:") + hashed);
}

// Every reference names a ready row, carries a token of 1 to 80 characters and a record not named
// before, and is the record it claims to be; every ready row has at least one record.
void commitValidateCreatedReferences(sqlite::Connection& connection, const DomainId& portfolioId,
                                     const DomainId& batchId, const QList<ImportRowRecord>& ready,
                                     const QList<ImportCreatedRecordReference>& references) {
    QHash<DomainId, const ImportRowRecord*> readyById;
    for (const ImportRowRecord& row : ready) {
        readyById.insert(row.fields().id, &row);
    }
    QSet<DomainId> covered;
    QSet<QString> records;
    for (const ImportCreatedRecordReference& reference : references) {
        const ImportRowRecord* row = readyById.value(reference.importRowId, nullptr);
        const QString recordKey =
            base::enumText(reference.recordKind) + u':' + reference.recordId.text();
        if (row == nullptr || reference.authorityToken.isEmpty() ||
            reference.authorityToken.size() > 80 || records.contains(recordKey)) {
            throw ImportRuleViolation(ImportPersistenceFailureKind::invalidInput,
                                      "import_created_reference_invalid");
        }
        records.insert(recordKey);
        covered.insert(reference.importRowId);
        const auto snapshot = import_authority::authoritativeRecord(
            connection, portfolioId, batchId, reference.recordKind, reference.recordId);
        if (!snapshot) {
            const bool reconciled =
                (reference.recordKind == ImportCreatedRecordKind::stay &&
                 commitIsReconciledCancellation(connection, portfolioId, batchId, *row,
                                                reference)) ||
                (reference.recordKind == ImportCreatedRecordKind::income &&
                 commitIsReconciledPayout(connection, portfolioId, batchId, *row, reference));
            if (reconciled) {
                continue;
            }
        }
        if (!snapshot || snapshot->token != reference.authorityToken) {
            throw ImportRuleViolation(ImportPersistenceFailureKind::conflict,
                                      "import_created_record_authority_invalid");
        }
    }
    if (covered.size() != ready.size()) {
        throw ImportRuleViolation(ImportPersistenceFailureKind::invalidInput,
                                  "import_created_record_links_incomplete");
    }
}

// Every ready row's mapping is still the active, confirmed, user-confirmed one of its listing.
void commitValidateMappingsStillActive(sqlite::Connection& connection,
                                       const QList<ImportRowRecord>& ready) {
    for (const ImportRowRecord& row : ready) {
        const auto& fields = row.fields();
        const bool active =
            fields.mappingId && fields.propertyId &&
            need(connection.scalar<QString>(
                     "SELECT id FROM import_listing_mappings WHERE id = ? AND property_id = ? AND "
                     "state = 'confirmed' AND status = 'active' AND user_confirmed = 1",
                     fields.mappingId->text(), fields.propertyId->text()))
                .has_value();
        if (!active) {
            throw ImportRuleViolation(ImportPersistenceFailureKind::mappingRequired,
                                      "import_listing_mapping_stale");
        }
    }
}

// Stores the failure on a batch that never committed, inside whatever transaction the caller
// still holds; a code that is not safe to store becomes the generic one. Best effort: the failure
// that is being reported matters more than its mark.
void commitMarkFailed(sqlite::Connection& connection,
                      const domain::CommitImportBatchCommand& command, const QString& code,
                      const QString& now) noexcept {
    try {
        const QString stored = import_support::safeTextPattern().match(code).hasMatch()
                                   ? code
                                   : QStringLiteral("import_commit_failed");
        (void)connection.run(
            "UPDATE import_batches SET commit_status = 'failed', commit_idempotency_key = ?, "
            "safe_failure_code = ?, updated_at = ? WHERE portfolio_id = ? AND id = ? AND "
            "committed_at IS NULL",
            command.commitIdempotencyKey, stored, now, command.context.portfolioId.text(),
            command.batchId.text());
    } catch (...) {
    }
}

}  // namespace

SqlImportRepository::Result<domain::ImportCommitRecord> SqlImportRepository::commitBatch(
    const domain::CommitImportBatchCommand& command, const ImportRecordWriter& writer) {
    return import_support::guard<domain::ImportCommitRecord>([&]() -> domain::ImportCommitRecord {
        sqlite::Connection& connection = database_->connection();
        import_support::requireText(command.commitIdempotencyKey, 120,
                                    "import_commit_idempotency_invalid");
        const DomainId& portfolioId = command.context.portfolioId;
        const DomainId& batchId = command.batchId;
        const auto batch = import_support::batchById(connection, portfolioId, batchId);
        if (!batch) {
            throw ImportRuleViolation(ImportPersistenceFailureKind::notFound,
                                      "import_batch_not_found");
        }
        const auto& stored = batch->fields();
        if (stored.commitStatus == domain::ImportCommitStatus::committed) {
            if (stored.commitIdempotencyKey != command.commitIdempotencyKey) {
                throw ImportRuleViolation(ImportPersistenceFailureKind::conflict,
                                          "import_commit_idempotency_conflict");
            }
            return domain::ImportCommitRecord{*batch, import_support::linksOf(connection, batchId),
                                              true};
        }
        if (stored.previewStatus != domain::ImportPreviewStatus::ready ||
            stored.rollbackStatus == domain::ImportRollbackStatus::rolledBack) {
            throw ImportRuleViolation(
                stored.previewStatus == domain::ImportPreviewStatus::mappingRequired
                    ? ImportPersistenceFailureKind::mappingRequired
                    : ImportPersistenceFailureKind::invalidTransition,
                "import_batch_not_ready");
        }
        const QString now = import_support::stamp(command.context.occurredAt);
        try {
            RepositoryWrite write = need(RepositoryWrite::begin(connection));
            QList<ImportRowRecord> ready;
            for (const ImportRowRecord& row : import_support::rowsOf(connection, batchId)) {
                if (row.fields().status == domain::ImportRowStatus::ready) {
                    ready.append(row);
                } else if (row.fields().status != domain::ImportRowStatus::skipped) {
                    ready.clear();
                    break;
                }
            }
            if (ready.isEmpty()) {
                throw ImportRuleViolation(ImportPersistenceFailureKind::invalidTransition,
                                          "import_rows_not_ready");
            }
            commitValidateMappingsStillActive(connection, ready);
            const QList<ImportCreatedRecordReference> references = writer(batchId, ready);
            commitValidateCreatedReferences(connection, portfolioId, batchId, ready, references);
            for (qsizetype position = 0; position < references.size(); ++position) {
                const ImportCreatedRecordReference& reference = references.at(position);
                need(connection.run(
                    "INSERT INTO import_record_links (id, portfolio_id, batch_id, row_id, "
                    "record_kind, record_id, authority_token_at_commit, idempotency_key, "
                    "created_at, rolled_back_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
                    idGenerator_->next().text(), portfolioId.text(), batchId.text(),
                    reference.importRowId.text(), base::enumText(reference.recordKind),
                    reference.recordId.text(), reference.authorityToken,
                    command.commitIdempotencyKey + u':' + QString::number(position), now));
            }
            need(connection.run(
                "UPDATE import_rows SET status = 'committed', safe_failure_code = NULL, "
                "updated_at = ? WHERE batch_id = ? AND status = ?",
                now, batchId.text(), QStringLiteral("ready")));
            need(connection.run(
                "UPDATE import_batches SET commit_status = 'committed', rollback_status = "
                "'eligible', commit_idempotency_key = ?, safe_failure_code = NULL, committed_at "
                "= ?, updated_at = ? WHERE portfolio_id = ? AND id = ? AND commit_status <> ?",
                command.commitIdempotencyKey, now, now, portfolioId.text(), batchId.text(),
                QStringLiteral("committed")));
            if (connection.changes() != 1) {
                throw ImportRuleViolation(ImportPersistenceFailureKind::conflict,
                                          "import_commit_conflict");
            }
            auto committed = import_support::batchById(connection, portfolioId, batchId);
            if (!committed) {
                persistence_raise::raiseCorrupt("import_batch_missing");
            }
            domain::ImportCommitRecord record{std::move(*committed),
                                              import_support::linksOf(connection, batchId), false};
            need(write.commit());
            return record;
        } catch (const ImportRuleViolation& violation) {
            // The write is rolled back by now; the mark joins the caller's transaction, if any.
            commitMarkFailed(connection, command, QString::fromLatin1(violation.code()), now);
            throw;
        } catch (...) {
            commitMarkFailed(connection, command, QStringLiteral("import_commit_failed"), now);
            throw;
        }
    });
}

}  // namespace corvel::data
