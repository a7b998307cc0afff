#pragma once

#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <QString>

#include <stdexcept>

namespace corvel::data::testing {

// Extraction and confirmation rows written with plain SQL, as the stored state that the review
// reads and the reconciliation snapshot find. Every row passes the schema's own triggers.
class DocumentReviewTest : public DocumentRepositoryTest {
protected:
    struct Job {
        domain::DomainId id;
        domain::DomainId attachmentId;
        domain::DomainId revisionId;
    };

    void sql(const QString& statement) {
        const auto done = db().exec(statement.toUtf8());
        if (!done) {
            throw std::runtime_error(statement.toStdString() + ": " +
                                     done.error().message().toStdString());
        }
    }

    // A running job with its checkpoint at version 1 on the attachment's current revision.
    Job runningJob(const domain::AttachmentLifecycleMutationRecord& attachment,
                   const char* at = "2025-05-01T11:00:00.000Z",
                   const char* profile = "DOC_RECEIPT_INVOICE",
                   const char* profileVersion = "1.5.4") {
        const Job job{newId(), attachment.metadata.fields().id,
                      attachment.metadata.fields().currentRevisionId.value()};
        sql(QStringLiteral("INSERT INTO document_extraction_jobs (id, portfolio_id, "
                           "attachment_id, engine_id, engine_version, profile_id, "
                           "profile_version, status, page_count, idempotency_key, created_at, "
                           "updated_at) VALUES ('%1', '%2', '%3', 'lan-ocr', '1', '%4', '%5', "
                           "'running', 1, 'job:%1', '%6', '%6'); INSERT INTO "
                           "document_extraction_job_checkpoints (job_id, portfolio_id, "
                           "attachment_revision_id, input_policy_version, "
                           "normalization_version, version, created_at, updated_at) VALUES "
                           "('%1', '%2', '%7', '1.0.0', '1.1.0', 1, '%6', '%6')")
                .arg(job.id.text(), portfolio.text(), job.attachmentId.text(),
                     QLatin1String(profile), QLatin1String(profileVersion), QLatin1String(at),
                     job.revisionId.text()));
        return job;
    }

    domain::DomainId candidate(const Job& job, const char* fieldKind, const char* value) {
        const domain::DomainId id = newId();
        sql(QStringLiteral("INSERT INTO document_candidate_fields (id, job_id, field_kind, "
                           "normalized_value, quality_state, issue_state, review_state, "
                           "created_at, updated_at) VALUES ('%1', '%2', '%3', '%4', 'clear', "
                           "'none', 'draft', '2025-05-01T11:00:00.000Z', "
                           "'2025-05-01T11:00:00.000Z')")
                .arg(id.text(), job.id.text(), QLatin1String(fieldKind), QLatin1String(value)));
        return id;
    }

    void alternative(const domain::DomainId& of, const domain::DomainId& other) {
        sql(QStringLiteral("INSERT INTO document_candidate_alternatives (candidate_id, "
                           "alternative_candidate_id, created_at) VALUES ('%1', '%2', "
                           "'2025-05-01T11:00:00.000Z')")
                .arg(of.text(), other.text()));
    }

    // Succeeded at `at`; the checkpoint moves to version 2.
    void succeed(const Job& job, const char* at = "2025-05-01T12:00:00.000Z") {
        sql(QStringLiteral("UPDATE document_extraction_jobs SET status = 'succeeded', "
                           "completed_at = '%2', updated_at = '%2' WHERE id = '%1'; UPDATE "
                           "document_extraction_job_checkpoints SET version = 2, updated_at = "
                           "'%2' WHERE job_id = '%1'")
                .arg(job.id.text(), QLatin1String(at)));
    }

    domain::DomainId confirm(const Job& job, const domain::DomainId& candidateId,
                             const char* value) {
        const domain::DomainId id = newId();
        sql(QStringLiteral("INSERT INTO document_confirmations (id, portfolio_id, attachment_id, "
                           "job_id, candidate_id, confirmed_normalized_value, "
                           "explicit_user_confirmed, state, idempotency_key, confirmed_at) "
                           "VALUES ('%1', '%2', '%3', '%4', '%5', '%6', 1, 'confirmed', "
                           "'confirm:%1', '2025-05-02T09:00:00.000Z')")
                .arg(id.text(), portfolio.text(), job.attachmentId.text(), job.id.text(),
                     candidateId.text(), QLatin1String(value)));
        return id;
    }

    domain::DomainId recordLink(const Job& job, const domain::DomainId& confirmationId,
                                const domain::DomainId& recordId, const char* at) {
        const domain::DomainId id = newId();
        sql(QStringLiteral("INSERT INTO document_record_links (id, portfolio_id, attachment_id, "
                           "confirmation_id, record_kind, record_id, idempotency_key, "
                           "created_at) VALUES ('%1', '%2', '%3', '%4', 'expense', '%5', "
                           "'link:%1', '%6')")
                .arg(id.text(), portfolio.text(), job.attachmentId.text(), confirmationId.text(),
                     recordId.text(), QLatin1String(at)));
        return id;
    }

    // A batch of the job at checkpoint version 2, with one statement-only intent.
    domain::DomainId batch(const Job& job, const QString& key, const QString& sourceHash,
                           const QString& duplicateKey, const char* at,
                           const char* role = "receipt.source_record",
                           const char* profile = "DOC_RECEIPT_INVOICE",
                           const char* profileVersion = "1.5.4") {
        const domain::DomainId id = newId();
        sql(QStringLiteral(
                "INSERT INTO document_confirmation_batches (id, portfolio_id, request_id, "
                "attachment_id, attachment_revision_id, job_id, job_version, profile_id, "
                "profile_version, source_hash, target_kind, target_snapshot_json, "
                "target_fingerprint, review_fingerprint, statement_only_retained, "
                "explicit_user_confirmed, idempotency_key, audit_correlation_id, created_at) "
                "VALUES ('%1', '%2', '%1', '%3', '%4', '%5', 2, '%6', '%7', '%8', 'portfolio', "
                "'{}', 'target', 'review', 1, 1, '%9', '%10', '%11'); INSERT INTO "
                "document_confirmation_batch_intents (id, batch_id, intent_id, intent, "
                "component_role_id, component_duplicate_key, created_at) VALUES ('%12', '%1', "
                "'%13', 'statement_only', '%14', '%15', '%11')")
                .arg(id.text(), portfolio.text(), job.attachmentId.text(), job.revisionId.text(),
                     job.id.text(), QLatin1String(profile), QLatin1String(profileVersion),
                     sourceHash, key)
                .arg(correlation.text(), QLatin1String(at), newId().text(), newId().text(),
                     QLatin1String(role), duplicateKey));
        return id;
    }

    // A confirmed expense of the whole portfolio.
    domain::DomainId confirmedExpense() {
        const domain::DomainId id = newId();
        const QString category =
            query("SELECT id FROM expense_categories WHERE archived_at IS NULL ORDER BY id LIMIT 1")
                .value(0);
        sql(QStringLiteral("INSERT INTO expenses (id, portfolio_id, category_id, expense_date, "
                           "original_amount_minor, original_currency_code, source_kind, "
                           "receipt_expectation, review_state, treatment_kind, target_kind, "
                           "allocation_state, authority_revision, created_at, updated_at) VALUES "
                           "('%1', '%2', '%3', '2025-04-30', 1200, 'EUR', 'manual', 'expected', "
                           "'confirmed', 'operating', 'portfolio', 'retainedShared', 1, "
                           "'2025-05-01T09:00:00.000Z', '2025-05-01T09:00:00.000Z')")
                .arg(id.text(), portfolio.text(), category));
        return id;
    }

    // Runs the whole delete protocol; the attachment ends "deleted".
    void deleted(const domain::DomainId& attachmentId) {
        const auto impact = documents().attachmentLifecycleImpact(portfolio, attachmentId);
        const auto begun = documents().beginDelete(
            {context("2025-06-01T00:00:00.000Z"), attachmentId, impact.value().attachmentVersion(),
             impact.value().fingerprint()});
        const auto done =
            documents().completeDelete({context("2025-06-01T00:05:00.000Z"), attachmentId,
                                        impact.value().attachmentVersion() + 1});
        if (!begun.isSuccess() || !done.isSuccess()) {
            throw std::runtime_error("delete failed");
        }
    }

    // The owner link that keeps the attachment as the receipt of the expense.
    void receiptLink(const Job& job, const domain::DomainId& expenseId) {
        const auto linked = documents().linkOwner(
            {.context = context(),
             .attachmentId = job.attachmentId,
             .link = {.ownerKind = domain::AttachmentOwnerKind::expense,
                      .ownerId = expenseId,
                      .linkKey = QStringLiteral("expense-receipt:") + expenseId.text() + u':' +
                                 job.attachmentId.text()}});
        if (!linked.isSuccess()) {
            throw std::runtime_error("link: " + linked.failure().code().toStdString());
        }
    }
};

}  // namespace corvel::data::testing
