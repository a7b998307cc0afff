#include "corvel_data/tables/document_extraction_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/attachment_tables.h"
#include "corvel_data/tables/schema_text.h"

namespace corvel::data::document_extraction_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

// The confirmation-commit tables write the identifier check without some of the blanks.
const QString compactIdCheck = QStringLiteral(
    "CHECK (length(id) = 36 AND id = lower(id) AND substr(id,15,1) = '7' AND substr(id,20,1) IN "
    "('8','9','a','b'))");
const QString createdUpdated =
    instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")});
const QString createdCheck = instantCheck({QStringLiteral("created_at")});
// Lengths that the records also bound count UTF-16 code units, as the records do.
const QString keyCheck = utf16LengthCheck("idempotency_key", 1, 120);
const QString qualityCheck =
    QStringLiteral("CHECK (quality_state IN ('clear', 'lowConfidence', 'unreadable'))");
const QString dispositions =
    QStringLiteral("('unresolved', 'accepted', 'edited', 'rejected', 'not_applicable')");

const IndexShape declaredIndexes[] = {
    {"document_jobs_idempotency", "document_extraction_jobs", "attachment_id, idempotency_key",
     true, nullptr},
    {"document_jobs_review_queue", "document_extraction_jobs", "portfolio_id, status, updated_at",
     false, nullptr},
    {"document_pages_job_index", "document_pages", "job_id, page_index", true, nullptr},
    {"document_candidates_review", "document_candidate_fields", "job_id, review_state, issue_state",
     false, nullptr},
    {"document_candidates_page_field", "document_candidate_fields", "page_id, field_kind", false,
     nullptr},
    {"document_mappings_lookup", "document_local_mappings",
     "portfolio_id, kind, source_key, status", false, nullptr},
    {"document_mappings_one_active_source", "document_local_mappings",
     "portfolio_id, kind, source_key", true, "status = 'active'"},
    {"document_confirmations_candidate", "document_confirmations", "candidate_id", true, nullptr},
    {"document_confirmations_idempotency", "document_confirmations",
     "portfolio_id, idempotency_key", true, nullptr},
    {"document_confirmations_unposted", "document_confirmations",
     "portfolio_id, state, confirmed_at", false, nullptr},
    {"document_links_confirmation", "document_record_links", "confirmation_id", true, nullptr},
    {"document_links_idempotency", "document_record_links", "portfolio_id, idempotency_key", true,
     nullptr},
    {"document_links_record", "document_record_links", "portfolio_id, record_kind, record_id",
     false, nullptr},
};

QString changed(const QStringList& columns, const char* comparison = "IS NOT") {
    QStringList terms;
    for (const QString& column : columns) {
        terms << QStringLiteral("NEW.%1 %2 OLD.%1").arg(column, QLatin1String(comparison));
    }
    return terms.join(QStringLiteral(" OR "));
}

QString rejectTrigger(const QString& name, const char* event, const char* table, const char* code) {
    return QStringLiteral(
               "CREATE TRIGGER %1\nBEFORE %2 ON %3\nBEGIN\n  SELECT RAISE(ABORT, '%4');\nEND")
        .arg(name, QLatin1String(event), QLatin1String(table), QLatin1String(code));
}

const char jobsValidateInsertFirst[] = R"sql(CREATE TRIGGER document_jobs_validate_insert
BEFORE INSERT ON document_extraction_jobs
BEGIN
  SELECT RAISE(ABORT, 'document_attachment_not_finalized')
  WHERE NOT EXISTS (SELECT 1 FROM attachment_metadata m WHERE m.id = NEW.attachment_id AND m.portfolio_id = NEW.portfolio_id AND m.archived_at IS NULL AND m.lifecycle = 'finalized');
END)sql";

const char jobsValidateInsert[] = R"sql(CREATE TRIGGER document_jobs_validate_insert
BEFORE INSERT ON document_extraction_jobs
BEGIN
  SELECT RAISE(ABORT, 'document_attachment_not_finalized')
  WHERE NOT EXISTS (SELECT 1 FROM attachment_metadata m WHERE m.id = NEW.attachment_id AND m.portfolio_id = NEW.portfolio_id AND m.archived_at IS NULL AND (
    m.lifecycle = 'finalized'
    OR (m.lifecycle = 'pending' AND m.storage_lifecycle = 'pending' AND m.finalized_at IS NULL AND m.idempotency_key LIKE 'document-draft:%' AND m.owner_kind = 'unlinked' AND m.owner_id IS NULL
      AND EXISTS (SELECT 1 FROM attachment_revisions r WHERE r.id = m.current_revision_id AND r.attachment_id = m.id AND r.portfolio_id = m.portfolio_id AND r.lifecycle = 'staged'))));
END)sql";

QString jobsValidateUpdate() {
    return QStringLiteral(
               "CREATE TRIGGER document_jobs_validate_update\nBEFORE UPDATE ON "
               "document_extraction_jobs\nWHEN ") +
           changed({"id", "portfolio_id", "attachment_id", "engine_id", "engine_version",
                    "profile_id", "profile_version", "page_count", "idempotency_key",
                    "created_at"}) +
           QStringLiteral(
               "\n  OR (OLD.status = 'running' AND NEW.status NOT IN ('running', 'succeeded', "
               "'failed', 'cancelled'))\n  OR (OLD.status IN ('succeeded', 'failed', 'cancelled') "
               "AND NEW.status IS NOT OLD.status)\nBEGIN\n  SELECT RAISE(ABORT, "
               "'document_job_transition_invalid');\nEND");
}

const char pagesValidateInsert[] = R"sql(CREATE TRIGGER document_pages_validate_insert
BEFORE INSERT ON document_pages
BEGIN
  SELECT RAISE(ABORT, 'document_page_job_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_extraction_jobs j WHERE j.id = NEW.job_id AND j.status = 'running' AND NEW.page_index < j.page_count);
END)sql";

const char candidatesValidateInsert[] = R"sql(CREATE TRIGGER document_candidates_validate_insert
BEFORE INSERT ON document_candidate_fields
BEGIN
  SELECT RAISE(ABORT, 'document_candidate_job_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_extraction_jobs j WHERE j.id = NEW.job_id AND j.status = 'running');
  SELECT RAISE(ABORT, 'document_candidate_page_invalid')
  WHERE NEW.page_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM document_pages p WHERE p.id = NEW.page_id AND p.job_id = NEW.job_id);
END)sql";

QString candidatesValidateUpdate() {
    return QStringLiteral(
               "CREATE TRIGGER document_candidates_validate_update\nBEFORE UPDATE ON "
               "document_candidate_fields\nWHEN ") +
           changed({"id", "job_id", "page_id", "field_kind", "normalized_value",
                    "safe_display_value", "source_region_json", "confidence_basis_points",
                    "quality_state", "issue_state", "created_at"}) +
           QStringLiteral(
               "\n  OR (OLD.review_state <> 'draft' AND NEW.review_state IS NOT OLD.review_state)\n"
               "  OR (OLD.review_state = 'draft' AND NEW.review_state NOT IN ('draft', "
               "'confirmed', 'rejected'))\nBEGIN\n  SELECT RAISE(ABORT, "
               "'document_candidate_immutable');\nEND");
}

// The candidate condition of a confirmation; the final form also requires an unresolved
// disposition.
QString confirmationsValidateInsert(bool disposition) {
    return QStringLiteral(
               "CREATE TRIGGER document_confirmations_validate_insert\n"
               "BEFORE INSERT ON document_confirmations\n"
               "BEGIN\n"
               "  SELECT RAISE(ABORT, 'document_explicit_confirmation_required')\n"
               "  WHERE NEW.explicit_user_confirmed IS NOT 1 OR NOT EXISTS (SELECT 1 FROM "
               "document_candidate_fields c JOIN document_extraction_jobs j ON j.id = c.job_id "
               "WHERE c.id = NEW.candidate_id AND c.job_id = NEW.job_id AND c.review_state = "
               "'draft'%1 AND j.status = 'succeeded' AND j.attachment_id = NEW.attachment_id AND "
               "j.portfolio_id = NEW.portfolio_id);\n"
               "  SELECT RAISE(ABORT, 'document_mapping_invalid')\n"
               "  WHERE NEW.mapping_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
               "document_local_mappings m WHERE m.id = NEW.mapping_id AND m.portfolio_id = "
               "NEW.portfolio_id);\n"
               "END")
        .arg(disposition ? QStringLiteral(" AND c.disposition = 'unresolved'") : QString());
}

QString confirmationsApplyCandidate(bool disposition) {
    return QStringLiteral(
               "CREATE TRIGGER document_confirmations_apply_candidate\n"
               "AFTER INSERT ON document_confirmations\n"
               "BEGIN\n"
               "  UPDATE document_candidate_fields SET review_state = 'confirmed'%1, updated_at = "
               "NEW.confirmed_at WHERE id = NEW.candidate_id;\n"
               "END")
        .arg(disposition ? QStringLiteral(
                               ", disposition = CASE WHEN normalized_value = "
                               "NEW.confirmed_normalized_value THEN 'accepted' ELSE 'edited' END")
                         : QString());
}

QString confirmationsValidateUpdate() {
    return QStringLiteral(
               "CREATE TRIGGER document_confirmations_validate_update\nBEFORE UPDATE ON "
               "document_confirmations\nWHEN ") +
           changed({"id", "portfolio_id", "attachment_id", "job_id", "candidate_id",
                    "confirmed_normalized_value", "mapping_id", "mapping_snapshot_json",
                    "explicit_user_confirmed", "idempotency_key", "confirmed_at"}) +
           QStringLiteral(
               "\n  OR (OLD.state = 'confirmed' AND NEW.state NOT IN ('confirmed', 'posted'))\n"
               "  OR (OLD.state = 'posted' AND NEW.state IS NOT 'posted')\nBEGIN\n  SELECT "
               "RAISE(ABORT, 'document_confirmation_immutable');\nEND");
}

const char linksValidateInsert[] = R"sql(CREATE TRIGGER document_links_validate_insert
BEFORE INSERT ON document_record_links
BEGIN
  SELECT RAISE(ABORT, 'document_confirmation_link_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_confirmations c WHERE c.id = NEW.confirmation_id AND c.portfolio_id = NEW.portfolio_id AND c.attachment_id = NEW.attachment_id AND c.state = 'confirmed');
  SELECT RAISE(ABORT, 'document_duplicate_post')
  WHERE EXISTS (SELECT 1 FROM document_record_links l JOIN attachment_metadata other ON other.id = l.attachment_id JOIN attachment_metadata mine ON mine.id = NEW.attachment_id
    WHERE l.portfolio_id = NEW.portfolio_id AND l.attachment_id <> NEW.attachment_id
      AND (other.content_hash = mine.content_hash
        OR (mine.document_fingerprint IS NOT NULL AND other.document_fingerprint = mine.document_fingerprint)
        OR (mine.statement_fingerprint IS NOT NULL AND other.statement_fingerprint = mine.statement_fingerprint)));
END)sql";

const char linksApplyConfirmation[] = R"sql(CREATE TRIGGER document_links_apply_confirmation
AFTER INSERT ON document_record_links
BEGIN
  UPDATE document_confirmations SET state = 'posted', posted_at = NEW.created_at WHERE id = NEW.confirmation_id;
END)sql";

QStringList checkpointTables() {
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_extraction_job_checkpoints (job_id TEXT NOT NULL "
            "PRIMARY KEY REFERENCES document_extraction_jobs(id) ON DELETE CASCADE, portfolio_id "
            "TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, attachment_revision_id "
            "TEXT NOT NULL REFERENCES attachment_revisions(id) ON DELETE RESTRICT, "
            "input_policy_version TEXT NOT NULL, normalization_version TEXT NOT NULL, version "
            "INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
            "CHECK (length(job_id) = 36 AND length(portfolio_id) = 36 AND "
            "length(attachment_revision_id) = 36), CHECK (length(input_policy_version) BETWEEN 1 "
            "AND 40 AND length(normalization_version) BETWEEN 1 AND 40), CHECK (version >= 1), ") +
            createdUpdated + u')',
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_page_checkpoints (page_id TEXT NOT NULL PRIMARY "
            "KEY REFERENCES document_pages(id) ON DELETE CASCADE, job_id TEXT NOT NULL REFERENCES "
            "document_extraction_jobs(id) ON DELETE CASCADE, processing_state TEXT NOT NULL, "
            "timing_bucket TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
            "CHECK (length(page_id) = 36 AND length(job_id) = 36), CHECK (processing_state IN "
            "('pending', 'processing', 'complete', 'partial', 'failed')), CHECK (timing_bucket IN "
            "('under100Milliseconds', 'under500Milliseconds', 'under2Seconds', "
            "'twoSecondsOrMore', 'unavailable')), ") +
            createdUpdated + u')',
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_candidate_idempotency (job_id TEXT NOT NULL "
            "REFERENCES document_extraction_jobs(id) ON DELETE CASCADE, idempotency_key TEXT NOT "
            "NULL, candidate_id TEXT NOT NULL UNIQUE REFERENCES document_candidate_fields(id) ON "
            "DELETE CASCADE, created_at TEXT NOT NULL, PRIMARY KEY (job_id, idempotency_key), "
            "CHECK (length(job_id) = 36 AND length(candidate_id) = 36), ") +
            keyCheck + QStringLiteral(", ") + createdCheck + u')',
        QStringLiteral("CREATE INDEX IF NOT EXISTS document_extraction_checkpoint_revision ON "
                       "document_extraction_job_checkpoints(portfolio_id, attachment_revision_id, "
                       "updated_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS document_page_checkpoint_job ON "
                       "document_page_checkpoints(job_id, processing_state, page_id)"),
    };
}

const QStringList candidateProvenanceTriggerNames{
    QStringLiteral("document_job_reprocess_validate_insert"),
    QStringLiteral("document_job_reprocess_immutable"),
    QStringLiteral("document_reprocess_checkpoint_validate"),
    QStringLiteral("document_candidate_provenance_validate_insert"),
    QStringLiteral("document_candidate_provenance_immutable"),
    QStringLiteral("document_candidate_disposition_transition"),
    QStringLiteral("document_candidate_alternative_validate_insert"),
};

const char* const confirmationCommitTables[] = {
    "document_confirmation_batches",
    "document_confirmation_batch_decisions",
    "document_confirmation_batch_intents",
};

}  // namespace

const TableDescriptor& documentExtractionJobRows() {
    static const TableDescriptor table(
        QStringLiteral("document_extraction_jobs"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("attachment_id", "TEXT", references("attachment_metadata")),
            notNull("engine_id", "TEXT"),
            notNull("engine_version", "TEXT"),
            notNull("profile_id", "TEXT"),
            notNull("profile_version", "TEXT"),
            notNull("status", "TEXT"),
            notNull("page_count", "INTEGER"),
            notNull("idempotency_key", "TEXT"),
            nullable("safe_failure_code", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("completed_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36)"),
            QStringLiteral(
                "CHECK (length(engine_id) BETWEEN 1 AND 80 AND length(engine_version) BETWEEN 1 "
                "AND 40)"),
            QStringLiteral(
                "CHECK (length(profile_id) BETWEEN 1 AND 80 AND length(profile_version) BETWEEN 1 "
                "AND 40)"),
            QStringLiteral("CHECK (status IN ('pending', 'running', 'succeeded', 'failed', "
                           "'cancelled'))"),
            QStringLiteral("CHECK (page_count >= 1 AND page_count <= 1000)"),
            keyCheck,
            nullableLengthCheck("safe_failure_code", 1, 80),
            QStringLiteral(
                "CHECK ((status IN ('pending', 'running') AND completed_at IS NULL AND "
                "safe_failure_code IS NULL) OR (status = 'succeeded' AND completed_at IS NOT NULL "
                "AND safe_failure_code IS NULL) OR (status IN ('failed', 'cancelled') AND "
                "completed_at IS NOT NULL AND safe_failure_code IS NOT NULL))"),
            createdUpdated,
        });
    return table;
}

const TableDescriptor& documentPageRows() {
    static const TableDescriptor table(
        QStringLiteral("document_pages"),
        {
            notNull("id", "TEXT"),
            notNull("job_id", "TEXT", references("document_extraction_jobs")),
            notNull("page_index", "INTEGER"),
            notNull("width_pixels", "INTEGER"),
            notNull("height_pixels", "INTEGER"),
            notNull("quality_state", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            lengthCheck("job_id", 36),
            QStringLiteral("CHECK (page_index >= 0 AND page_index < 1000)"),
            QStringLiteral("CHECK (width_pixels > 0 AND height_pixels > 0)"),
            qualityCheck,
            createdCheck,
        });
    return table;
}

const TableDescriptor& documentCandidateFieldRows() {
    static const TableDescriptor table(
        QStringLiteral("document_candidate_fields"),
        {
            notNull("id", "TEXT"),
            notNull("job_id", "TEXT", references("document_extraction_jobs")),
            nullable("page_id", "TEXT", references("document_pages")),
            notNull("field_kind", "TEXT"),
            nullable("normalized_value", "TEXT"),
            nullable("safe_display_value", "TEXT"),
            nullable("source_region_json", "TEXT"),
            nullable("confidence_basis_points", "INTEGER"),
            notNull("quality_state", "TEXT"),
            notNull("issue_state", "TEXT"),
            notNull("review_state", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral(
                "CHECK (length(job_id) = 36 AND (page_id IS NULL OR length(page_id) = 36))"),
            lengthCheck("field_kind", 1, 80),
            nullableMaximumLengthCheck("normalized_value", 2000),
            nullableMaximumLengthCheck("safe_display_value", 500),
            nullableMaximumLengthCheck("source_region_json", 1000),
            QStringLiteral("CHECK (confidence_basis_points IS NULL OR confidence_basis_points "
                           "BETWEEN 0 AND 10000)"),
            qualityCheck,
            QStringLiteral("CHECK (issue_state IN ('none', 'missing', 'conflict'))"),
            QStringLiteral("CHECK (review_state IN ('draft', 'confirmed', 'rejected'))"),
            QStringLiteral("CHECK ((issue_state = 'missing' AND normalized_value IS NULL) OR "
                           "issue_state <> 'missing')"),
            createdUpdated,
        });
    return table;
}

const TableDescriptor& documentLocalMappingRows() {
    static const TableDescriptor table(
        QStringLiteral("document_local_mappings"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("kind", "TEXT"),
            notNull("source_key", "TEXT"),
            notNull("target_record_id", "TEXT"),
            notNull("version", "INTEGER"),
            notNull("status", "TEXT"),
            notNull("source_provenance", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(target_record_id) = 36)"),
            QStringLiteral("CHECK (kind IN ('merchant', 'provider', 'category', 'property'))"),
            lengthCheck("source_key", 1, 240),
            QStringLiteral("CHECK (version >= 1)"),
            QStringLiteral("CHECK (status IN ('active', 'archived'))"),
            lengthCheck("source_provenance", 1, 80),
            QStringLiteral("CHECK ((status = 'active' AND archived_at IS NULL) OR (status = "
                           "'archived' AND archived_at IS NOT NULL))"),
            createdUpdated,
        });
    return table;
}

const TableDescriptor& documentConfirmationRows() {
    static const TableDescriptor table(
        QStringLiteral("document_confirmations"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("attachment_id", "TEXT", references("attachment_metadata")),
            notNull("job_id", "TEXT", references("document_extraction_jobs")),
            notNull("candidate_id", "TEXT", references("document_candidate_fields")),
            notNull("confirmed_normalized_value", "TEXT"),
            nullable("mapping_id", "TEXT", references("document_local_mappings")),
            nullable("mapping_snapshot_json", "TEXT"),
            boolean("explicit_user_confirmed"),
            notNull("state", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("confirmed_at", "TEXT"),
            nullable("posted_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
                           "length(job_id) = 36 AND length(candidate_id) = 36)"),
            utf16LengthCheck("confirmed_normalized_value", 1, 2000),
            // mapping_id IS NOT NULL: a snapshot without a mapping would otherwise pass, the
            // length test being NULL.
            QStringLiteral("CHECK ((mapping_id IS NULL AND mapping_snapshot_json IS NULL) OR "
                           "(mapping_id IS NOT NULL AND length(mapping_id) = 36 AND "
                           "mapping_snapshot_json IS NOT NULL AND length(mapping_snapshot_json) <= "
                           "2000))"),
            QStringLiteral("CHECK (explicit_user_confirmed = 1)"),
            QStringLiteral("CHECK (state IN ('confirmed', 'posted'))"),
            keyCheck,
            QStringLiteral("CHECK ((state = 'confirmed' AND posted_at IS NULL) OR (state = "
                           "'posted' AND posted_at IS NOT NULL))"),
            instantCheck({QStringLiteral("confirmed_at")}),
        });
    return table;
}

const TableDescriptor& documentRecordLinkRows() {
    static const TableDescriptor table(
        QStringLiteral("document_record_links"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("attachment_id", "TEXT", references("attachment_metadata")),
            notNull("confirmation_id", "TEXT", references("document_confirmations")),
            notNull("record_kind", "TEXT"),
            notNull("record_id", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
                           "length(confirmation_id) = 36 AND length(record_id) = 36)"),
            QStringLiteral("CHECK (record_kind IN ('expense', 'income', 'statement'))"),
            keyCheck,
            createdCheck,
        });
    return table;
}

QStringList declaredIndexStatements() {
    return indexStatements(declaredIndexes, true);
}

QString repositoryReviewIndexStatement() {
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS document_repository_review ON document_extraction_jobs "
        "(portfolio_id, status, updated_at DESC, id DESC)");
}

StepResult createDocumentPersistenceIndexes(sqlite::Connection& connection) {
    QStringList statements = attachment_tables::metadataIndexStatements();
    statements << indexStatements(declaredIndexes, false);
    return execAll(connection, statements);
}

StepResult createDocumentPersistenceTriggers(sqlite::Connection& connection) {
    if (auto done = attachment_tables::createAttachmentMetadataUpdateTrigger(connection); !done) {
        return done;
    }
    return execAll(
        connection,
        {
            attachment_tables::rejectDeleteTriggerStatement(),
            QString::fromLatin1(jobsValidateInsertFirst),
            jobsValidateUpdate(),
            QString::fromLatin1(pagesValidateInsert),
            QString::fromLatin1(candidatesValidateInsert),
            candidatesValidateUpdate(),
            confirmationsValidateInsert(false),
            confirmationsApplyCandidate(false),
            confirmationsValidateUpdate(),
            rejectTrigger(QStringLiteral("document_confirmations_reject_delete"), "DELETE",
                          "document_confirmations", "document_confirmation_immutable"),
            rejectTrigger(QStringLiteral("document_mappings_reject_delete"), "DELETE",
                          "document_local_mappings", "document_mapping_archive_required"),
            QString::fromLatin1(linksValidateInsert),
            QString::fromLatin1(linksApplyConfirmation),
            rejectTrigger(QStringLiteral("document_links_reject_update"), "UPDATE",
                          "document_record_links", "document_record_link_immutable"),
            rejectTrigger(QStringLiteral("document_links_reject_delete"), "DELETE",
                          "document_record_links", "document_record_link_immutable"),
        });
}

StepResult createExtractionCheckpointTriggers(sqlite::Connection& connection) {
    return execAll(
        connection,
        {
            QStringLiteral(
                R"sql(CREATE TRIGGER IF NOT EXISTS document_extraction_checkpoint_validate_insert
BEFORE INSERT ON document_extraction_job_checkpoints
BEGIN
  SELECT RAISE(ABORT, 'document_checkpoint_revision_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_extraction_jobs j JOIN attachment_revisions r ON r.id = NEW.attachment_revision_id WHERE j.id = NEW.job_id AND j.portfolio_id = NEW.portfolio_id AND r.portfolio_id = NEW.portfolio_id AND r.attachment_id = j.attachment_id AND r.lifecycle IN ('staged', 'finalized'));
END)sql"),
            QStringLiteral(
                R"sql(CREATE TRIGGER IF NOT EXISTS document_extraction_checkpoint_identity_immutable
BEFORE UPDATE ON document_extraction_job_checkpoints
WHEN NEW.job_id <> OLD.job_id OR NEW.portfolio_id <> OLD.portfolio_id OR NEW.attachment_revision_id <> OLD.attachment_revision_id OR NEW.input_policy_version <> OLD.input_policy_version OR NEW.normalization_version <> OLD.normalization_version OR NEW.created_at <> OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'document_checkpoint_identity_immutable');
END)sql"),
            QStringLiteral(
                R"sql(CREATE TRIGGER IF NOT EXISTS document_page_checkpoint_validate_insert
BEFORE INSERT ON document_page_checkpoints
BEGIN
  SELECT RAISE(ABORT, 'document_page_checkpoint_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_pages p WHERE p.id = NEW.page_id AND p.job_id = NEW.job_id);
END)sql"),
            QStringLiteral(
                R"sql(CREATE TRIGGER IF NOT EXISTS document_candidate_idempotency_validate_insert
BEFORE INSERT ON document_candidate_idempotency
BEGIN
  SELECT RAISE(ABORT, 'document_candidate_idempotency_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_candidate_fields c WHERE c.id = NEW.candidate_id AND c.job_id = NEW.job_id);
END)sql"),
        });
}

StepResult applyExtractionCheckpointPersistenceMigration(sqlite::Connection& connection) {
    if (auto done = execAll(connection, checkpointTables()); !done) {
        return done;
    }
    return createExtractionCheckpointTriggers(connection);
}

StepResult createCandidateProvenanceTriggers(sqlite::Connection& connection) {
    QStringList statements = dropTriggerStatements(candidateProvenanceTriggerNames);
    statements << QStringLiteral(R"sql(CREATE TRIGGER document_job_reprocess_validate_insert
BEFORE INSERT ON document_extraction_jobs
WHEN NEW.reprocesses_job_id IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'document_reprocess_lineage_invalid')
  WHERE NEW.reprocesses_job_id = NEW.id OR NOT EXISTS (SELECT 1 FROM document_extraction_jobs p WHERE p.id = NEW.reprocesses_job_id AND p.portfolio_id = NEW.portfolio_id AND p.attachment_id = NEW.attachment_id);
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER document_job_reprocess_immutable
BEFORE UPDATE ON document_extraction_jobs
WHEN NEW.reprocesses_job_id IS NOT OLD.reprocesses_job_id
BEGIN
  SELECT RAISE(ABORT, 'document_reprocess_lineage_immutable');
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER document_reprocess_checkpoint_validate
BEFORE INSERT ON document_extraction_job_checkpoints
WHEN EXISTS (SELECT 1 FROM document_extraction_jobs j WHERE j.id = NEW.job_id AND j.reprocesses_job_id IS NOT NULL)
BEGIN
  SELECT RAISE(ABORT, 'document_reprocess_revision_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_extraction_jobs j JOIN document_extraction_job_checkpoints c ON c.job_id = j.reprocesses_job_id WHERE j.id = NEW.job_id AND c.portfolio_id = NEW.portfolio_id AND c.attachment_revision_id = NEW.attachment_revision_id);
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER document_candidate_provenance_validate_insert
BEFORE INSERT ON document_candidate_fields
BEGIN
  SELECT RAISE(ABORT, 'document_candidate_provenance_invalid')
  WHERE NEW.value_type NOT IN ('text', 'integer_minor_units', 'local_date', 'local_date_period', 'quantity', 'stable_identifier')
    OR NEW.provenance_kind NOT IN ('exact', 'heuristic', 'derived')
    OR length(NEW.rule_version) NOT BETWEEN 1 AND 40
    OR NOT (json_valid(NEW.quality_codes_json) AND json_type(NEW.quality_codes_json) = 'array' AND length(NEW.quality_codes_json) <= 1000)
    OR (NEW.conflict_group_key IS NOT NULL AND length(NEW.conflict_group_key) NOT BETWEEN 1 AND 120)
    OR NEW.disposition IS NOT 'unresolved';
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER document_candidate_provenance_immutable
BEFORE UPDATE ON document_candidate_fields
WHEN NEW.value_type IS NOT OLD.value_type OR NEW.provenance_kind IS NOT OLD.provenance_kind OR NEW.rule_version IS NOT OLD.rule_version OR NEW.quality_codes_json IS NOT OLD.quality_codes_json OR NEW.conflict_group_key IS NOT OLD.conflict_group_key
BEGIN
  SELECT RAISE(ABORT, 'document_candidate_provenance_immutable');
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER document_candidate_disposition_transition
BEFORE UPDATE ON document_candidate_fields
WHEN NEW.disposition IS NOT OLD.disposition
BEGIN
  SELECT RAISE(ABORT, 'document_candidate_disposition_invalid')
  WHERE OLD.disposition IS NOT 'unresolved' OR NEW.disposition NOT IN ('accepted', 'edited', 'rejected', 'not_applicable');
  SELECT RAISE(ABORT, 'document_candidate_disposition_state_invalid')
  WHERE (NEW.disposition IN ('accepted', 'edited') AND NEW.review_state IS NOT 'confirmed') OR (NEW.disposition IN ('rejected', 'not_applicable') AND NEW.review_state IS NOT 'rejected');
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER document_candidate_alternative_validate_insert
BEFORE INSERT ON document_candidate_alternatives
BEGIN
  SELECT RAISE(ABORT, 'document_candidate_alternative_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_candidate_fields a JOIN document_candidate_fields b ON b.job_id = a.job_id WHERE a.id = NEW.candidate_id AND b.id = NEW.alternative_candidate_id);
END)sql");
    return execAll(connection, statements);
}

StepResult replaceCandidateConfirmationTriggers(sqlite::Connection& connection) {
    return execAll(connection,
                   {QStringLiteral("DROP TRIGGER IF EXISTS document_confirmations_validate_insert"),
                    QStringLiteral("DROP TRIGGER IF EXISTS document_confirmations_apply_candidate"),
                    confirmationsValidateInsert(true), confirmationsApplyCandidate(true)});
}

StepResult applyCandidateProvenanceMigration(sqlite::Connection& connection,
                                             bool replaceConfirmationTriggers) {
    const QStringList statements{
        QStringLiteral("ALTER TABLE document_extraction_jobs ADD COLUMN reprocesses_job_id TEXT "
                       "NULL REFERENCES document_extraction_jobs(id) ON DELETE RESTRICT"),
        QStringLiteral("ALTER TABLE document_candidate_fields ADD COLUMN value_type TEXT NOT NULL "
                       "DEFAULT 'text'"),
        QStringLiteral("ALTER TABLE document_candidate_fields ADD COLUMN provenance_kind TEXT NOT "
                       "NULL DEFAULT 'heuristic'"),
        QStringLiteral("ALTER TABLE document_candidate_fields ADD COLUMN rule_version TEXT NOT "
                       "NULL DEFAULT 'legacy'"),
        QStringLiteral("ALTER TABLE document_candidate_fields ADD COLUMN quality_codes_json TEXT "
                       "NOT NULL DEFAULT '[]'"),
        QStringLiteral(
            "ALTER TABLE document_candidate_fields ADD COLUMN conflict_group_key TEXT NULL"),
        QStringLiteral("ALTER TABLE document_candidate_fields ADD COLUMN disposition TEXT NOT "
                       "NULL DEFAULT 'unresolved'"),
        QStringLiteral("UPDATE document_candidate_fields SET disposition = CASE review_state WHEN "
                       "'confirmed' THEN 'accepted' WHEN 'rejected' THEN 'rejected' ELSE "
                       "'unresolved' END"),
        QStringLiteral(
            "CREATE TABLE document_candidate_alternatives (candidate_id TEXT NOT NULL REFERENCES "
            "document_candidate_fields(id) ON DELETE CASCADE, alternative_candidate_id TEXT NOT "
            "NULL REFERENCES document_candidate_fields(id) ON DELETE RESTRICT, created_at TEXT "
            "NOT NULL, PRIMARY KEY (candidate_id, alternative_candidate_id), CHECK "
            "(length(candidate_id) = 36 AND length(alternative_candidate_id) = 36), CHECK "
            "(candidate_id <> alternative_candidate_id), ") +
            createdCheck + u')',
        QStringLiteral("CREATE INDEX document_candidate_alternatives_reverse ON "
                       "document_candidate_alternatives(alternative_candidate_id, candidate_id)"),
        QStringLiteral("CREATE INDEX document_jobs_reprocess_lineage ON "
                       "document_extraction_jobs(reprocesses_job_id, id)"),
    };
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = createCandidateProvenanceTriggers(connection); !done) {
        return done;
    }
    if (replaceConfirmationTriggers) {
        return ::corvel::data::document_extraction_tables::replaceCandidateConfirmationTriggers(
            connection);
    }
    return {};
}

StepResult createDocumentConfirmationCommitTriggers(sqlite::Connection& connection) {
    QStringList statements;
    for (const char* name : confirmationCommitTables) {
        const QString table = QString::fromLatin1(name);
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + table +
                          QStringLiteral("_append_only_update BEFORE UPDATE ON ") + table +
                          QStringLiteral(" BEGIN SELECT RAISE(ABORT, '") + table +
                          QStringLiteral("_append_only'); END")
                   << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + table +
                          QStringLiteral("_append_only_delete BEFORE DELETE ON ") + table +
                          QStringLiteral(" BEGIN SELECT RAISE(ABORT, '") + table +
                          QStringLiteral("_append_only'); END");
    }
    return execAll(connection, statements);
}

StepResult applyDocumentConfirmationCommitMigration(sqlite::Connection& connection) {
    const QString dispositionCheck = QStringLiteral("CHECK (expected_disposition IN ") +
                                     dispositions + QStringLiteral(" AND final_disposition IN ") +
                                     dispositions + u')';
    const QStringList statements{
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_confirmation_batches (id TEXT NOT NULL PRIMARY "
            "KEY, portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, "
            "request_id TEXT NOT NULL, attachment_id TEXT NOT NULL REFERENCES "
            "attachment_metadata(id) ON DELETE RESTRICT, attachment_revision_id TEXT NOT NULL "
            "REFERENCES attachment_revisions(id) ON DELETE RESTRICT, job_id TEXT NOT NULL "
            "REFERENCES document_extraction_jobs(id) ON DELETE RESTRICT, job_version INTEGER NOT "
            "NULL, profile_id TEXT NOT NULL, profile_version TEXT NOT NULL, source_hash TEXT NOT "
            "NULL, target_kind TEXT NOT NULL, target_snapshot_json TEXT NOT NULL, "
            "target_fingerprint TEXT NOT NULL, review_fingerprint TEXT NOT NULL, "
            "statement_only_retained INTEGER NOT NULL, explicit_user_confirmed INTEGER NOT NULL, "
            "idempotency_key TEXT NOT NULL, audit_correlation_id TEXT NOT NULL, created_at TEXT "
            "NOT NULL, UNIQUE (portfolio_id, idempotency_key), UNIQUE (portfolio_id, "
            "request_id), ") +
            compactIdCheck +
            QStringLiteral(
                ", CHECK (length(portfolio_id) = 36 AND length(request_id) = 36 AND "
                "length(attachment_id) = 36 AND length(attachment_revision_id) = 36 AND "
                "length(job_id) = 36 AND length(audit_correlation_id) = 36), CHECK (job_version "
                ">= 1), CHECK (length(profile_id) BETWEEN 1 AND 80 AND length(profile_version) "
                "BETWEEN 1 AND 40), CHECK (length(source_hash) = 64 AND source_hash NOT GLOB "
                "'*[^0-9a-f]*'), CHECK (length(target_kind) BETWEEN 1 AND 40), CHECK "
                "(length(target_snapshot_json) BETWEEN 2 AND 8000), CHECK "
                "(length(target_fingerprint) BETWEEN 1 AND 128 AND length(review_fingerprint) "
                "BETWEEN 1 AND 128), CHECK (statement_only_retained IN (0,1) AND "
                "explicit_user_confirmed = 1), ") +
            keyCheck + QStringLiteral(", ") + createdCheck + u')',
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_confirmation_batch_decisions (id TEXT NOT NULL "
            "PRIMARY KEY, batch_id TEXT NOT NULL REFERENCES document_confirmation_batches(id) ON "
            "DELETE CASCADE, candidate_id TEXT NOT NULL REFERENCES document_candidate_fields(id) "
            "ON DELETE RESTRICT, expected_disposition TEXT NOT NULL, final_disposition TEXT NOT "
            "NULL, final_normalized_value TEXT, confirmation_id TEXT REFERENCES "
            "document_confirmations(id) ON DELETE RESTRICT, created_at TEXT NOT NULL, UNIQUE "
            "(batch_id, candidate_id), ") +
            compactIdCheck +
            QStringLiteral(", CHECK (length(batch_id) = 36 AND length(candidate_id) = 36), ") +
            dispositionCheck +
            QStringLiteral(
                ", CHECK (final_normalized_value IS NULL OR (%1)), CHECK "
                "((final_disposition IN ('accepted', 'edited') AND "
                "confirmation_id IS NOT NULL AND final_normalized_value IS NOT NULL) OR "
                "(final_disposition NOT IN ('accepted', 'edited') AND confirmation_id IS "
                "NULL)), ")
                .arg(utf16LengthRule(QStringLiteral("final_normalized_value"), 1, 2000)) +
            createdCheck + u')',
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_confirmation_batch_intents (id TEXT NOT NULL "
            "PRIMARY KEY, batch_id TEXT NOT NULL REFERENCES document_confirmation_batches(id) ON "
            "DELETE CASCADE, intent_id TEXT NOT NULL, candidate_id TEXT REFERENCES "
            "document_candidate_fields(id) ON DELETE RESTRICT, intent TEXT NOT NULL, "
            "component_role_id TEXT NOT NULL, category_id TEXT, component_duplicate_key TEXT NOT "
            "NULL, record_kind TEXT, record_id TEXT, record_link_id TEXT REFERENCES "
            "document_record_links(id) ON DELETE RESTRICT, created_at TEXT NOT NULL, UNIQUE "
            "(batch_id, intent_id), UNIQUE (batch_id, component_duplicate_key), ") +
            compactIdCheck +
            QStringLiteral(
                ", CHECK (length(batch_id) = 36 AND length(intent_id) = 36), CHECK (intent IN "
                "('expense', 'cash_movement', 'supporting_attachment', 'reminder', "
                "'statement_only')), CHECK (%1), CHECK (category_id IS NULL OR (%2)), CHECK "
                "(%3), CHECK (record_kind IS NULL "
                "OR record_kind IN ('expense', 'income', 'statement')), CHECK ((record_kind IS "
                "NULL AND record_id IS NULL AND record_link_id IS NULL) OR (record_kind IS NOT "
                "NULL AND record_id IS NOT NULL AND length(record_id) = 36 AND record_link_id IS "
                "NOT NULL AND length(record_link_id) = 36)), ")
                .arg(utf16LengthRule(QStringLiteral("component_role_id"), 1, 120),
                     utf16LengthRule(QStringLiteral("category_id"), 1, 120),
                     utf16LengthRule(QStringLiteral("component_duplicate_key"), 1, 160)) +
            createdCheck + u')',
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS document_reminders (id TEXT NOT NULL PRIMARY KEY, "
            "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, "
            "attachment_id TEXT NOT NULL REFERENCES attachment_metadata(id) ON DELETE RESTRICT, "
            "due_date TEXT NOT NULL, state TEXT NOT NULL, idempotency_key TEXT NOT NULL, "
            "audit_correlation_id TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
            "NULL, UNIQUE (portfolio_id, idempotency_key), ") +
            compactIdCheck +
            QStringLiteral(
                ", CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
                "length(audit_correlation_id) = 36), CHECK (length(due_date) = 10 AND "
                "substr(due_date,5,1) = '-' AND substr(due_date,8,1) = '-'), CHECK (state IN "
                "('pending', 'completed', 'cancelled')), ") +
            keyCheck + QStringLiteral(", ") + createdUpdated + u')',
        QStringLiteral("CREATE INDEX IF NOT EXISTS document_confirmation_batches_source ON "
                       "document_confirmation_batches(portfolio_id, attachment_id, created_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS document_confirmation_batch_decisions_candidate "
                       "ON document_confirmation_batch_decisions(candidate_id, batch_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS document_confirmation_batch_intents_record ON "
                       "document_confirmation_batch_intents(record_kind, record_id, batch_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS document_reminders_due ON "
                       "document_reminders(portfolio_id, state, due_date, id)"),
    };
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    return createDocumentConfirmationCommitTriggers(connection);
}

StepResult applyDocumentDraftMigration(sqlite::Connection& connection) {
    auto current = storedSql(connection, QStringLiteral("trigger"),
                             QStringLiteral("document_jobs_validate_insert"));
    if (!current) {
        return std::unexpected(current.error());
    }
    if (!(current->has_value() && **current == QString::fromLatin1(jobsValidateInsert))) {
        if (auto done =
                execAll(connection, {QStringLiteral("DROP TRIGGER document_jobs_validate_insert"),
                                     QString::fromLatin1(jobsValidateInsert)});
            !done) {
            return done;
        }
    }
    return attachment_tables::allowDocumentDraftDeletion(connection);
}

StepResult applyDocumentServerResultMigration(sqlite::Connection& connection) {
    auto marker = hasColumn(connection, QStringLiteral("document_extraction_job_checkpoints"),
                            QStringLiteral("server_response_sha256"));
    if (!marker) {
        return std::unexpected(marker.error());
    }
    QStringList statements;
    if (!*marker) {
        statements << QStringLiteral(
            "ALTER TABLE document_extraction_job_checkpoints ADD COLUMN server_response_sha256 "
            "TEXT NULL CHECK(server_response_sha256 IS NULL OR (length(server_response_sha256) = "
            "64 AND server_response_sha256 NOT GLOB '*[^0-9a-f]*'))");
    }
    statements
        << QStringLiteral(
               "CREATE TABLE IF NOT EXISTS document_server_results (job_id TEXT PRIMARY KEY NOT "
               "NULL REFERENCES document_extraction_jobs(id) ON DELETE CASCADE, request_id TEXT "
               "NOT "
               "NULL CHECK(length(request_id) BETWEEN 1 AND 128), source_sha256 TEXT NOT NULL "
               "CHECK(length(source_sha256) = 64 AND source_sha256 NOT GLOB '*[^0-9a-f]*'), "
               "response_bytes BLOB NULL CHECK(response_bytes IS NULL OR (typeof(response_bytes) = "
               "'blob' AND length(response_bytes) BETWEEN 1 AND 16777216)), upload_bytes BLOB NULL "
               "CHECK(upload_bytes IS NULL OR (typeof(upload_bytes) = 'blob' AND "
               "length(upload_bytes) BETWEEN 1 AND 52428800)), CHECK(response_bytes IS NOT NULL OR "
               "upload_bytes IS NULL))")
        << QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS document_server_result_validate_insert
BEFORE INSERT ON document_server_results
BEGIN
  SELECT RAISE(ABORT, 'document_server_result_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM document_extraction_job_checkpoints c JOIN attachment_revisions r ON r.id = c.attachment_revision_id WHERE c.job_id = NEW.job_id AND c.server_response_sha256 IS NOT NULL AND r.lifecycle IN ('staged', 'finalized'));
END)sql")
        << QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS document_server_result_immutable
BEFORE UPDATE ON document_server_results
BEGIN
  SELECT RAISE(ABORT, 'document_server_result_immutable');
END)sql")
        << QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS document_server_result_marker_immutable
BEFORE UPDATE ON document_extraction_job_checkpoints
WHEN NEW.server_response_sha256 IS NOT OLD.server_response_sha256
BEGIN
  SELECT RAISE(ABORT, 'document_server_result_marker_immutable');
END)sql")
        << QStringLiteral(R"sql(CREATE TRIGGER IF NOT EXISTS document_server_result_revision_delete
AFTER UPDATE OF lifecycle ON attachment_revisions
WHEN NEW.lifecycle = 'deleted'
BEGIN
  DELETE FROM document_server_results WHERE job_id IN (SELECT c.job_id FROM document_extraction_job_checkpoints c WHERE c.attachment_revision_id = NEW.id);
END)sql");
    return execAll(connection, statements);
}

StepResult createDocumentExtractionSchema(sqlite::Connection& connection) {
    QStringList statements{
        documentExtractionJobRows().createStatement(),
        documentPageRows().createStatement(),
        documentCandidateFieldRows().createStatement(),
        documentLocalMappingRows().createStatement(),
        documentConfirmationRows().createStatement(),
        documentRecordLinkRows().createStatement(),
    };
    statements << declaredIndexStatements() << repositoryReviewIndexStatement();
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = applyExtractionCheckpointPersistenceMigration(connection); !done) {
        return done;
    }
    if (auto done = applyCandidateProvenanceMigration(connection, false); !done) {
        return done;
    }
    if (auto done = applyDocumentConfirmationCommitMigration(connection); !done) {
        return done;
    }
    if (auto done = createDocumentPersistenceTriggers(connection); !done) {
        return done;
    }
    if (auto done = replaceCandidateConfirmationTriggers(connection); !done) {
        return done;
    }
    if (auto done = applyDocumentDraftMigration(connection); !done) {
        return done;
    }
    return applyDocumentServerResultMigration(connection);
}

}  // namespace corvel::data::document_extraction_tables
