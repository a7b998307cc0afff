#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/persistence/persistence_error.h"

namespace corvel::data {

namespace {

// What every family asks of a batch: the user explicitly kept the job's document as the
// statement-only source of a record, the job and checkpoint are the ones the review was made
// on, the attachment still shows that finalized revision, the batch read that revision's bytes,
// and the attachment is still linked to an owner of the family. Completed by the family's
// conditions; parameters: role id, owner kind, portfolio.
constexpr char kReviewedCommon[] =
    "SELECT DISTINCT b.job_id AS job_id FROM document_confirmation_batches b JOIN "
    "document_confirmation_batch_intents i ON i.batch_id = b.id AND i.intent = 'statement_only' "
    "AND i.component_role_id = ? JOIN document_extraction_jobs j ON j.id = b.job_id AND "
    "j.portfolio_id = b.portfolio_id AND j.status = 'succeeded' AND j.profile_id = b.profile_id "
    "AND j.profile_version = b.profile_version JOIN document_extraction_job_checkpoints c ON "
    "c.job_id = j.id AND c.attachment_revision_id = b.attachment_revision_id AND c.version = "
    "b.job_version JOIN attachment_metadata m ON m.id = b.attachment_id AND m.portfolio_id = "
    "b.portfolio_id AND m.current_revision_id = b.attachment_revision_id AND "
    "m.storage_lifecycle = 'finalized' JOIN attachment_revisions r ON r.id = "
    "b.attachment_revision_id AND r.attachment_id = m.id AND r.lifecycle = 'finalized' JOIN "
    "attachment_owner_links o ON o.attachment_id = m.id AND o.portfolio_id = b.portfolio_id AND "
    "o.state = 'active' AND o.owner_kind = ? WHERE b.portfolio_id = ? AND "
    "b.explicit_user_confirmed = 1 AND b.statement_only_retained = 1 AND b.source_hash = "
    "coalesce(r.normalized_hash, r.source_hash) AND ";

struct ReviewedFamily {
    const char* roleId;
    const char* ownerKind;
    const char* conditions;
};

// Key prefixes are compared with substr: LIKE would read "_" as a wildcard and ignore case.
constexpr ReviewedFamily kReviewedFamilies[] = {
    {"mortgage.source_record", "statement",
     "EXISTS (SELECT 1 FROM mortgage_records mr WHERE mr.id = o.owner_id AND mr.state = "
     "'active' AND ((o.idempotency_key = 'mortgage-owner:' || mr.id AND mr.source_attachment_id "
     "= m.id AND mr.source_revision_id = r.id AND mr.source_fingerprint = b.source_hash) OR "
     "(o.idempotency_key = 'mortgage-owner:' || mr.id || ':' || m.id AND EXISTS (SELECT 1 FROM "
     "mortgage_record_revisions mv, json_each(mv.input_json, '$.supporting_documents.documents') "
     "d WHERE mv.record_id = mr.id AND mv.revision = mr.revision AND json_extract(d.value, "
     "'$.attachment_id') = m.id AND json_extract(d.value, '$.revision_id') = r.id AND "
     "json_extract(d.value, '$.fingerprint') = b.source_hash))))"},
    {"income.source_record", "income",
     "b.profile_id = 'DOC_INCOME_PAYOUT' AND b.profile_version IN ('1.0.0', '1.1.0') AND "
     "substr(b.idempotency_key, 1, 14) = 'income-source:' AND o.audit_correlation_id = "
     "b.audit_correlation_id AND b.target_kind = 'property' AND EXISTS (SELECT 1 FROM "
     "income_transactions t WHERE t.id = o.owner_id AND o.idempotency_key = 'income-owner:' || "
     "t.id || ':' || m.id AND (t.archived_at IS NULL OR t.archived_at = '') AND t.review_state = "
     "'confirmed' AND json_extract(b.target_snapshot_json, '$.target_id') = t.property_id)"},
    {"utility.source_record", "expense",
     "b.profile_id = 'DOC_UTILITY_BILL' AND b.profile_version IN ('1.1.0', '1.2.0', '1.3.0', "
     "'1.4.0', '1.5.0', '1.6.0', '1.7.0') AND substr(b.idempotency_key, 1, 15) = "
     "'utility-source:' AND o.audit_correlation_id = b.audit_correlation_id AND b.target_kind = "
     "'property' AND EXISTS (SELECT 1 FROM expenses e WHERE e.id = o.owner_id AND "
     "o.idempotency_key = 'utility-owner:' || e.id || ':' || m.id AND (e.archived_at IS NULL OR "
     "e.archived_at = '') AND e.review_state = 'confirmed' AND e.target_kind = 'property' AND "
     "json_extract(b.target_snapshot_json, '$.target_id') = e.target_ref_id)"},
    {"receipt.source_record", "expense",
     "b.profile_id = 'DOC_RECEIPT_INVOICE' AND b.profile_version IN ('1.3.0', '1.4.0', '1.5.0', "
     "'1.5.1', '1.5.2', '1.5.3', '1.5.4') AND substr(b.idempotency_key, 1, 15) = "
     "'receipt-source:' AND EXISTS (SELECT 1 FROM expenses e WHERE e.id = o.owner_id AND "
     "o.idempotency_key = 'expense-receipt:' || e.id || ':' || m.id AND (e.archived_at IS NULL "
     "OR e.archived_at = '') AND e.review_state = 'confirmed' AND i.component_duplicate_key = "
     "'receipt-source:' || e.id || ':' || b.source_hash)"},
    {"platform_annual.source_record", "statement",
     "b.profile_id = 'DOC_PLATFORM_ANNUAL' AND b.profile_version = '1.0.0' AND "
     "substr(b.idempotency_key, 1, 23) = 'platform-annual-source:' AND o.idempotency_key = "
     "'platform-annual:' || o.owner_id || ':' || m.id AND i.component_duplicate_key = "
     "'platform-annual-source:' || o.owner_id || ':' || b.source_hash AND b.target_kind = "
     "'platform_annual' AND json_extract(b.target_snapshot_json, '$.report_id') = o.owner_id AND "
     "EXISTS (SELECT 1 FROM platform_annual_revisions v WHERE v.portfolio_id = b.portfolio_id AND "
     "v.report_id = o.owner_id AND v.revision = (SELECT max(x.revision) FROM "
     "platform_annual_revisions x WHERE x.portfolio_id = b.portfolio_id AND x.report_id = "
     "o.owner_id) AND json_extract(v.payload_json, '$.state') = 'active' AND "
     "json_extract(v.payload_json, '$.report.scope_reviewed') = 1 AND "
     "json_extract(b.target_snapshot_json, '$.scope') = json_extract(v.payload_json, "
     "'$.report.scope') AND EXISTS (SELECT 1 FROM platform_annual_sources s WHERE s.portfolio_id "
     "= v.portfolio_id AND s.report_id = v.report_id AND s.revision = v.revision AND "
     "s.attachment_id = m.id AND s.attachment_revision_id = r.id AND s.fingerprint = "
     "b.source_hash)) AND EXISTS (SELECT 1 FROM platform_annual_revisions w WHERE "
     "w.portfolio_id = b.portfolio_id AND w.report_id = o.owner_id AND w.operation_id = "
     "b.audit_correlation_id)"},
};

}  // namespace

SqlDocumentRepository::Result<QSet<domain::DomainId>> SqlDocumentRepository::reviewedStatementJobs(
    const domain::DomainId& portfolioId) const {
    return document_frame::guarded<QSet<domain::DomainId>>([&] {
        QSet<domain::DomainId> jobs;
        for (const ReviewedFamily& family : kReviewedFamilies) {
            for (const ResultRow& row : document_frame::allRows(
                     database_->connection(), QByteArray(kReviewedCommon) + family.conditions,
                     family.roleId, family.ownerKind, portfolioId.text())) {
                const SqlValue value = row.value(QStringLiteral("job_id"));
                const auto* text = std::get_if<QString>(&value);
                auto id = domain::DomainId::parse(text != nullptr ? *text : QString());
                if (!id) {
                    throw PersistenceException(InternalPersistenceError(id.error().message()));
                }
                jobs.insert(*id);
            }
        }
        return jobs;
    });
}

}  // namespace corvel::data
