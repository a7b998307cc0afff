#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/document_confirmation_mapping.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QHash>
#include <QLatin1StringView>
#include <QSet>

#include <algorithm>

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::CommitDocumentConfirmationBatchCommand;
using domain::DocumentConfirmationBatchRecord;
using domain::DocumentConfirmationRecord;
using domain::DocumentConfirmationRecordIntent;
using domain::DomainId;
using domain::PersistedCandidateDisposition;

namespace {

constexpr char kBatchInvalid[] = "document_confirmation_batch_invalid";
constexpr char kBatchDecisionInvalid[] = "document_confirmation_batch_decision_invalid";
constexpr char kBatchIntentInvalid[] = "document_confirmation_batch_intent_invalid";
constexpr char kConfirmationBatchIdempotencyConflict[] =
    "document_confirmation_batch_idempotency_conflict";
constexpr char kBatchCandidateStale[] = "document_confirmation_batch_candidate_stale";
constexpr char kBatchExplicitConfirmation[] = "document_explicit_confirmation_required";

constexpr qsizetype kBatchMaxValue = 2000;

// A text column of a read row; none when it is NULL or not text.
std::optional<QString> batchText(const ResultRow& row, const char* column) {
    const auto found = row.constFind(QLatin1StringView(column));
    if (found == row.cend()) {
        return std::nullopt;
    }
    const auto* text = std::get_if<QString>(&*found);
    return text == nullptr ? std::nullopt : std::optional<QString>(*text);
}

bool batchNonBlank(const QString& value, qsizetype maximum) {
    return !value.trimmed().isEmpty() && value.size() <= maximum;
}

void batchRequire(bool holds, const char* code) {
    if (!holds) {
        refuse(DocumentPersistenceFailureKind::invalidInput, code);
    }
}

bool batchConfirmsValue(PersistedCandidateDisposition disposition) {
    return disposition == PersistedCandidateDisposition::accepted ||
           disposition == PersistedCandidateDisposition::edited;
}

bool batchRejectsCandidate(PersistedCandidateDisposition disposition) {
    return disposition == PersistedCandidateDisposition::rejected ||
           disposition == PersistedCandidateDisposition::notApplicable;
}

bool batchIsStatementOnly(const domain::DocumentConfirmationBatchIntentInput& intent) {
    return intent.intent == DocumentConfirmationRecordIntent::statementOnly;
}

// Every rule a command keeps before the database is read; the first failing group decides the
// code.
void batchValidate(const CommitDocumentConfirmationBatchCommand& command) {
    batchRequire(
        command.explicitUserConfirmation && command.jobVersion >= 1 &&
            document_frame::isSha256Hex(command.sourceHash) &&
            batchNonBlank(command.profileId, 80) && batchNonBlank(command.profileVersion, 40) &&
            batchNonBlank(command.targetKind, 40) && command.targetSnapshotJson.size() >= 2 &&
            command.targetSnapshotJson.size() <= 8000 &&
            batchNonBlank(command.targetFingerprint, 128) &&
            batchNonBlank(command.reviewFingerprint, 128) &&
            batchNonBlank(command.idempotencyKey, 120) && !command.decisions.isEmpty() &&
            command.decisions.size() <= 200 && !command.intents.isEmpty() &&
            command.intents.size() <= 100,
        kBatchInvalid);

    base::JsonReadOptions options;
    options.bigIntegers = base::JsonBigIntegerPolicy::KeepAsText;
    const auto target = base::readJson(command.targetSnapshotJson.toUtf8(), options);
    batchRequire(target.has_value() && target->isObject(),
                 "document_confirmation_batch_target_invalid");

    QSet<DomainId> decided;
    for (const auto& decision : command.decisions) {
        batchRequire(!decided.contains(decision.candidateId), kBatchDecisionInvalid);
        decided.insert(decision.candidateId);
        if (batchConfirmsValue(decision.finalDisposition)) {
            batchRequire(decision.finalNormalizedValue.has_value() &&
                             batchNonBlank(*decision.finalNormalizedValue, kBatchMaxValue),
                         kBatchDecisionInvalid);
        } else {
            batchRequire(!decision.finalNormalizedValue.has_value(), kBatchDecisionInvalid);
        }
    }

    QSet<DomainId> intentIds;
    QSet<QString> duplicateKeys;
    bool anyStatementOnly = false;
    for (const auto& intent : command.intents) {
        batchRequire(!intentIds.contains(intent.intentId) &&
                         !duplicateKeys.contains(intent.componentDuplicateKey) &&
                         batchNonBlank(intent.componentRoleId, 120) &&
                         batchNonBlank(intent.componentDuplicateKey, 160) &&
                         (!intent.categoryId || batchNonBlank(*intent.categoryId, 120)),
                     kBatchIntentInvalid);
        if (batchIsStatementOnly(intent)) {
            anyStatementOnly = true;
        } else {
            batchRequire(intent.candidateId && decided.contains(*intent.candidateId),
                         kBatchIntentInvalid);
        }
        intentIds.insert(intent.intentId);
        duplicateKeys.insert(intent.componentDuplicateKey);
    }

    batchRequire(command.statementOnlyRetained == anyStatementOnly,
                 "document_confirmation_batch_statement_choice_invalid");
}

// Whether the stored batch is what this command would have stored.
bool batchReplayMatchesCommand(const DocumentConfirmationBatchRecord& stored,
                               const CommitDocumentConfirmationBatchCommand& command) {
    const auto& fields = stored.fields();
    if (fields.jobId != command.jobId || fields.jobVersion != command.jobVersion ||
        fields.attachmentRevisionId != command.attachmentRevisionId ||
        fields.profileId != command.profileId || fields.profileVersion != command.profileVersion ||
        fields.targetKind != command.targetKind ||
        fields.targetSnapshotJson != command.targetSnapshotJson ||
        fields.statementOnlyRetained != command.statementOnlyRetained ||
        fields.decisions.size() != command.decisions.size() ||
        fields.intents.size() != command.intents.size()) {
        return false;
    }
    QHash<DomainId, const domain::DocumentConfirmationBatchDecisionRecord*> decisions;
    for (const auto& decision : fields.decisions) {
        decisions.insert(decision.fields().candidateId, &decision);
    }
    for (const auto& wanted : command.decisions) {
        const auto* found = decisions.value(wanted.candidateId, nullptr);
        if (found == nullptr || found->fields().expectedDisposition != wanted.expectedDisposition ||
            found->fields().finalDisposition != wanted.finalDisposition ||
            found->fields().finalNormalizedValue != wanted.finalNormalizedValue) {
            return false;
        }
    }
    QHash<DomainId, const domain::DocumentConfirmationBatchIntentRecord*> intents;
    for (const auto& intent : fields.intents) {
        intents.insert(intent.fields().intentId, &intent);
    }
    for (const auto& wanted : command.intents) {
        const auto* found = intents.value(wanted.intentId, nullptr);
        if (found == nullptr || found->fields().candidateId != wanted.candidateId ||
            found->fields().intent != wanted.intent ||
            found->fields().componentRoleId != wanted.componentRoleId ||
            found->fields().categoryId != wanted.categoryId ||
            found->fields().componentDuplicateKey != wanted.componentDuplicateKey) {
            return false;
        }
    }
    return true;
}

// The batch stored under the command's key or request id; none when neither is stored, a
// conflict when the stored one is not this command's.
std::optional<DocumentConfirmationBatchRecord> batchLookup(
    sqlite::Connection& connection, const CommitDocumentConfirmationBatchCommand& command) {
    const auto row = document_frame::oneRow(
        connection,
        "SELECT * FROM document_confirmation_batches WHERE portfolio_id = ? AND "
        "(idempotency_key = ? OR request_id = ?)",
        command.context.portfolioId.text(), command.idempotencyKey, command.requestId.text());
    if (!row) {
        return std::nullopt;
    }
    const auto text = [&](const char* column) {
        return batchText(*row, column).value_or(QString());
    };
    if (text("request_id") != command.requestId.text() || text("job_id") != command.jobId.text() ||
        text("attachment_revision_id") != command.attachmentRevisionId.text() ||
        text("review_fingerprint") != command.reviewFingerprint ||
        text("target_fingerprint") != command.targetFingerprint ||
        text("source_hash") != command.sourceHash) {
        refuse(DocumentPersistenceFailureKind::conflict, kConfirmationBatchIdempotencyConflict);
    }
    DocumentConfirmationBatchRecord stored = confirmation_mapping::batchFromRow(connection, *row);
    if (!batchReplayMatchesCommand(stored, command)) {
        refuse(DocumentPersistenceFailureKind::conflict, kConfirmationBatchIdempotencyConflict);
    }
    return stored;
}

// The job, its checkpoint, the revision it read and the attachment's current revision as the
// review saw them; otherwise the review is stale. Answers the job's attachment.
DomainId batchRequireFreshJob(sqlite::Connection& connection,
                              const CommitDocumentConfirmationBatchCommand& command) {
    const auto row = document_frame::oneRow(
        connection,
        "SELECT j.attachment_id FROM document_extraction_jobs j JOIN "
        "document_extraction_job_checkpoints c ON c.job_id = j.id JOIN attachment_revisions r ON "
        "r.id = c.attachment_revision_id JOIN attachment_metadata m ON m.id = j.attachment_id "
        "WHERE j.portfolio_id = ? AND j.id = ? AND j.status = 'succeeded' AND c.version = ? AND "
        "c.attachment_revision_id = ? AND m.current_revision_id = ? AND j.profile_id = ? AND "
        "j.profile_version = ? AND coalesce(r.normalized_hash, r.source_hash) = ?",
        command.context.portfolioId.text(), command.jobId.text(), command.jobVersion,
        command.attachmentRevisionId.text(), command.attachmentRevisionId.text(), command.profileId,
        command.profileVersion, command.sourceHash);
    const auto attachment = row ? batchText(*row, "attachment_id") : std::nullopt;
    const auto id = attachment ? DomainId::tryParse(*attachment) : std::nullopt;
    if (!id) {
        refuse(DocumentPersistenceFailureKind::conflict, "document_confirmation_batch_stale");
    }
    return *id;
}

struct BatchStoredCandidate {
    std::optional<PersistedCandidateDisposition> disposition;
    QString reviewState;
    std::optional<QString> normalizedValue;
};

std::optional<BatchStoredCandidate> batchStoredCandidate(sqlite::Connection& connection,
                                                         const DomainId& jobId,
                                                         const DomainId& candidateId) {
    const auto row = document_frame::oneRow(
        connection,
        "SELECT disposition, review_state, normalized_value FROM document_candidate_fields WHERE "
        "job_id = ? AND id = ?",
        jobId.text(), candidateId.text());
    if (!row) {
        return std::nullopt;
    }
    BatchStoredCandidate candidate;
    if (const auto disposition = batchText(*row, "disposition")) {
        candidate.disposition = domain::parsePersistedCandidateDisposition(*disposition);
    }
    candidate.reviewState = batchText(*row, "review_state").value_or(QString());
    candidate.normalizedValue = batchText(*row, "normalized_value");
    return candidate;
}

// Whether the decision still fits the stored candidate.
bool batchValidFinalDecision(const BatchStoredCandidate& stored,
                             const domain::DocumentConfirmationBatchDecisionInput& decision) {
    if (stored.disposition != decision.expectedDisposition) {
        return false;
    }
    if (batchRejectsCandidate(decision.expectedDisposition)) {
        return decision.finalDisposition == decision.expectedDisposition &&
               stored.reviewState == QLatin1String("rejected") &&
               !decision.finalNormalizedValue.has_value();
    }
    switch (decision.finalDisposition) {
        case PersistedCandidateDisposition::accepted:
            return stored.normalizedValue.has_value() &&
                   stored.normalizedValue == decision.finalNormalizedValue;
        case PersistedCandidateDisposition::edited:
            return stored.normalizedValue != decision.finalNormalizedValue;
        default:
            return stored.reviewState == QLatin1String("draft");
    }
}

void batchRejectCandidate(sqlite::Connection& connection, const DomainId& jobId,
                          const domain::DocumentConfirmationBatchDecisionInput& decision,
                          const QString& now) {
    if (decision.finalDisposition != decision.expectedDisposition) {
        const std::int64_t changed = document_frame::changeRows(
            connection,
            "UPDATE document_candidate_fields SET disposition = ?, review_state = 'rejected', "
            "updated_at = ? WHERE job_id = ? AND id = ? AND disposition = 'unresolved' AND "
            "review_state = 'draft'",
            base::enumText(decision.finalDisposition), now, jobId.text(),
            decision.candidateId.text());
        if (changed != 1) {
            refuse(DocumentPersistenceFailureKind::conflict, kBatchCandidateStale);
        }
        return;
    }
    const auto stored = batchStoredCandidate(connection, jobId, decision.candidateId);
    if (!stored || !batchValidFinalDecision(*stored, decision)) {
        refuse(DocumentPersistenceFailureKind::conflict, kBatchCandidateStale);
    }
}

void batchValidateConfirmation(const domain::ConfirmDocumentCandidateCommand& command) {
    batchRequire(command.explicitUserConfirmation &&
                     batchNonBlank(command.confirmedNormalizedValue, kBatchMaxValue) &&
                     !command.idempotencyKey.isEmpty() && command.idempotencyKey.size() <= 120,
                 kBatchExplicitConfirmation);
}

// The confirmation of one candidate, inside the caller's write; raises its refusals.
DocumentConfirmationRecord batchConfirmIn(sqlite::Connection& connection,
                                          domain::DomainIdGenerator& ids,
                                          const domain::ConfirmDocumentCandidateCommand& command) {
    const domain::DocumentMutationContext& context = command.context;
    const auto repeated = document_frame::oneRow(
        connection,
        "SELECT * FROM document_confirmations WHERE portfolio_id = ? AND idempotency_key = ?",
        context.portfolioId.text(), command.idempotencyKey);
    if (repeated) {
        DocumentConfirmationRecord stored = confirmation_mapping::confirmationFromRow(*repeated);
        if (stored.fields().candidateId == command.candidateId &&
            stored.fields().confirmedNormalizedValue == command.confirmedNormalizedValue) {
            return stored;
        }
        refuse(DocumentPersistenceFailureKind::conflict,
               "document_confirmation_idempotency_conflict");
    }
    const auto candidate = document_frame::oneRow(
        connection,
        "SELECT c.review_state, c.disposition, j.status, j.id AS job_id, j.attachment_id FROM "
        "document_candidate_fields c JOIN document_extraction_jobs j ON j.id = c.job_id WHERE "
        "c.id = ? AND j.portfolio_id = ?",
        command.candidateId.text(), context.portfolioId.text());
    if (!candidate) {
        refuse(DocumentPersistenceFailureKind::notFound, "document_candidate_not_found");
    }
    const auto text = [&](const char* column) {
        return batchText(*candidate, column).value_or(QString());
    };
    if (text("review_state") != QLatin1String("draft") ||
        text("disposition") != QLatin1String("unresolved") ||
        text("status") != QLatin1String("succeeded")) {
        refuse(DocumentPersistenceFailureKind::invalidTransition,
               "document_candidate_not_confirmable");
    }
    const DomainId id = ids.next();
    persistence_raise::need(connection.run(
        "INSERT INTO document_confirmations (id, portfolio_id, attachment_id, job_id, "
        "candidate_id, confirmed_normalized_value, mapping_id, mapping_snapshot_json, "
        "explicit_user_confirmed, state, idempotency_key, confirmed_at, posted_at) VALUES (?, ?, "
        "?, ?, ?, ?, NULL, NULL, 1, 'confirmed', ?, ?, NULL)",
        id.text(), context.portfolioId.text(), text("attachment_id"), text("job_id"),
        command.candidateId.text(), command.confirmedNormalizedValue, command.idempotencyKey,
        document_frame::stamp(context.occurredAt)));
    const auto row = document_frame::oneRow(
        connection, "SELECT * FROM document_confirmations WHERE id = ?", id.text());
    if (!row) {
        persistence_raise::raiseCorrupt("document_confirmation_vanished");
    }
    return confirmation_mapping::confirmationFromRow(*row);
}

// The destination record of each non-statement intent, by intent id; anything else is a
// mismatch.
QHash<DomainId, domain::DocumentConfirmationDestinationRecord> batchPairDestinations(
    const CommitDocumentConfirmationBatchCommand& command,
    const QList<domain::DocumentConfirmationDestinationRecord>& records) {
    QSet<DomainId> expected;
    for (const auto& intent : command.intents) {
        if (!batchIsStatementOnly(intent)) {
            expected.insert(intent.intentId);
        }
    }
    QHash<DomainId, domain::DocumentConfirmationDestinationRecord> paired;
    for (const auto& record : records) {
        batchRequire(expected.contains(record.intentId) && !paired.contains(record.intentId),
                     "document_confirmation_batch_destination_mismatch");
        paired.insert(record.intentId, record);
    }
    batchRequire(paired.size() == expected.size(),
                 "document_confirmation_batch_destination_mismatch");
    return paired;
}

}  // namespace

SqlDocumentRepository::Result<DocumentConfirmationBatchRecord>
SqlDocumentRepository::commitConfirmationBatch(
    const CommitDocumentConfirmationBatchCommand& command,
    const ConfirmationDestinationWriter& writer) {
    return document_frame::guarded<DocumentConfirmationBatchRecord>([&] {
        batchValidate(command);
        sqlite::Connection& connection = database_->connection();
        return document_frame::inWrite(connection, [&]() -> DocumentConfirmationBatchRecord {
            if (auto stored = batchLookup(connection, command)) {
                return std::move(*stored);
            }
            const domain::DocumentMutationContext& context = command.context;
            const DomainId attachmentId = batchRequireFreshJob(connection, command);
            for (const auto& decision : command.decisions) {
                const auto stored =
                    batchStoredCandidate(connection, command.jobId, decision.candidateId);
                if (!stored || !batchValidFinalDecision(*stored, decision)) {
                    refuse(DocumentPersistenceFailureKind::conflict, kBatchCandidateStale);
                }
            }
            if (!finalizeAttachment(context, attachmentId).isSuccess()) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "document_confirmation_source_finalize_failed");
            }
            const bool needsRecords =
                std::any_of(command.intents.cbegin(), command.intents.cend(),
                            [](const auto& intent) { return !batchIsStatementOnly(intent); });
            const auto destinations = batchPairDestinations(
                command, needsRecords && writer
                             ? writer()
                             : QList<domain::DocumentConfirmationDestinationRecord>());

            const QString now = document_frame::stamp(context.occurredAt);
            persistence_raise::need(connection.run(
                "INSERT INTO document_confirmation_batches (id, portfolio_id, request_id, "
                "attachment_id, attachment_revision_id, job_id, job_version, profile_id, "
                "profile_version, source_hash, target_kind, target_snapshot_json, "
                "target_fingerprint, review_fingerprint, statement_only_retained, "
                "explicit_user_confirmed, idempotency_key, audit_correlation_id, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
                command.requestId.text(), context.portfolioId.text(), command.requestId.text(),
                attachmentId.text(), command.attachmentRevisionId.text(), command.jobId.text(),
                command.jobVersion, command.profileId, command.profileVersion, command.sourceHash,
                command.targetKind, command.targetSnapshotJson, command.targetFingerprint,
                command.reviewFingerprint, command.statementOnlyRetained, command.idempotencyKey,
                context.auditCorrelationId.text(), now));

            QHash<DomainId, DomainId> confirmations;
            for (const auto& decision : command.decisions) {
                std::optional<DomainId> confirmation;
                if (batchConfirmsValue(decision.finalDisposition)) {
                    confirmation =
                        batchConfirmIn(
                            connection, *idGenerator_,
                            {.context = context,
                             .candidateId = decision.candidateId,
                             .confirmedNormalizedValue = *decision.finalNormalizedValue,
                             .explicitUserConfirmation = true,
                             .idempotencyKey =
                                 domain::ConfirmDocumentCandidateCommand::idempotencyKeyFor(
                                     command.requestId, decision.candidateId)})
                            .fields()
                            .id;
                    confirmations.insert(decision.candidateId, *confirmation);
                } else if (batchRejectsCandidate(decision.finalDisposition)) {
                    batchRejectCandidate(connection, command.jobId, decision, now);
                }
                persistence_raise::need(connection.run(
                    "INSERT INTO document_confirmation_batch_decisions (id, batch_id, "
                    "candidate_id, expected_disposition, final_disposition, "
                    "final_normalized_value, confirmation_id, created_at) VALUES (?, ?, ?, ?, "
                    "?, ?, ?, ?)",
                    idGenerator_->next().text(), command.requestId.text(),
                    decision.candidateId.text(), base::enumText(decision.expectedDisposition),
                    base::enumText(decision.finalDisposition), decision.finalNormalizedValue,
                    confirmation ? std::optional<QString>(confirmation->text()) : std::nullopt,
                    now));
            }

            for (const auto& intent : command.intents) {
                std::optional<domain::DocumentRecordLinkRecord> link;
                const auto destination = destinations.constFind(intent.intentId);
                if (destination != destinations.cend()) {
                    const auto confirmation = intent.candidateId
                                                  ? confirmations.constFind(*intent.candidateId)
                                                  : confirmations.cend();
                    batchRequire(confirmation != confirmations.cend(),
                                 "document_confirmation_batch_intent_candidate_invalid");
                    const DomainId linkId = idGenerator_->next();
                    persistence_raise::need(connection.run(
                        "INSERT INTO document_record_links (id, portfolio_id, attachment_id, "
                        "confirmation_id, record_kind, record_id, idempotency_key, created_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        linkId.text(), context.portfolioId.text(), attachmentId.text(),
                        confirmation->text(), base::enumText(destination->recordKind),
                        destination->recordId.text(),
                        QStringLiteral("batch:") + confirmation->text() +
                            QStringLiteral(":intent:") + intent.intentId.text(),
                        now));
                    const auto row = document_frame::oneRow(
                        connection, "SELECT * FROM document_record_links WHERE id = ?",
                        linkId.text());
                    if (!row) {
                        persistence_raise::raiseCorrupt("document_record_link_vanished");
                    }
                    link = confirmation_mapping::recordLinkFromRow(*row);
                }
                persistence_raise::need(connection.run(
                    "INSERT INTO document_confirmation_batch_intents (id, batch_id, intent_id, "
                    "candidate_id, intent, component_role_id, category_id, "
                    "component_duplicate_key, record_kind, record_id, record_link_id, "
                    "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    idGenerator_->next().text(), command.requestId.text(), intent.intentId.text(),
                    intent.candidateId ? std::optional<QString>(intent.candidateId->text())
                                       : std::nullopt,
                    base::enumText(intent.intent), intent.componentRoleId, intent.categoryId,
                    intent.componentDuplicateKey,
                    link ? std::optional<QString>(base::enumText(link->fields().recordKind))
                         : std::nullopt,
                    link ? std::optional<QString>(link->fields().recordId.text()) : std::nullopt,
                    link ? std::optional<QString>(link->fields().id.text()) : std::nullopt, now));
            }

            const auto row = document_frame::oneRow(
                connection, "SELECT * FROM document_confirmation_batches WHERE id = ?",
                command.requestId.text());
            if (!row) {
                persistence_raise::raiseCorrupt("document_confirmation_batch_vanished");
            }
            return confirmation_mapping::batchFromRow(connection, *row);
        });
    });
}

SqlDocumentRepository::Result<std::optional<DocumentConfirmationBatchRecord>>
SqlDocumentRepository::lookupConfirmationBatch(
    const CommitDocumentConfirmationBatchCommand& command) {
    return document_frame::guarded<std::optional<DocumentConfirmationBatchRecord>>([&] {
        batchValidate(command);
        sqlite::Connection& connection = database_->connection();
        return document_frame::inWrite(connection,
                                       [&] { return batchLookup(connection, command); });
    });
}

SqlDocumentRepository::Result<DocumentConfirmationRecord> SqlDocumentRepository::confirmCandidate(
    const domain::ConfirmDocumentCandidateCommand& command) {
    return document_frame::guarded<DocumentConfirmationRecord>([&] {
        batchValidateConfirmation(command);
        sqlite::Connection& connection = database_->connection();
        return document_frame::inWrite(
            connection, [&] { return batchConfirmIn(connection, *idGenerator_, command); });
    });
}

SqlDocumentRepository::Result<QList<DocumentConfirmationRecord>>
SqlDocumentRepository::confirmedUnposted(const DomainId& portfolioId) const {
    return document_frame::guarded<QList<DocumentConfirmationRecord>>([&] {
        QList<DocumentConfirmationRecord> confirmations;
        for (const ResultRow& row : document_frame::allRows(
                 database_->connection(),
                 "SELECT * FROM document_confirmations WHERE portfolio_id = ? AND state = "
                 "'confirmed' ORDER BY confirmed_at, id",
                 portfolioId.text())) {
            confirmations.append(confirmation_mapping::confirmationFromRow(row));
        }
        return confirmations;
    });
}

}  // namespace corvel::data
