#include "corvel_base/crypto/sha256.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/documents/document_extraction_mapping.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::DocumentExtractionJobRecord;
using domain::DocumentPageRecord;
using domain::DocumentServerResult;
using domain::ExtractionJobStatus;

namespace {

constexpr char kJobsServerResultUnavailable[] = "document_server_result_unavailable";

// The retained result of a job whose checkpoint records a digest, rebuilt from the stored bytes;
// anything missing, unreadable or not matching the digest is unavailable. The bytes never
// enter a failure.
DocumentServerResult jobsStoredServerResult(sqlite::Connection& connection,
                                            const DocumentExtractionJobRecord& job) {
    const auto& fields = job.fields();
    const auto row = document_frame::oneRow(
        connection,
        "SELECT s.request_id, s.source_sha256, s.response_bytes, s.upload_bytes FROM "
        "document_server_results s JOIN document_extraction_job_checkpoints c ON c.job_id = "
        "s.job_id AND c.portfolio_id = ? JOIN attachment_revisions r ON r.id = "
        "c.attachment_revision_id AND r.lifecycle IN ('staged', 'finalized') WHERE s.job_id = ?",
        fields.portfolioId.text(), fields.id.text());
    if (!row) {
        refuse(DocumentPersistenceFailureKind::conflict, kJobsServerResultUnavailable);
    }
    const SqlValue request = row->value(QStringLiteral("request_id"));
    const SqlValue source = row->value(QStringLiteral("source_sha256"));
    const SqlValue response = row->value(QStringLiteral("response_bytes"));
    const SqlValue upload = row->value(QStringLiteral("upload_bytes"));
    const auto* requestId = std::get_if<QString>(&request);
    const auto* sourceHash = std::get_if<QString>(&source);
    const auto* responseBytes = std::get_if<QByteArray>(&response);
    const auto* uploadBytes = std::get_if<QByteArray>(&upload);
    const bool uploadReadable =
        uploadBytes != nullptr || std::holds_alternative<std::nullptr_t>(upload);
    if (requestId == nullptr || sourceHash == nullptr || responseBytes == nullptr ||
        responseBytes->isEmpty() || !uploadReadable || !fields.serverResultSha256 ||
        base::Sha256::hexDigest(*responseBytes) != *fields.serverResultSha256) {
        refuse(DocumentPersistenceFailureKind::conflict, kJobsServerResultUnavailable);
    }
    auto restored = DocumentServerResult::restore(
        *requestId, *responseBytes, *sourceHash,
        uploadBytes != nullptr ? std::optional<QByteArray>(*uploadBytes) : std::nullopt);
    if (!restored) {
        refuse(DocumentPersistenceFailureKind::conflict, kJobsServerResultUnavailable);
    }
    return *std::move(restored);
}

std::optional<QString> jobsDigestOf(const std::optional<DocumentServerResult>& result) {
    return result ? std::optional<QString>(result->answerHash()) : std::nullopt;
}

DocumentExtractionJobRecord jobsExisting(sqlite::Connection& connection,
                                         const domain::DomainId& portfolioId,
                                         const domain::DomainId& jobId) {
    auto job = extraction_mapping::jobWithCheckpoint(connection, portfolioId, jobId);
    if (!job) {
        refuse(DocumentPersistenceFailureKind::notFound, "document_job_not_found");
    }
    return *std::move(job);
}

constexpr char kJobsPageSelect[] =
    "SELECT p.*, pc.page_id AS checkpoint_page_id, pc.processing_state AS "
    "checkpoint_processing_state, pc.timing_bucket AS checkpoint_timing_bucket FROM "
    "document_pages p LEFT JOIN document_page_checkpoints pc ON pc.page_id = p.id ";

}  // namespace

SqlDocumentRepository::Result<DocumentExtractionJobRecord> SqlDocumentRepository::startJob(
    const domain::StartExtractionJobCommand& command) {
    return document_frame::guarded<DocumentExtractionJobRecord>([&] {
        document_frame::requireText(command.engineId, 80, "document_engine_invalid");
        document_frame::requireText(command.engineVersion, 40, "document_engine_version_invalid");
        document_frame::requireText(command.profileId, 80, "document_profile_invalid");
        document_frame::requireText(command.profileVersion, 40, "document_profile_version_invalid");
        document_frame::requireText(command.inputPolicyVersion, 40,
                                    "document_input_policy_version_invalid");
        document_frame::requireText(command.normalizationVersion, 40,
                                    "document_normalization_version_invalid");
        document_frame::requireText(command.idempotencyKey, 120,
                                    "document_job_idempotency_invalid");
        if (command.pageCount < 1 || command.pageCount > 1000) {
            refuse(DocumentPersistenceFailureKind::invalidInput, "document_page_count_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        const auto revisionRow = document_frame::revisionRow(connection, context.portfolioId,
                                                             command.attachmentRevisionId);
        const auto revision = revisionRow
                                  ? std::optional(attachment_mapping::revisionFromRow(*revisionRow))
                                  : std::nullopt;
        using domain::PersistedAttachmentRevisionLifecycle;
        if (!revision || revision->fields().attachmentId != command.attachmentId ||
            (revision->fields().lifecycle != PersistedAttachmentRevisionLifecycle::staged &&
             revision->fields().lifecycle != PersistedAttachmentRevisionLifecycle::finalized)) {
            refuse(DocumentPersistenceFailureKind::invalidInput, "document_job_revision_invalid");
        }
        const auto& stored = revision->fields();
        const std::optional<DocumentServerResult>& result = command.serverResult;
        if (result) {
            const bool fromSource = result->sourceHash() == stored.sourceHash;
            const bool fromNormalized =
                stored.normalizedHash.has_value() && result->sourceHash() == *stored.normalizedHash;
            if (result->pageKinds().size() != command.pageCount ||
                (!fromSource && !fromNormalized && !result->uploadedBytes().has_value())) {
                refuse(DocumentPersistenceFailureKind::invalidInput,
                       "document_server_result_source_invalid");
            }
        }
        return document_frame::inWrite(connection, [&]() -> DocumentExtractionJobRecord {
            const auto existingId = document_frame::oneRow(
                connection,
                "SELECT id FROM document_extraction_jobs WHERE attachment_id = ? AND "
                "idempotency_key = ?",
                command.attachmentId.text(), command.idempotencyKey);
            if (existingId) {
                const SqlValue idValue = existingId->value(QStringLiteral("id"));
                const auto* idText = std::get_if<QString>(&idValue);
                const auto id =
                    idText != nullptr ? domain::DomainId::tryParse(*idText) : std::nullopt;
                const auto job =
                    id ? extraction_mapping::jobWithCheckpoint(connection, context.portfolioId, *id)
                       : std::nullopt;
                if (!job) {
                    refuse(DocumentPersistenceFailureKind::conflict,
                           "document_job_idempotency_conflict");
                }
                const auto& f = job->fields();
                if (f.profileId != command.profileId ||
                    f.profileVersion != command.profileVersion || f.engineId != command.engineId ||
                    f.engineVersion != command.engineVersion || f.pageCount != command.pageCount ||
                    f.checkpointRevisionId != std::optional(command.attachmentRevisionId) ||
                    f.inputPolicyVersion != command.inputPolicyVersion ||
                    f.normalizationVersion != command.normalizationVersion ||
                    f.serverResultSha256 != jobsDigestOf(result) || f.reprocessesJobId) {
                    refuse(DocumentPersistenceFailureKind::conflict,
                           "document_job_idempotency_conflict");
                }
                if (result) {
                    jobsStoredServerResult(connection, *job);
                }
                return *job;
            }
            const domain::DomainId jobId = idGenerator_->next();
            const QString now = document_frame::stamp(context.occurredAt);
            persistence_raise::need(connection.run(
                "INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, "
                "engine_id, engine_version, profile_id, profile_version, status, page_count, "
                "idempotency_key, safe_failure_code, created_at, updated_at, completed_at, "
                "reprocesses_job_id) VALUES (?, ?, ?, ?, ?, ?, ?, 'running', ?, ?, NULL, ?, ?, "
                "NULL, NULL)",
                jobId.text(), context.portfolioId.text(), command.attachmentId.text(),
                command.engineId, command.engineVersion, command.profileId, command.profileVersion,
                std::int64_t{command.pageCount}, command.idempotencyKey, now, now));
            persistence_raise::need(connection.run(
                "INSERT INTO document_extraction_job_checkpoints (job_id, portfolio_id, "
                "attachment_revision_id, input_policy_version, normalization_version, version, "
                "created_at, updated_at, server_response_sha256) VALUES (?, ?, ?, ?, ?, 1, ?, ?, "
                "?)",
                jobId.text(), context.portfolioId.text(), command.attachmentRevisionId.text(),
                command.inputPolicyVersion, command.normalizationVersion, now, now,
                jobsDigestOf(result)));
            if (result) {
                // Bytes that are one of the revision's own stored files are not kept twice.
                const bool kept =
                    (stored.sourceToken && result->sourceHash() == stored.sourceHash) ||
                    (stored.normalizedToken && stored.normalizedHash &&
                     result->sourceHash() == *stored.normalizedHash);
                persistence_raise::need(connection.run(
                    "INSERT INTO document_server_results (job_id, request_id, source_sha256, "
                    "response_bytes, upload_bytes) VALUES (?, ?, ?, ?, ?)",
                    jobId.text(), result->requestId(), result->sourceHash(), result->answerBytes(),
                    kept ? std::optional<QByteArray>() : result->uploadedBytes()));
            }
            return jobsExisting(connection, context.portfolioId, jobId);
        });
    });
}

SqlDocumentRepository::Result<DocumentPageRecord> SqlDocumentRepository::recordPage(
    const domain::RecordDocumentPageCommand& command) {
    return document_frame::guarded<DocumentPageRecord>([&] {
        if (command.pageIndex < 0 || command.widthPixels < 1 || command.heightPixels < 1) {
            refuse(DocumentPersistenceFailureKind::invalidInput, "document_page_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        return document_frame::inWrite(connection, [&]() -> DocumentPageRecord {
            const auto found = document_frame::oneRow(
                connection, QByteArray(kJobsPageSelect) + "WHERE p.job_id = ? AND p.page_index = ?",
                command.jobId.text(), std::int64_t{command.pageIndex});
            if (found) {
                const bool checkpointed = !std::holds_alternative<std::nullptr_t>(
                    found->value(QStringLiteral("checkpoint_page_id")));
                DocumentPageRecord page = extraction_mapping::pageFromRow(*found);
                const auto& f = page.fields();
                if (!checkpointed || f.widthPixels != command.widthPixels ||
                    f.heightPixels != command.heightPixels ||
                    f.qualityState != domain::DocumentQualityState::clear ||
                    f.processingState != domain::DocumentPageProcessingState::processing ||
                    f.timingBucket != domain::DocumentProcessingTimingBucket::unavailable) {
                    refuse(DocumentPersistenceFailureKind::conflict,
                           "document_page_idempotency_conflict");
                }
                return page;
            }
            const domain::DomainId pageId = idGenerator_->next();
            const QString now = document_frame::stamp(command.context.occurredAt);
            persistence_raise::need(connection.run(
                "INSERT INTO document_pages (id, job_id, page_index, width_pixels, "
                "height_pixels, quality_state, created_at) VALUES (?, ?, ?, ?, ?, 'clear', ?)",
                pageId.text(), command.jobId.text(), std::int64_t{command.pageIndex},
                std::int64_t{command.widthPixels}, std::int64_t{command.heightPixels}, now));
            persistence_raise::need(connection.run(
                "INSERT INTO document_page_checkpoints (page_id, job_id, processing_state, "
                "timing_bucket, created_at, updated_at) VALUES (?, ?, 'processing', "
                "'unavailable', ?, ?)",
                pageId.text(), command.jobId.text(), now, now));
            return extraction_mapping::pageFromRow(
                document_frame::oneRow(connection, QByteArray(kJobsPageSelect) + "WHERE p.id = ?",
                                       pageId.text())
                    .value());
        });
    });
}

SqlDocumentRepository::Result<DocumentExtractionJobRecord> SqlDocumentRepository::completeJob(
    const domain::CompleteExtractionJobCommand& command) {
    return document_frame::guarded<DocumentExtractionJobRecord>([&] {
        const bool fits = command.status == ExtractionJobStatus::succeeded
                              ? !command.safeFailureCode.has_value()
                              : (command.status == ExtractionJobStatus::failed ||
                                 command.status == ExtractionJobStatus::cancelled) &&
                                    command.safeFailureCode &&
                                    document_frame::isSafeCode(*command.safeFailureCode);
        if (!fits) {
            refuse(DocumentPersistenceFailureKind::invalidInput, "document_job_completion_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> DocumentExtractionJobRecord {
            DocumentExtractionJobRecord job =
                jobsExisting(connection, context.portfolioId, command.jobId);
            const auto& f = job.fields();
            if (f.status == command.status) {
                return job;
            }
            if (f.status != ExtractionJobStatus::running) {
                refuse(DocumentPersistenceFailureKind::invalidTransition,
                       "document_job_transition_invalid");
            }
            if (f.checkpointVersion != command.expectedCheckpointVersion) {
                refuse(DocumentPersistenceFailureKind::conflict, "document_job_version_conflict");
            }
            const QString now = document_frame::stamp(context.occurredAt);
            if (document_frame::changeRows(
                    connection,
                    "UPDATE document_extraction_jobs SET status = ?, safe_failure_code = ?, "
                    "completed_at = ?, updated_at = ? WHERE portfolio_id = ? AND id = ? AND "
                    "status = 'running'",
                    base::enumText(command.status), command.safeFailureCode, now, now,
                    context.portfolioId.text(), command.jobId.text()) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "document_job_completion_conflict");
            }
            const std::int64_t checkpoints = document_frame::changeRows(
                connection,
                "UPDATE document_extraction_job_checkpoints SET version = version + 1, "
                "updated_at = ? WHERE portfolio_id = ? AND job_id = ? AND version = ?",
                now, context.portfolioId.text(), command.jobId.text(),
                command.expectedCheckpointVersion);
            if (f.checkpointRevisionId && checkpoints != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "document_job_checkpoint_conflict");
            }
            return jobsExisting(connection, context.portfolioId, command.jobId);
        });
    });
}

SqlDocumentRepository::Result<domain::DocumentExtractionCheckpointSnapshot>
SqlDocumentRepository::extractionCheckpoint(const domain::DomainId& portfolioId,
                                            const domain::DomainId& jobId) const {
    return document_frame::guarded<domain::DocumentExtractionCheckpointSnapshot>([&] {
        sqlite::Connection& connection = database_->connection();
        DocumentExtractionJobRecord job = jobsExisting(connection, portfolioId, jobId);
        QList<DocumentPageRecord> pages;
        for (const ResultRow& row :
             document_frame::allRows(connection,
                                     QByteArray(kJobsPageSelect) + "WHERE p.job_id = ? ORDER BY "
                                                                   "p.page_index, p.id",
                                     jobId.text())) {
            pages.append(extraction_mapping::pageFromRow(row));
        }
        const extraction_mapping::CandidateAlternatives alternatives =
            extraction_mapping::alternativesForJob(connection, jobId);
        QList<domain::DocumentCandidateFieldRecord> candidates;
        for (const ResultRow& row : document_frame::allRows(
                 connection,
                 "SELECT f.*, k.idempotency_key AS candidate_idempotency_key FROM "
                 "document_candidate_fields f LEFT JOIN document_candidate_idempotency k ON "
                 "k.candidate_id = f.id AND k.job_id = f.job_id WHERE f.job_id = ? ORDER BY "
                 "f.created_at, f.id",
                 jobId.text())) {
            const SqlValue idValue = row.value(QStringLiteral("id"));
            const auto* id = std::get_if<QString>(&idValue);
            candidates.append(extraction_mapping::candidateFromRow(
                row, id != nullptr ? alternatives.value(*id) : QList<domain::DomainId>(), true));
        }
        return domain::DocumentExtractionCheckpointSnapshot{std::move(job), std::move(pages),
                                                            std::move(candidates)};
    });
}

SqlDocumentRepository::Result<std::optional<DocumentServerResult>>
SqlDocumentRepository::serverResultForJob(const domain::DomainId& portfolioId,
                                          const domain::DomainId& jobId) const {
    return document_frame::guarded<std::optional<DocumentServerResult>>(
        [&]() -> std::optional<DocumentServerResult> {
            sqlite::Connection& connection = database_->connection();
            const DocumentExtractionJobRecord job = jobsExisting(connection, portfolioId, jobId);
            if (!job.fields().serverResultSha256) {
                return std::nullopt;
            }
            return jobsStoredServerResult(connection, job);
        });
}

}  // namespace corvel::data
