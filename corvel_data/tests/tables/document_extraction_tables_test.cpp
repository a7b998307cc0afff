#include "corvel_data/tables/document_extraction_tables.h"
#include "corvel_data/tables/schema_text.h"

#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace documents = document_extraction_tables;

TEST_F(LinkedTablesTest, DocumentTablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"document_extraction_jobs",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, "
             "engine_id TEXT NOT NULL, engine_version TEXT NOT NULL, profile_id TEXT NOT NULL, "
             "profile_version TEXT NOT NULL, status TEXT NOT NULL, page_count INTEGER NOT NULL, "
             "idempotency_key TEXT NOT NULL, safe_failure_code TEXT, created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, completed_at TEXT, reprocesses_job_id TEXT",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "reprocesses_job_id>document_extraction_jobs.id ON DELETE RESTRICT",
             {"\"completed_at\" TEXT NULL, reprocesses_job_id TEXT NULL REFERENCES "
              "document_extraction_jobs(id) ON DELETE RESTRICT, PRIMARY KEY (\"id\")",
              "CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36)",
              "CHECK (page_count >= 1 AND page_count <= 1000)",
              "CHECK (safe_failure_code IS NULL OR length(safe_failure_code) BETWEEN 1 AND 80)"}},
            {"document_pages",
             "id TEXT NOT NULL PK1, job_id TEXT NOT NULL, page_index INTEGER NOT NULL, "
             "width_pixels INTEGER NOT NULL, height_pixels INTEGER NOT NULL, quality_state TEXT "
             "NOT NULL, created_at TEXT NOT NULL",
             "job_id>document_extraction_jobs.id ON DELETE RESTRICT",
             {"CHECK (length(job_id) = 36)"}},
            {"document_candidate_fields",
             "id TEXT NOT NULL PK1, job_id TEXT NOT NULL, page_id TEXT, field_kind TEXT NOT NULL, "
             "normalized_value TEXT, safe_display_value TEXT, source_region_json TEXT, "
             "confidence_basis_points INTEGER, quality_state TEXT NOT NULL, issue_state TEXT NOT "
             "NULL, review_state TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
             "NULL, value_type TEXT NOT NULL DEFAULT 'text', provenance_kind TEXT NOT NULL "
             "DEFAULT 'heuristic', rule_version TEXT NOT NULL DEFAULT 'legacy', "
             "quality_codes_json TEXT NOT NULL DEFAULT '[]', conflict_group_key TEXT, "
             "disposition TEXT NOT NULL DEFAULT 'unresolved'",
             "job_id>document_extraction_jobs.id ON DELETE RESTRICT; "
             "page_id>document_pages.id ON DELETE RESTRICT",
             {"CHECK (length(job_id) = 36 AND (page_id IS NULL OR length(page_id) = 36))",
              "CHECK (length(field_kind) BETWEEN 1 AND 80)",
              "CHECK ((issue_state = 'missing' AND normalized_value IS NULL) OR issue_state <> "
              "'missing')"}},
            {"document_local_mappings",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, kind TEXT NOT NULL, source_key "
             "TEXT NOT NULL, target_record_id TEXT NOT NULL, version INTEGER NOT NULL, status "
             "TEXT NOT NULL, source_provenance TEXT NOT NULL, created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, archived_at TEXT",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36 AND length(target_record_id) = 36)"}},
            {"document_confirmations",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, "
             "job_id TEXT NOT NULL, candidate_id TEXT NOT NULL, confirmed_normalized_value TEXT "
             "NOT NULL, mapping_id TEXT, mapping_snapshot_json TEXT, explicit_user_confirmed "
             "INTEGER NOT NULL, state TEXT NOT NULL, idempotency_key TEXT NOT NULL, confirmed_at "
             "TEXT NOT NULL, posted_at TEXT",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "candidate_id>document_candidate_fields.id ON DELETE RESTRICT; "
             "job_id>document_extraction_jobs.id ON DELETE RESTRICT; "
             "mapping_id>document_local_mappings.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {schema_text::check(schema_text::utf16LengthRule(
                  QStringLiteral("confirmed_normalized_value"), 1, 2000)),
              "CHECK (explicit_user_confirmed = 1)", "CHECK (state IN ('confirmed', 'posted'))",
              "CHECK ((state = 'confirmed' AND posted_at IS NULL) OR (state = 'posted' AND "
              "posted_at IS NOT NULL))",
              schema_text::instantCheck({QStringLiteral("confirmed_at")})}},
            {"document_record_links",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, "
             "confirmation_id TEXT NOT NULL, record_kind TEXT NOT NULL, record_id TEXT NOT NULL, "
             "idempotency_key TEXT NOT NULL, created_at TEXT NOT NULL",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "confirmation_id>document_confirmations.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
              "length(confirmation_id) = 36 AND length(record_id) = 36)"}},
            {"document_extraction_job_checkpoints",
             "job_id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_revision_id TEXT "
             "NOT NULL, input_policy_version TEXT NOT NULL, normalization_version TEXT NOT NULL, "
             "version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT "
             "NULL, server_response_sha256 TEXT",
             "attachment_revision_id>attachment_revisions.id ON DELETE RESTRICT; "
             "job_id>document_extraction_jobs.id ON DELETE CASCADE; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"job_id TEXT NOT NULL PRIMARY KEY REFERENCES document_extraction_jobs(id) ON DELETE "
              "CASCADE",
              "server_response_sha256 TEXT NULL CHECK(server_response_sha256 IS NULL OR "
              "(length(server_response_sha256) = 64 AND server_response_sha256 NOT GLOB "
              "'*[^0-9a-f]*'))",
              "CHECK (version >= 1)"}},
            {"document_page_checkpoints",
             "page_id TEXT NOT NULL PK1, job_id TEXT NOT NULL, processing_state TEXT NOT NULL, "
             "timing_bucket TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL",
             "job_id>document_extraction_jobs.id ON DELETE CASCADE; "
             "page_id>document_pages.id ON DELETE CASCADE",
             {"page_id TEXT NOT NULL PRIMARY KEY REFERENCES document_pages(id) ON DELETE CASCADE",
              "job_id TEXT NOT NULL REFERENCES document_extraction_jobs(id) ON DELETE CASCADE"}},
            {"document_candidate_idempotency",
             "job_id TEXT NOT NULL PK1, idempotency_key TEXT NOT NULL PK2, candidate_id TEXT NOT "
             "NULL, created_at TEXT NOT NULL",
             "candidate_id>document_candidate_fields.id ON DELETE CASCADE; "
             "job_id>document_extraction_jobs.id ON DELETE CASCADE",
             {"candidate_id TEXT NOT NULL UNIQUE REFERENCES document_candidate_fields(id) ON "
              "DELETE CASCADE",
              "PRIMARY KEY (job_id, idempotency_key)"}},
            {"document_candidate_alternatives",
             "candidate_id TEXT NOT NULL PK1, alternative_candidate_id TEXT NOT NULL PK2, "
             "created_at TEXT NOT NULL",
             "alternative_candidate_id>document_candidate_fields.id ON DELETE RESTRICT; "
             "candidate_id>document_candidate_fields.id ON DELETE CASCADE",
             {"PRIMARY KEY (candidate_id, alternative_candidate_id)",
              "CHECK (candidate_id <> alternative_candidate_id)"}},
            {"document_confirmation_batches",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, request_id TEXT NOT NULL, "
             "attachment_id TEXT NOT NULL, attachment_revision_id TEXT NOT NULL, job_id TEXT NOT "
             "NULL, job_version INTEGER NOT NULL, profile_id TEXT NOT NULL, profile_version TEXT "
             "NOT NULL, source_hash TEXT NOT NULL, target_kind TEXT NOT NULL, "
             "target_snapshot_json TEXT NOT NULL, target_fingerprint TEXT NOT NULL, "
             "review_fingerprint TEXT NOT NULL, statement_only_retained INTEGER NOT NULL, "
             "explicit_user_confirmed INTEGER NOT NULL, idempotency_key TEXT NOT NULL, "
             "audit_correlation_id TEXT NOT NULL, created_at TEXT NOT NULL",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "attachment_revision_id>attachment_revisions.id ON DELETE RESTRICT; "
             "job_id>document_extraction_jobs.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"UNIQUE (portfolio_id, idempotency_key)", "UNIQUE (portfolio_id, request_id)",
              "CHECK (length(id) = 36 AND id = lower(id) AND substr(id,15,1) = '7' AND "
              "substr(id,20,1) IN ('8','9','a','b'))",
              "CHECK (job_version >= 1)",
              "CHECK (length(source_hash) = 64 AND source_hash NOT GLOB '*[^0-9a-f]*')",
              "CHECK (length(target_snapshot_json) BETWEEN 2 AND 8000)",
              "CHECK (statement_only_retained IN (0,1) AND explicit_user_confirmed = 1)"}},
            {"document_confirmation_batch_decisions",
             "id TEXT NOT NULL PK1, batch_id TEXT NOT NULL, candidate_id TEXT NOT NULL, "
             "expected_disposition TEXT NOT NULL, final_disposition TEXT NOT NULL, "
             "final_normalized_value TEXT, confirmation_id TEXT, created_at TEXT NOT NULL",
             "batch_id>document_confirmation_batches.id ON DELETE CASCADE; "
             "candidate_id>document_candidate_fields.id ON DELETE RESTRICT; "
             "confirmation_id>document_confirmations.id ON DELETE RESTRICT",
             {"UNIQUE (batch_id, candidate_id)"}},
            {"document_confirmation_batch_intents",
             "id TEXT NOT NULL PK1, batch_id TEXT NOT NULL, intent_id TEXT NOT NULL, "
             "candidate_id TEXT, intent TEXT NOT NULL, component_role_id TEXT NOT NULL, "
             "category_id TEXT, component_duplicate_key TEXT NOT NULL, record_kind TEXT, "
             "record_id TEXT, record_link_id TEXT, created_at TEXT NOT NULL",
             "batch_id>document_confirmation_batches.id ON DELETE CASCADE; "
             "candidate_id>document_candidate_fields.id ON DELETE RESTRICT; "
             "record_link_id>document_record_links.id ON DELETE RESTRICT",
             {"UNIQUE (batch_id, intent_id)", "UNIQUE (batch_id, component_duplicate_key)"}},
            {"document_reminders",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, "
             "due_date TEXT NOT NULL, state TEXT NOT NULL, idempotency_key TEXT NOT NULL, "
             "audit_correlation_id TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
             "NULL",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"UNIQUE (portfolio_id, idempotency_key)",
              "CHECK (length(due_date) = 10 AND substr(due_date,5,1) = '-' AND "
              "substr(due_date,8,1) = '-')"}},
            {"document_server_results",
             "job_id TEXT NOT NULL PK1, request_id TEXT NOT NULL, source_sha256 TEXT NOT NULL, "
             "response_bytes BLOB, upload_bytes BLOB",
             "job_id>document_extraction_jobs.id ON DELETE CASCADE",
             {"job_id TEXT PRIMARY KEY NOT NULL REFERENCES document_extraction_jobs(id) ON DELETE "
              "CASCADE",
              "CHECK(response_bytes IS NOT NULL OR upload_bytes IS NULL)"}},
        });
    expectIndexes(
        db,
        {
            "CREATE UNIQUE INDEX document_jobs_idempotency ON document_extraction_jobs "
            "(attachment_id, idempotency_key)",
            "CREATE INDEX document_jobs_review_queue ON document_extraction_jobs (portfolio_id, "
            "status, updated_at)",
            "CREATE INDEX document_repository_review ON document_extraction_jobs (portfolio_id, "
            "status, updated_at DESC, id DESC)",
            "CREATE INDEX document_jobs_reprocess_lineage ON "
            "document_extraction_jobs(reprocesses_job_id, id)",
            "CREATE UNIQUE INDEX document_pages_job_index ON document_pages (job_id, page_index)",
            "CREATE INDEX document_candidates_review ON document_candidate_fields (job_id, "
            "review_state, issue_state)",
            "CREATE INDEX document_candidates_page_field ON document_candidate_fields (page_id, "
            "field_kind)",
            "CREATE INDEX document_mappings_lookup ON document_local_mappings (portfolio_id, kind, "
            "source_key, status)",
            "CREATE UNIQUE INDEX document_mappings_one_active_source ON document_local_mappings "
            "(portfolio_id, kind, source_key) WHERE status = 'active'",
            "CREATE UNIQUE INDEX document_confirmations_candidate ON document_confirmations "
            "(candidate_id)",
            "CREATE UNIQUE INDEX document_confirmations_idempotency ON document_confirmations "
            "(portfolio_id, idempotency_key)",
            "CREATE INDEX document_confirmations_unposted ON document_confirmations "
            "(portfolio_id, state, confirmed_at)",
            "CREATE UNIQUE INDEX document_links_confirmation ON document_record_links "
            "(confirmation_id)",
            "CREATE UNIQUE INDEX document_links_idempotency ON document_record_links "
            "(portfolio_id, idempotency_key)",
            "CREATE INDEX document_links_record ON document_record_links (portfolio_id, "
            "record_kind, record_id)",
            "CREATE INDEX document_extraction_checkpoint_revision ON "
            "document_extraction_job_checkpoints(portfolio_id, attachment_revision_id, "
            "updated_at)",
            "CREATE INDEX document_page_checkpoint_job ON document_page_checkpoints(job_id, "
            "processing_state, page_id)",
            "CREATE INDEX document_candidate_alternatives_reverse ON "
            "document_candidate_alternatives(alternative_candidate_id, candidate_id)",
            "CREATE INDEX document_confirmation_batches_source ON "
            "document_confirmation_batches(portfolio_id, attachment_id, created_at)",
            "CREATE INDEX document_confirmation_batch_decisions_candidate ON "
            "document_confirmation_batch_decisions(candidate_id, batch_id)",
            "CREATE INDEX document_confirmation_batch_intents_record ON "
            "document_confirmation_batch_intents(record_kind, record_id, batch_id)",
            "CREATE INDEX document_reminders_due ON document_reminders(portfolio_id, state, "
            "due_date, id)",
        });
    expectTriggers(
        db, {
                {"document_jobs_validate_insert",
                 "BEFORE INSERT ON document_extraction_jobs",
                 {"document_attachment_not_finalized"}},
                {"document_jobs_validate_update",
                 "BEFORE UPDATE ON document_extraction_jobs",
                 {"document_job_transition_invalid"}},
                {"document_job_reprocess_validate_insert",
                 "BEFORE INSERT ON document_extraction_jobs",
                 {"document_reprocess_lineage_invalid"}},
                {"document_job_reprocess_immutable",
                 "BEFORE UPDATE ON document_extraction_jobs",
                 {"document_reprocess_lineage_immutable"}},
                {"document_pages_validate_insert",
                 "BEFORE INSERT ON document_pages",
                 {"document_page_job_invalid"}},
                {"document_candidates_validate_insert",
                 "BEFORE INSERT ON document_candidate_fields",
                 {"document_candidate_job_invalid", "document_candidate_page_invalid"}},
                {"document_candidate_provenance_validate_insert",
                 "BEFORE INSERT ON document_candidate_fields",
                 {"document_candidate_provenance_invalid"}},
                {"document_candidates_validate_update",
                 "BEFORE UPDATE ON document_candidate_fields",
                 {"document_candidate_immutable"}},
                {"document_candidate_provenance_immutable",
                 "BEFORE UPDATE ON document_candidate_fields",
                 {"document_candidate_provenance_immutable"}},
                {"document_candidate_disposition_transition",
                 "BEFORE UPDATE ON document_candidate_fields",
                 {"document_candidate_disposition_invalid",
                  "document_candidate_disposition_state_invalid"}},
                {"document_candidate_alternative_validate_insert",
                 "BEFORE INSERT ON document_candidate_alternatives",
                 {"document_candidate_alternative_invalid"}},
                {"document_confirmations_validate_insert",
                 "BEFORE INSERT ON document_confirmations",
                 {"document_explicit_confirmation_required", "document_mapping_invalid"}},
                {"document_confirmations_apply_candidate",
                 "AFTER INSERT ON document_confirmations",
                 {}},
                {"document_confirmations_validate_update",
                 "BEFORE UPDATE ON document_confirmations",
                 {"document_confirmation_immutable"}},
                {"document_confirmations_reject_delete",
                 "BEFORE DELETE ON document_confirmations",
                 {"document_confirmation_immutable"}},
                {"document_mappings_reject_delete",
                 "BEFORE DELETE ON document_local_mappings",
                 {"document_mapping_archive_required"}},
                {"document_links_validate_insert",
                 "BEFORE INSERT ON document_record_links",
                 {"document_confirmation_link_invalid", "document_duplicate_post"}},
                {"document_links_apply_confirmation", "AFTER INSERT ON document_record_links", {}},
                {"document_links_reject_update",
                 "BEFORE UPDATE ON document_record_links",
                 {"document_record_link_immutable"}},
                {"document_links_reject_delete",
                 "BEFORE DELETE ON document_record_links",
                 {"document_record_link_immutable"}},
                {"document_extraction_checkpoint_validate_insert",
                 "BEFORE INSERT ON document_extraction_job_checkpoints",
                 {"document_checkpoint_revision_invalid"}},
                {"document_reprocess_checkpoint_validate",
                 "BEFORE INSERT ON document_extraction_job_checkpoints",
                 {"document_reprocess_revision_invalid"}},
                {"document_extraction_checkpoint_identity_immutable",
                 "BEFORE UPDATE ON document_extraction_job_checkpoints",
                 {"document_checkpoint_identity_immutable"}},
                {"document_server_result_marker_immutable",
                 "BEFORE UPDATE ON document_extraction_job_checkpoints",
                 {"document_server_result_marker_immutable"}},
                {"document_page_checkpoint_validate_insert",
                 "BEFORE INSERT ON document_page_checkpoints",
                 {"document_page_checkpoint_invalid"}},
                {"document_candidate_idempotency_validate_insert",
                 "BEFORE INSERT ON document_candidate_idempotency",
                 {"document_candidate_idempotency_invalid"}},
                {"document_server_result_validate_insert",
                 "BEFORE INSERT ON document_server_results",
                 {"document_server_result_invalid"}},
                {"document_server_result_immutable",
                 "BEFORE UPDATE ON document_server_results",
                 {"document_server_result_immutable"}},
                {"document_server_result_revision_delete",
                 "AFTER UPDATE OF lifecycle ON attachment_revisions",
                 {}},
            });
    // The append-only triggers of the confirmation batch tables have the step's literal text.
    for (const char* table :
         {"document_confirmation_batches", "document_confirmation_batch_decisions",
          "document_confirmation_batch_intents"}) {
        const QString name = QString::fromLatin1(table);
        EXPECT_EQ(storedObjectSql(db, "trigger", name + "_append_only_update"),
                  QStringLiteral("CREATE TRIGGER %1_append_only_update BEFORE UPDATE ON %1 BEGIN "
                                 "SELECT RAISE(ABORT, '%1_append_only'); END")
                      .arg(name));
        EXPECT_EQ(storedObjectSql(db, "trigger", name + "_append_only_delete"),
                  QStringLiteral("CREATE TRIGGER %1_append_only_delete BEFORE DELETE ON %1 BEGIN "
                                 "SELECT RAISE(ABORT, '%1_append_only'); END")
                      .arg(name));
    }
}

// A finalized attachment with a running extraction job of two pages, one page and one candidate
// ("total", normalised "1200") read from it.
class DocumentTables : public LinkedTablesTest {
protected:
    const QString file = rid(0x301);
    const QString revision = rid(0x302);
    const QString job = rid(0x311);
    const QString page = rid(0x312);
    const QString candidate = rid(0x313);
    const QString confirmation = rid(0x314);

    void SetUp() override {
        LinkedTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        run(attachment(file, revision, 'a', true));
        run({jobRow(job, file, "running"), pageRow(page, job, 0),
             candidateRow(candidate, job, QStringLiteral("'1200'"))});
    }

    QString jobRow(const QString& id, const QString& attachmentId, const char* status,
                   const QString& reprocesses = QStringLiteral("NULL")) const {
        return QStringLiteral(
                   "INSERT INTO document_extraction_jobs (id, portfolio_id, attachment_id, "
                   "engine_id, engine_version, profile_id, profile_version, status, page_count, "
                   "idempotency_key, created_at, updated_at, reprocesses_job_id) VALUES ('%1', "
                   "'%2', '%3', 'ocr', '1', 'receipt', '1', '%4', 2, 'job-%1', '%5', '%5', %6)")
            .arg(id, portfolio, attachmentId, QLatin1String(status), at, reprocesses);
    }

    QString pageRow(const QString& id, const QString& jobId, int index) const {
        return QStringLiteral(
                   "INSERT INTO document_pages VALUES ('%1', '%2', %3, 1000, 1400, 'clear', '%4')")
            .arg(id, jobId, QString::number(index), at);
    }

    QString candidateRow(const QString& id, const QString& jobId, const QString& value,
                         const char* valueType = "text") const {
        return QStringLiteral(
                   "INSERT INTO document_candidate_fields (id, job_id, page_id, field_kind, "
                   "normalized_value, quality_state, issue_state, review_state, created_at, "
                   "updated_at, value_type) VALUES ('%1', '%2', NULL, 'total', %3, 'clear', "
                   "'none', 'draft', '%4', '%4', '%5')")
            .arg(id, jobId, value, at, QLatin1String(valueType));
    }

    QString succeed(const QString& jobId) const {
        return QStringLiteral(
                   "UPDATE document_extraction_jobs SET status = 'succeeded', completed_at = '%1', "
                   "updated_at = '%1' WHERE id = '%2'")
            .arg(at, jobId);
    }

    QString confirm(const QString& id, const QString& candidateId, const QString& value,
                    const QString& attachmentId = {}, const QString& jobId = {}) const {
        return QStringLiteral(
                   "INSERT INTO document_confirmations (id, portfolio_id, attachment_id, job_id, "
                   "candidate_id, confirmed_normalized_value, explicit_user_confirmed, state, "
                   "idempotency_key, confirmed_at) VALUES ('%1', '%2', '%3', '%4', '%5', '%6', 1, "
                   "'confirmed', 'confirm-%1', '%7')")
            .arg(id, portfolio, attachmentId.isEmpty() ? file : attachmentId,
                 jobId.isEmpty() ? job : jobId, candidateId, value, at);
    }

    QString linkRow(const QString& id, const QString& confirmationId,
                    const QString& attachmentId = {}) const {
        return QStringLiteral(
                   "INSERT INTO document_record_links VALUES ('%1', '%2', '%3', '%4', 'expense', "
                   "'%5', 'link-%1', '%6')")
            .arg(id, portfolio, attachmentId.isEmpty() ? file : attachmentId, confirmationId,
                 propertyExpense, at);
    }

    QString checkpoint(const QString& jobId, const QString& revisionId,
                       const QString& marker = QStringLiteral("NULL")) const {
        return QStringLiteral(
                   "INSERT INTO document_extraction_job_checkpoints (job_id, portfolio_id, "
                   "attachment_revision_id, input_policy_version, normalization_version, "
                   "created_at, updated_at, server_response_sha256) VALUES ('%1', '%2', '%3', "
                   "'p1', 'n1', '%4', '%4', %5)")
            .arg(jobId, portfolio, revisionId, at, marker);
    }

    QString batch(const QString& id) const {
        return QStringLiteral(
                   "INSERT INTO document_confirmation_batches VALUES ('%1', '%2', '%1', '%3', "
                   "'%4', "
                   "'%5', 1, 'receipt', '1', '%6', 'expense', '[]', 'fp', 'rf', 0, 1, 'batch-%1', "
                   "'%7', '%8')")
            .arg(id, portfolio, file, revision, job, hash('a'), rid(0xfff), at);
    }
};

TEST_F(DocumentTables, EachTriggerAbortsWithItsCode) {
    const QString other = rid(0x321);
    const QString otherRevision = rid(0x322);
    const QString otherJob = rid(0x323);
    const QString batchId = rid(0x330);
    const QString marker = QStringLiteral("'%1'").arg(hash('c'));
    expectAborts(
        db,
        {
            {"document_attachment_not_finalized", attachment(other, otherRevision, 'b', false),
             jobRow(otherJob, other, "pending")},
            {"document_job_transition_invalid",
             {succeed(job)},
             QStringLiteral("UPDATE document_extraction_jobs SET status = 'running', "
                            "completed_at = NULL WHERE id = '%1'")
                 .arg(job)},
            {"document_reprocess_lineage_invalid", attachment(other, otherRevision, 'b', true),
             jobRow(otherJob, other, "pending", QStringLiteral("'%1'").arg(job))},
            {"document_reprocess_lineage_immutable",
             {jobRow(otherJob, file, "pending")},
             QStringLiteral("UPDATE document_extraction_jobs SET reprocesses_job_id = '%1' WHERE "
                            "id = '%2'")
                 .arg(job, otherJob)},
            {"document_page_job_invalid", {}, pageRow(rid(0x324), job, 2)},
            {"document_candidate_job_invalid",
             {succeed(job)},
             candidateRow(rid(0x325), job, QStringLiteral("'5'"))},
            {"document_candidate_page_invalid",
             {jobRow(otherJob, file, "running"), pageRow(rid(0x326), otherJob, 0)},
             QStringLiteral("INSERT INTO document_candidate_fields (id, job_id, page_id, "
                            "field_kind, quality_state, issue_state, review_state, created_at, "
                            "updated_at) VALUES ('%1', '%2', '%3', 'total', 'clear', 'none', "
                            "'draft', '%4', '%4')")
                 .arg(rid(0x327), job, rid(0x326), at)},
            {"document_candidate_provenance_invalid",
             {},
             candidateRow(rid(0x325), job, QStringLiteral("'5'"), "blob")},
            {"document_candidate_immutable",
             {},
             QStringLiteral(
                 "UPDATE document_candidate_fields SET field_kind = 'tax' WHERE id = '%1'")
                 .arg(candidate)},
            {"document_candidate_provenance_immutable",
             {},
             QStringLiteral(
                 "UPDATE document_candidate_fields SET rule_version = 'r2' WHERE id = '%1'")
                 .arg(candidate)},
            {"document_candidate_disposition_invalid",
             {succeed(job), confirm(confirmation, candidate, QStringLiteral("1200"))},
             QStringLiteral(
                 "UPDATE document_candidate_fields SET disposition = 'rejected' WHERE id = '%1'")
                 .arg(candidate)},
            {"document_candidate_disposition_state_invalid",
             {},
             QStringLiteral(
                 "UPDATE document_candidate_fields SET disposition = 'accepted' WHERE id = '%1'")
                 .arg(candidate)},
            {"document_candidate_alternative_invalid",
             {jobRow(otherJob, file, "running"),
              candidateRow(rid(0x325), otherJob, QStringLiteral("'5'"))},
             QStringLiteral("INSERT INTO document_candidate_alternatives VALUES ('%1', '%2', "
                            "'%3')")
                 .arg(candidate, rid(0x325), at)},
            {"document_explicit_confirmation_required",
             {},
             confirm(confirmation, candidate, QStringLiteral("1200"))},
            {"document_explicit_confirmation_required",
             {QStringLiteral("UPDATE document_candidate_fields SET review_state = 'rejected', "
                             "disposition = 'rejected' WHERE id = '%1'")
                  .arg(candidate),
              succeed(job)},
             confirm(confirmation, candidate, QStringLiteral("1200"))},
            {"document_mapping_invalid",
             {succeed(job)},
             QStringLiteral(
                 "INSERT INTO document_confirmations (id, portfolio_id, attachment_id, job_id, "
                 "candidate_id, confirmed_normalized_value, mapping_id, mapping_snapshot_json, "
                 "explicit_user_confirmed, state, idempotency_key, confirmed_at) VALUES ('%1', "
                 "'%2', '%3', '%4', '%5', '1200', '%6', '{}', 1, 'confirmed', 'c', '%7')")
                 .arg(confirmation, portfolio, file, job, candidate, rid(0x997), at)},
            {"document_confirmation_immutable",
             {succeed(job), confirm(confirmation, candidate, QStringLiteral("1200"))},
             QStringLiteral("UPDATE document_confirmations SET confirmed_normalized_value = "
                            "'1300' WHERE id = '%1'")
                 .arg(confirmation)},
            {"document_confirmation_immutable",
             {succeed(job), confirm(confirmation, candidate, QStringLiteral("1200"))},
             QStringLiteral("DELETE FROM document_confirmations WHERE id = '%1'")
                 .arg(confirmation)},
            {"document_mapping_archive_required",
             {QStringLiteral("INSERT INTO document_local_mappings VALUES ('%1', '%2', "
                             "'merchant', 'acme', '%3', 1, 'active', 'user', '%4', '%4', NULL)")
                  .arg(rid(0x331), portfolio, category, at)},
             QStringLiteral("DELETE FROM document_local_mappings WHERE id = '%1'").arg(rid(0x331))},
            {"document_confirmation_link_invalid",
             attachment(other, otherRevision, 'b', true) +
                 QStringList{succeed(job),
                             confirm(confirmation, candidate, QStringLiteral("1200"))},
             linkRow(rid(0x332), confirmation, other)},
            {"document_record_link_immutable",
             {succeed(job), confirm(confirmation, candidate, QStringLiteral("1200")),
              linkRow(rid(0x332), confirmation)},
             QStringLiteral("UPDATE document_record_links SET record_kind = 'income' WHERE id = "
                            "'%1'")
                 .arg(rid(0x332))},
            {"document_record_link_immutable",
             {succeed(job), confirm(confirmation, candidate, QStringLiteral("1200")),
              linkRow(rid(0x332), confirmation)},
             QStringLiteral("DELETE FROM document_record_links WHERE id = '%1'").arg(rid(0x332))},
            {"document_checkpoint_revision_invalid", attachment(other, otherRevision, 'b', true),
             checkpoint(job, otherRevision)},
            {"document_reprocess_revision_invalid",
             QStringList{
                 checkpoint(job, revision),
                 jobRow(otherJob, file, "pending", QStringLiteral("'%1'").arg(job)),
                 // a second revision of the same attachment, so that only the parent rule can
                 // refuse it
                 QStringLiteral(
                     "INSERT INTO attachment_revisions SELECT '%1', attachment_id, "
                     "portfolio_id, 2, role, detected_type, detected_mime_type, "
                     "'docs/second.pdf', NULL, source_hash, NULL, source_byte_count, NULL, "
                     "NULL, NULL, NULL, acquisition_kind, acquired_at_local, "
                     "input_policy_version, normalization_version, 0, "
                     "metadata_removal_result_code, 'finalized', 'second', "
                     "audit_correlation_id, created_at, updated_at FROM attachment_revisions "
                     "WHERE id = '%2'")
                     .arg(rid(0x333), revision)},
             checkpoint(otherJob, rid(0x333))},
            {"document_checkpoint_identity_immutable",
             {checkpoint(job, revision)},
             QStringLiteral("UPDATE document_extraction_job_checkpoints SET "
                            "normalization_version = 'n2' WHERE job_id = '%1'")
                 .arg(job)},
            {"document_server_result_marker_immutable",
             {checkpoint(job, revision)},
             QStringLiteral("UPDATE document_extraction_job_checkpoints SET "
                            "server_response_sha256 = %1 WHERE job_id = '%2'")
                 .arg(marker, job)},
            {"document_page_checkpoint_invalid",
             {jobRow(otherJob, file, "running")},
             QStringLiteral("INSERT INTO document_page_checkpoints VALUES ('%1', '%2', "
                            "'complete', 'under2Seconds', '%3', '%3')")
                 .arg(page, otherJob, at)},
            {"document_candidate_idempotency_invalid",
             {jobRow(otherJob, file, "running")},
             QStringLiteral("INSERT INTO document_candidate_idempotency VALUES ('%1', 'k', '%2', "
                            "'%3')")
                 .arg(otherJob, candidate, at)},
            {"document_confirmation_batches_append_only",
             {batch(batchId)},
             QStringLiteral("UPDATE document_confirmation_batches SET job_version = 2 WHERE id = "
                            "'%1'")
                 .arg(batchId)},
            {"document_confirmation_batch_decisions_append_only",
             {batch(batchId),
              QStringLiteral("INSERT INTO document_confirmation_batch_decisions VALUES ('%1', "
                             "'%2', '%3', 'unresolved', 'rejected', NULL, NULL, '%4')")
                  .arg(rid(0x334), batchId, candidate, at)},
             QStringLiteral("DELETE FROM document_confirmation_batch_decisions")},
            {"document_confirmation_batch_intents_append_only",
             {batch(batchId),
              QStringLiteral("INSERT INTO document_confirmation_batch_intents VALUES ('%1', "
                             "'%2', '%3', NULL, 'reminder', 'role', NULL, 'dup', NULL, NULL, "
                             "NULL, '%4')")
                  .arg(rid(0x335), batchId, rid(0x336), at)},
             QStringLiteral("UPDATE document_confirmation_batch_intents SET intent = 'expense'")},
            {"document_confirmation_batches_append_only",
             {batch(batchId)},
             QStringLiteral("DELETE FROM document_confirmation_batches")},
            {"document_server_result_invalid",
             {checkpoint(job, revision)},
             QStringLiteral("INSERT INTO document_server_results VALUES ('%1', 'req', '%2', "
                            "x'00', NULL)")
                 .arg(job, hash('a'))},
            {"document_server_result_immutable",
             {checkpoint(job, revision, marker),
              QStringLiteral("INSERT INTO document_server_results VALUES ('%1', 'req', '%2', "
                             "x'00', NULL)")
                  .arg(job, hash('a'))},
             QStringLiteral("UPDATE document_server_results SET request_id = 'other'")},
        });
}

TEST_F(DocumentTables, AConfirmationMarksItsCandidateAndALinkPostsIt) {
    const QString edited = rid(0x341);
    const QString missing = rid(0x342);
    run({candidateRow(edited, job, QStringLiteral("'1200'")),
         candidateRow(missing, job, QStringLiteral("NULL")), succeed(job)});
    run({confirm(confirmation, candidate, QStringLiteral("1200")),
         confirm(rid(0x343), edited, QStringLiteral("1250")),
         confirm(rid(0x344), missing, QStringLiteral("80"))});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT review_state, disposition, updated_at FROM "
                                      "document_candidate_fields WHERE id IN ('%1', '%2', '%3') "
                                      "ORDER BY id")
                           .arg(candidate, edited, missing)
                           .toUtf8()),
              (QStringList{"confirmed|accepted|" + at, "confirmed|edited|" + at,
                           "confirmed|edited|" + at}));
    // A confirmed candidate is no longer a draft, so a second confirmation is refused before
    // the unique index on the candidate is reached.
    EXPECT_EQ(outcome(confirm(rid(0x345), candidate, QStringLiteral("1200"))),
              "document_explicit_confirmation_required");
    run({linkRow(rid(0x346), confirmation)});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT state, posted_at FROM document_confirmations WHERE "
                                      "id = '%1'")
                           .arg(confirmation)
                           .toUtf8()),
              QStringList{"posted|" + at});
}

TEST_F(DocumentTables, ASecondPostOfTheSameContentHashIsRefused) {
    run({succeed(job), confirm(confirmation, candidate, QStringLiteral("1200")),
         linkRow(rid(0x351), confirmation)});
    // Another attachment with the same bytes but other fingerprints.
    const QString copy = rid(0x352);
    const QString copyJob = rid(0x353);
    run(attachment(copy, rid(0x354), 'a', true));
    run({QStringLiteral("UPDATE attachment_metadata SET document_fingerprint = '%1', version = 4, "
                        "audit_correlation_id = '%2' WHERE id = '%3'")
             .arg(hash('9'), rid(0xfff), copy),
         jobRow(copyJob, copy, "running"), candidateRow(rid(0x355), copyJob, "'1200'"),
         succeed(copyJob), confirm(rid(0x356), rid(0x355), QStringLiteral("1200"), copy, copyJob)});
    EXPECT_EQ(outcome(linkRow(rid(0x357), rid(0x356), copy)), "document_duplicate_post");
    // Different bytes post.
    const QString distinct = rid(0x358);
    const QString distinctJob = rid(0x359);
    run(attachment(distinct, rid(0x35a), 'b', true));
    run({jobRow(distinctJob, distinct, "running"), candidateRow(rid(0x35b), distinctJob, "'1200'"),
         succeed(distinctJob),
         confirm(rid(0x35c), rid(0x35b), QStringLiteral("1200"), distinct, distinctJob)});
    EXPECT_EQ(outcome(linkRow(rid(0x35d), rid(0x35c), distinct)), "ok");
}

TEST_F(DocumentTables, AJobStartsOnADraftOnlyWhileItsRevisionIsStaged) {
    const QString draft = rid(0x361);
    const QString draftRevision = rid(0x362);
    run(attachment(draft, draftRevision, 'b', false, QStringLiteral("document-draft:") + draft));
    EXPECT_EQ(outcome(jobRow(rid(0x363), draft, "pending")), "ok");
    run({QStringLiteral("UPDATE attachment_revisions SET lifecycle = 'archived' WHERE id = '%1'")
             .arg(draftRevision)});
    EXPECT_EQ(outcome(jobRow(rid(0x364), draft, "pending")), "document_attachment_not_finalized");
    // A plain upload that is still pending never takes a job.
    const QString upload = rid(0x365);
    run(attachment(upload, rid(0x366), 'c', false));
    EXPECT_EQ(outcome(jobRow(rid(0x367), upload, "pending")), "document_attachment_not_finalized");
}

TEST_F(DocumentTables, ServerResultKeepsBothByteStreamsUntilItsRevisionIsDeleted) {
    run({checkpoint(job, revision, QStringLiteral("'%1'").arg(hash('c')))});
    // Upload bytes without response bytes fail the table's check.
    EXPECT_EQ(outcome(QStringLiteral("INSERT INTO document_server_results VALUES ('%1', 'req', "
                                     "'%2', NULL, x'0102')")
                          .arg(job, hash('a'))),
              "CHECK constraint failed: response_bytes IS NOT NULL OR upload_bytes IS NULL");
    // Text is not taken for bytes.
    EXPECT_EQ(outcome(QStringLiteral("INSERT INTO document_server_results VALUES ('%1', 'req', "
                                     "'%2', 'text', NULL)")
                          .arg(job, hash('a')))
                  .rfind("CHECK constraint failed", 0),
              0u);
    run({QStringLiteral("INSERT INTO document_server_results VALUES ('%1', 'req', '%2', "
                        "x'7b7d', x'255044462d')")
             .arg(job, hash('a'))});
    // Deleting the bound revision drops the retained result with it.
    run({QStringLiteral("UPDATE attachment_metadata SET storage_lifecycle = 'pendingDelete', "
                        "version = 4, audit_correlation_id = '%1' WHERE id = '%2'")
             .arg(rid(0xfff), file),
         QStringLiteral("UPDATE attachment_revisions SET lifecycle = 'pendingDelete' WHERE id = "
                        "'%1'")
             .arg(revision),
         QStringLiteral("UPDATE attachment_revisions SET lifecycle = 'deleted' WHERE id = '%1'")
             .arg(revision)});
    EXPECT_EQ(rows(db, "SELECT count(*) FROM document_server_results"), QStringList{"0"});
}

TEST_F(LinkedTablesTest, CandidateProvenanceStepBackfillsDispositions) {
    // The job and candidate tables of the persistence step and the checkpoints, before the
    // provenance step.
    sqlite::OpenOptions options;
    options.foreignKeys = false;
    sqlite::Connection legacy = open(QStringLiteral("legacy.sqlite3"), options);
    for (const TableDescriptor* table :
         {&documents::documentExtractionJobRows(), &documents::documentCandidateFieldRows()}) {
        ok(legacy.exec(table->createStatement().toUtf8()));
    }
    int next = 0x371;
    for (const char* state : {"draft", "confirmed", "rejected"}) {
        ok(legacy.exec(
            QStringLiteral("INSERT INTO document_candidate_fields (id, job_id, field_kind, "
                           "quality_state, issue_state, review_state, created_at, updated_at) "
                           "VALUES ('%1', '%2', 'total', 'clear', 'none', '%3', '%4', '%4')")
                .arg(rid(next++), rid(1), QLatin1String(state), at)
                .toUtf8()));
    }
    ASSERT_TRUE(documents::applyExtractionCheckpointPersistenceMigration(legacy).has_value());
    auto done = documents::applyCandidateProvenanceMigration(legacy, false);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(rows(legacy,
                   "SELECT review_state, disposition, value_type, quality_codes_json FROM "
                   "document_candidate_fields ORDER BY id"),
              (QStringList{"draft|unresolved|text|[]", "confirmed|accepted|text|[]",
                           "rejected|rejected|text|[]"}));
    // The step has no presence test: a second run stops on the existing column.
    EXPECT_FALSE(documents::applyCandidateProvenanceMigration(legacy, false).has_value());
}

}  // namespace
}  // namespace corvel::data::testing
