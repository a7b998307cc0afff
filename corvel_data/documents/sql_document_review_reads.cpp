#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_repository_steps.h"
#include "corvel_data/documents/document_confirmation_mapping.h"
#include "corvel_data/documents/document_extraction_mapping.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"

#include <algorithm>

namespace corvel::data {

using domain::DocumentConfirmationBatchRecord;
using domain::DocumentDuplicateWarning;
using domain::DocumentRecordLinkRecord;
using domain::DocumentReviewItem;

namespace {

std::optional<QString> reviewReadText(const ResultRow& row, const char* column) {
    const SqlValue value = row.value(QLatin1StringView(column));
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    return std::nullopt;
}

}  // namespace

SqlDocumentRepository::Result<QList<DocumentRecordLinkRecord>>
SqlDocumentRepository::linksForAttachment(const domain::DomainId& portfolioId,
                                          const domain::DomainId& attachmentId) const {
    return document_frame::guarded<QList<DocumentRecordLinkRecord>>([&] {
        QList<DocumentRecordLinkRecord> links;
        for (const ResultRow& row : document_frame::allRows(
                 database_->connection(),
                 "SELECT * FROM document_record_links WHERE portfolio_id = ? AND attachment_id = "
                 "? ORDER BY created_at, id",
                 portfolioId.text(), attachmentId.text())) {
            links.append(confirmation_mapping::recordLinkFromRow(row));
        }
        return links;
    });
}

SqlDocumentRepository::Result<QList<DocumentConfirmationBatchRecord>>
SqlDocumentRepository::confirmationHistory(const domain::DomainId& portfolioId,
                                           const domain::DomainId& attachmentId) const {
    return document_frame::guarded<QList<DocumentConfirmationBatchRecord>>([&] {
        sqlite::Connection& connection = database_->connection();
        // One batch after another on the one connection, in the selection's order.
        QList<DocumentConfirmationBatchRecord> batches;
        for (const ResultRow& row : document_frame::allRows(
                 connection,
                 "SELECT * FROM document_confirmation_batches WHERE portfolio_id = ? AND "
                 "attachment_id = ? ORDER BY created_at, id",
                 portfolioId.text(), attachmentId.text())) {
            batches.append(confirmation_mapping::batchFromRow(connection, row));
        }
        return batches;
    });
}

SqlDocumentRepository::Result<QList<DocumentReviewItem>> SqlDocumentRepository::reviewQueue(
    const domain::DomainId& portfolioId) const {
    const auto retained = reviewedStatementJobs(portfolioId);
    if (!retained.isSuccess()) {
        return domain::DocumentPersistenceRejected<QList<DocumentReviewItem>>(retained.failure());
    }
    return document_frame::guarded<QList<DocumentReviewItem>>([&] {
        sqlite::Connection& connection = database_->connection();
        const QSet<domain::DomainId>& reviewed = retained.value();
        QList<domain::DocumentExtractionJobRecord> jobs;
        for (const ResultRow& row : document_frame::allRows(
                 connection,
                 "SELECT * FROM document_extraction_jobs j WHERE j.portfolio_id = ? AND j.status "
                 "= 'succeeded' AND EXISTS (SELECT 1 FROM document_candidate_fields c WHERE "
                 "c.job_id = j.id AND c.review_state = 'draft') ORDER BY j.updated_at, j.id",
                 portfolioId.text())) {
            jobs.append(extraction_mapping::jobFromPlainRow(row));
        }
        // Oldest update first, compared as instants: stored texts of mixed precision do not
        // sort in time order.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const domain::DocumentExtractionJobRecord& a,
                            const domain::DocumentExtractionJobRecord& b) {
                             return std::tie(a.fields().updatedAt, a.fields().id) <
                                    std::tie(b.fields().updatedAt, b.fields().id);
                         });
        QList<DocumentReviewItem> items;
        for (domain::DocumentExtractionJobRecord& job : jobs) {
            const auto& fields = job.fields();
            if (reviewed.contains(fields.id)) {
                continue;
            }
            const auto attachment =
                attachment_steps::attachment(connection, portfolioId, fields.attachmentId);
            if (!attachment) {
                persistence_raise::raiseCorrupt("document_job_attachment_missing");
            }
            if (attachment->isUnsavedDocumentDraft()) {
                continue;
            }
            const QList<ResultRow> rows = document_frame::allRows(
                connection,
                "SELECT * FROM document_candidate_fields WHERE job_id = ? AND review_state = "
                "'draft' ORDER BY field_kind, id",
                fields.id.text());
            const auto alternatives = extraction_mapping::alternativesForJob(connection, fields.id);
            QList<domain::DocumentCandidateFieldRecord> candidates;
            for (const ResultRow& row : rows) {
                candidates.append(extraction_mapping::candidateFromRow(
                    row, alternatives.value(reviewReadText(row, "id").value_or(QString())), false));
            }
            items.append(DocumentReviewItem::create(std::move(job), std::move(candidates)));
        }
        return items;
    });
}

SqlDocumentRepository::Result<QList<DocumentDuplicateWarning>>
SqlDocumentRepository::duplicateWarnings(const domain::DomainId& portfolioId,
                                         const domain::DomainId& attachmentId) const {
    return document_frame::guarded<QList<DocumentDuplicateWarning>>([&] {
        sqlite::Connection& connection = database_->connection();
        const auto attachment =
            attachment_steps::existingAttachment(connection, portfolioId, attachmentId);
        const auto& mine = attachment.fields();
        // A fingerprint this attachment lacks matches nothing: "= NULL" is never true.
        QList<DocumentDuplicateWarning> warnings;
        for (const ResultRow& row : document_frame::allRows(
                 connection,
                 "SELECT id, content_hash, document_fingerprint, statement_fingerprint FROM "
                 "attachment_metadata WHERE portfolio_id = ? AND id <> ? AND storage_lifecycle "
                 "<> 'deleted' AND NOT (substr(idempotency_key, 1, 15) = 'document-draft:' AND "
                 "finalized_at IS NULL) AND (content_hash = ? OR document_fingerprint = ? OR "
                 "statement_fingerprint = ?) ORDER BY id",
                 portfolioId.text(), attachmentId.text(), mine.contentHash,
                 mine.documentFingerprint, mine.statementFingerprint)) {
            auto id = domain::DomainId::parse(reviewReadText(row, "id").value_or(QString()));
            if (!id) {
                persistence_raise::raiseInternal("id: not a canonical record id");
            }
            const std::optional<QString> documentFingerprint =
                reviewReadText(row, "document_fingerprint");
            auto reason = domain::DocumentDuplicateReason::statementFingerprint;
            if (reviewReadText(row, "content_hash") == mine.contentHash) {
                reason = domain::DocumentDuplicateReason::contentHash;
            } else if (documentFingerprint && documentFingerprint == mine.documentFingerprint) {
                reason = domain::DocumentDuplicateReason::documentFingerprint;
            }
            warnings.append({.attachmentId = *id, .reason = reason});
        }
        return warnings;
    });
}

}  // namespace corvel::data
