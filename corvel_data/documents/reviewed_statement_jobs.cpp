#include "corvel_data/documents/reviewed_statement_jobs.h"

#include "corvel_data/documents/document_repository_frame.h"

#include <QByteArray>

#include <array>

namespace corvel::data::document_review_mapping {

namespace {

// What every family needs: an explicitly confirmed batch that retained the statement, with a
// statement-only intent of the family's role, on a succeeded job of the batch's profile whose
// checkpoint is the batch's revision and version, where that revision is still the finalized
// current revision of a finalized attachment, holds the bytes the batch saw, and the
// attachment has an active owner link of the family's kind. Binds: role, owner kind,
// portfolio.
constexpr char kReviewedStatementBase[] =
    "SELECT DISTINCT b.job_id AS job_id FROM document_confirmation_batches b "
    "JOIN document_confirmation_batch_intents i ON i.batch_id = b.id AND i.intent = "
    "'statement_only' AND i.component_role_id = ? "
    "JOIN document_extraction_jobs j ON j.id = b.job_id AND j.portfolio_id = b.portfolio_id AND "
    "j.status = 'succeeded' AND j.profile_id = b.profile_id AND j.profile_version = "
    "b.profile_version "
    "JOIN document_extraction_job_checkpoints c ON c.job_id = j.id AND "
    "c.attachment_revision_id = b.attachment_revision_id AND c.version = b.job_version "
    "JOIN attachment_metadata m ON m.id = b.attachment_id AND m.portfolio_id = b.portfolio_id "
    "AND m.current_revision_id = b.attachment_revision_id AND m.storage_lifecycle = 'finalized' "
    "JOIN attachment_revisions r ON r.id = b.attachment_revision_id AND r.attachment_id = m.id "
    "AND r.lifecycle = 'finalized' "
    "JOIN attachment_owner_links l ON l.attachment_id = m.id AND l.portfolio_id = b.portfolio_id "
    "AND l.state = 'active' AND l.owner_kind = ? "
    "WHERE b.portfolio_id = ? AND b.explicit_user_confirmed = 1 AND b.statement_only_retained = "
    "1 AND b.source_hash = coalesce(r.normalized_hash, r.source_hash) AND ";

// A member of the batch's target snapshot, none when the snapshot is not JSON.
#define REVIEWED_TARGET(path)                                                                  \
    "(CASE WHEN json_valid(b.target_snapshot_json) THEN json_extract(b.target_snapshot_json, " \
    "'" path "') END)"

struct ReviewedStatementFamily {
    const char* role;
    const char* ownerKind;
    const char* condition;
};

constexpr std::array<ReviewedStatementFamily, 5> kReviewedStatementFamilies{{
    {"mortgage.source_record", "statement",
     "EXISTS (SELECT 1 FROM mortgage_records mr WHERE mr.id = l.owner_id AND mr.portfolio_id = "
     "b.portfolio_id AND mr.state = 'active' AND ((l.idempotency_key = 'mortgage-owner:' || "
     "mr.id AND mr.source_attachment_id = m.id AND mr.source_revision_id = r.id AND "
     "mr.source_fingerprint = b.source_hash) OR (l.idempotency_key = 'mortgage-owner:' || mr.id "
     "|| ':' || m.id AND EXISTS (SELECT 1 FROM mortgage_record_revisions mv, "
     "json_each(mv.input_json, '$.supporting_documents.documents') d WHERE mv.record_id = mr.id "
     "AND mv.revision = mr.revision AND d.type = 'object' AND json_extract(d.value, "
     "'$.attachment_id') = m.id AND json_extract(d.value, '$.revision_id') = r.id AND "
     "json_extract(d.value, '$.fingerprint') = b.source_hash))))"},
    {"income.source_record", "income",
     "b.profile_id = 'DOC_INCOME_PAYOUT' AND b.profile_version IN ('1.0.0', '1.1.0') AND "
     "substr(b.idempotency_key, 1, 14) = 'income-source:' AND l.audit_correlation_id = "
     "b.audit_correlation_id AND b.target_kind = 'property' AND EXISTS (SELECT 1 FROM "
     "income_transactions t WHERE t.id = l.owner_id AND t.portfolio_id = b.portfolio_id AND "
     "t.archived_at IS NULL AND t.review_state = 'confirmed' AND l.idempotency_key = "
     "'income-owner:' || t.id || ':' || m.id AND " REVIEWED_TARGET("$.target_id") " = "
                                                                                  "t.property_id)"},
    {"utility.source_record", "expense",
     "b.profile_id = 'DOC_UTILITY_BILL' AND b.profile_version IN ('1.1.0', '1.2.0', '1.3.0', "
     "'1.4.0', '1.5.0', '1.6.0', '1.7.0') AND substr(b.idempotency_key, 1, 15) = "
     "'utility-source:' AND l.audit_correlation_id = b.audit_correlation_id AND b.target_kind = "
     "'property' AND EXISTS (SELECT 1 FROM expenses e WHERE e.id = l.owner_id AND "
     "e.portfolio_id = b.portfolio_id AND e.archived_at IS NULL AND e.review_state = "
     "'confirmed' AND e.target_kind = 'property' AND l.idempotency_key = 'utility-owner:' || "
     "e.id || ':' || m.id AND " REVIEWED_TARGET("$.target_id") " = e.target_ref_id)"},
    {"receipt.source_record", "expense",
     "b.profile_id = 'DOC_RECEIPT_INVOICE' AND b.profile_version IN ('1.3.0', '1.4.0', '1.5.0', "
     "'1.5.1', '1.5.2', '1.5.3', '1.5.4') AND substr(b.idempotency_key, 1, 15) = "
     "'receipt-source:' AND EXISTS (SELECT 1 FROM expenses e WHERE e.id = l.owner_id AND "
     "e.portfolio_id = b.portfolio_id AND e.archived_at IS NULL AND e.review_state = "
     "'confirmed' AND l.idempotency_key = 'expense-receipt:' || e.id || ':' || m.id AND "
     "i.component_duplicate_key = 'receipt-source:' || e.id || ':' || b.source_hash)"},
    {"platform_annual.source_record", "statement",
     "b.profile_id = 'DOC_PLATFORM_ANNUAL' AND b.profile_version = '1.0.0' AND "
     "substr(b.idempotency_key, 1, 23) = 'platform-annual-source:' AND l.idempotency_key = "
     "'platform-annual:' || l.owner_id || ':' || m.id AND i.component_duplicate_key = "
     "'platform-annual-source:' || l.owner_id || ':' || b.source_hash AND b.target_kind = "
     "'platform_annual' AND " REVIEWED_TARGET(
         "$.report_id") " = l.owner_id AND EXISTS "
                        "(SELECT 1 FROM platform_annual_revisions v WHERE v.portfolio_id = "
                        "b.portfolio_id AND "
                        "v.report_id = l.owner_id AND v.revision = (SELECT max(x.revision) FROM "
                        "platform_annual_revisions x WHERE x.portfolio_id = v.portfolio_id AND "
                        "x.report_id = "
                        "v.report_id) AND json_extract(v.payload_json, '$.state') = 'active' AND "
                        "json_extract(v.payload_json, '$.report.scope_reviewed') = 1 "
                        "AND " REVIEWED_TARGET(
                            "$.scope") " = json_extract(v.payload_json, '$.report.scope') AND "
                                       "EXISTS "
                                       "(SELECT 1 FROM platform_annual_sources s WHERE "
                                       "s.portfolio_id = v.portfolio_id AND "
                                       "s.report_id = v.report_id AND s.revision = v.revision AND "
                                       "s.attachment_id = m.id AND "
                                       "s.attachment_revision_id = r.id AND s.fingerprint = "
                                       "b.source_hash)) AND EXISTS (SELECT 1 "
                                       "FROM platform_annual_revisions o WHERE o.portfolio_id = "
                                       "b.portfolio_id AND o.report_id = "
                                       "l.owner_id AND o.operation_id = b.audit_correlation_id)"},
}};

#undef REVIEWED_TARGET

}  // namespace

QSet<domain::DomainId> reviewedStatementJobs(sqlite::Connection& connection,
                                             const domain::DomainId& portfolioId) {
    QSet<domain::DomainId> jobs;
    for (const ReviewedStatementFamily& family : kReviewedStatementFamilies) {
        const QByteArray sql = QByteArray(kReviewedStatementBase) + family.condition;
        for (const ResultRow& row :
             document_frame::allRows(connection, sql, QString::fromLatin1(family.role),
                                     QString::fromLatin1(family.ownerKind), portfolioId.text())) {
            const SqlValue value = row.value(QStringLiteral("job_id"));
            const auto* text = std::get_if<QString>(&value);
            if (text == nullptr) {
                persistence_raise::raiseInternal("job_id: not text");
            }
            auto id = domain::DomainId::parse(*text);
            if (!id) {
                persistence_raise::raiseInternal("job_id: Invalid canonical UUIDv7 domain ID.");
            }
            jobs.insert(*id);
        }
    }
    return jobs;
}

}  // namespace corvel::data::document_review_mapping
