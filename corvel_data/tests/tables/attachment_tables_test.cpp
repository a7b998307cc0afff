#include "corvel_data/tables/attachment_tables.h"
#include "corvel_data/tables/schema_text.h"

#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace attachments = attachment_tables;

const QString keyRule = schema_text::utf16LengthRule(QStringLiteral("idempotency_key"), 1, 120);
const QString createdUpdated =
    schema_text::instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")});
const QString deletedAt = schema_text::nullableInstantCheck(QStringLiteral("deleted_at"));

const QString tokenRule = QStringLiteral(
    "CHECK (length(relative_token) BETWEEN 3 AND 240 AND substr(relative_token, 1, 1) <> '/' AND "
    "instr(relative_token, '\\') = 0 AND instr(relative_token, '..') = 0 AND "
    "instr(relative_token, ':') = 0)");

TEST_F(LinkedTablesTest, AttachmentTablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"attachment_metadata",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, content_hash TEXT NOT NULL, "
             "mime_type TEXT NOT NULL, document_type TEXT NOT NULL, byte_count INTEGER NOT NULL, "
             "relative_token TEXT NOT NULL, lifecycle TEXT NOT NULL, owner_kind TEXT NOT NULL, "
             "owner_id TEXT, document_fingerprint TEXT, statement_fingerprint TEXT, "
             "idempotency_key TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
             "finalized_at TEXT, archived_at TEXT, current_revision_id TEXT, storage_lifecycle "
             "TEXT NOT NULL DEFAULT 'pending', version INTEGER NOT NULL DEFAULT 1, "
             "safe_failure_code TEXT, audit_correlation_id TEXT, deleted_at TEXT",
             "current_revision_id>attachment_revisions.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {
                 "\"current_revision_id\" TEXT NULL REFERENCES attachment_revisions (id) ON "
                 "DELETE RESTRICT, \"storage_lifecycle\" TEXT NOT NULL DEFAULT 'pending', "
                 "\"version\" INTEGER NOT NULL DEFAULT 1",
                 "PRIMARY KEY (\"id\")",
                 "CHECK (length(id) = 36 AND id = lower(id) AND substr(id, 15, 1) = '7' AND "
                 "substr(id, 20, 1) IN ('8', '9', 'a', 'b'))",
                 "CHECK (length(portfolio_id) = 36)",
                 "CHECK (length(content_hash) = 64 AND content_hash = lower(content_hash))",
                 "CHECK (length(mime_type) BETWEEN 3 AND 120 AND instr(mime_type, '/') > 1)",
                 "CHECK (length(document_type) BETWEEN 1 AND 40)",
                 "CHECK (byte_count > 0)",
                 tokenRule,
                 "CHECK (lifecycle IN ('pending', 'finalized', 'archived'))",
                 "CHECK (owner_kind IN ('unlinked', 'expense', 'income', 'statement'))",
                 schema_text::check(keyRule),
                 createdUpdated,
                 "CHECK (current_revision_id IS NULL OR length(current_revision_id) = 36), CHECK "
                 "(storage_lifecycle IN ('pending', 'finalized', 'archived', 'pendingDelete', "
                 "'deleteFailed', 'deleted')), CHECK (version >= 1), CHECK (safe_failure_code IS "
                 "NULL OR length(safe_failure_code) BETWEEN 1 AND 80), CHECK "
                 "(audit_correlation_id IS NULL OR length(audit_correlation_id) = 36), " +
                     deletedAt,
             }},
            {"attachment_revisions",
             "id TEXT NOT NULL PK1, attachment_id TEXT NOT NULL, portfolio_id TEXT NOT NULL, "
             "revision_sequence INTEGER NOT NULL, role TEXT NOT NULL, detected_type TEXT NOT "
             "NULL, detected_mime_type TEXT NOT NULL, source_token TEXT, normalized_token TEXT, "
             "source_hash TEXT NOT NULL, normalized_hash TEXT, source_byte_count INTEGER NOT NULL, "
             "normalized_byte_count INTEGER, pixel_width INTEGER, pixel_height INTEGER, "
             "page_count INTEGER, acquisition_kind TEXT NOT NULL, acquired_at_local TEXT NOT "
             "NULL, input_policy_version TEXT NOT NULL, normalization_version TEXT NOT NULL, "
             "location_metadata_removed INTEGER NOT NULL, metadata_removal_result_code TEXT NOT "
             "NULL, lifecycle TEXT NOT NULL, idempotency_key TEXT NOT NULL, audit_correlation_id "
             "TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {
                 "\"location_metadata_removed\" INTEGER NOT NULL CHECK "
                 "(\"location_metadata_removed\" IN (0, 1))",
                 "CHECK (length(attachment_id) = 36 AND length(portfolio_id) = 36)",
                 "CHECK (revision_sequence >= 1)",
                 "CHECK (source_token IS NOT NULL OR normalized_token IS NOT NULL)",
                 "CHECK (source_byte_count > 0 AND (normalized_byte_count IS NULL OR "
                 "normalized_byte_count > 0))",
                 "CHECK (page_count IS NULL OR (page_count >= 1 AND page_count <= 1000))",
                 schema_text::check(keyRule + " AND length(audit_correlation_id) = 36"),
             }},
            {"attachment_owner_links",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, "
             "owner_kind TEXT NOT NULL, owner_id TEXT NOT NULL, state TEXT NOT NULL, version "
             "INTEGER NOT NULL, idempotency_key TEXT NOT NULL, audit_correlation_id TEXT NOT "
             "NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, unlinked_at TEXT",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {
                 "CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
                 "length(owner_id) = 36)",
                 "CHECK (owner_kind IN ('expense', 'income', 'statement'))",
                 "CHECK (state IN ('active', 'unlinked'))",
                 schema_text::check("version >= 1 AND " + keyRule +
                                    " AND length(audit_correlation_id) = 36"),
                 "CHECK ((state = 'active' AND unlinked_at IS NULL) OR (state = 'unlinked' AND "
                 "unlinked_at IS NOT NULL))",
             }},
            {"attachment_retention_holds",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, "
             "kind TEXT NOT NULL, holder_id TEXT NOT NULL, state TEXT NOT NULL, version INTEGER "
             "NOT NULL, idempotency_key TEXT NOT NULL, audit_correlation_id TEXT NOT NULL, "
             "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, released_at TEXT",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {
                 "CHECK (kind IN ('backup', 'export', 'review'))",
                 "CHECK (state IN ('active', 'released'))",
                 "CHECK ((state = 'active' AND released_at IS NULL) OR (state = 'released' AND "
                 "released_at IS NOT NULL))",
             }},
        });
    expectIndexes(
        db,
        {
            "CREATE UNIQUE INDEX attachments_idempotency ON attachment_metadata (portfolio_id, "
            "idempotency_key)",
            "CREATE INDEX attachments_content_hash ON attachment_metadata (portfolio_id, "
            "content_hash)",
            "CREATE INDEX attachments_lifecycle ON attachment_metadata (portfolio_id, lifecycle, "
            "archived_at)",
            "CREATE INDEX attachments_document_fingerprint ON attachment_metadata (portfolio_id, "
            "document_fingerprint) WHERE document_fingerprint IS NOT NULL",
            "CREATE INDEX attachments_statement_fingerprint ON attachment_metadata (portfolio_id, "
            "statement_fingerprint) WHERE statement_fingerprint IS NOT NULL",
            "CREATE INDEX attachment_repository_integrity ON attachment_metadata (portfolio_id, "
            "updated_at DESC, id DESC)",
            "CREATE UNIQUE INDEX attachment_revisions_sequence ON attachment_revisions "
            "(attachment_id, revision_sequence)",
            "CREATE UNIQUE INDEX attachment_revisions_idempotency ON attachment_revisions "
            "(portfolio_id, idempotency_key)",
            "CREATE UNIQUE INDEX attachment_revisions_source_token ON attachment_revisions "
            "(source_token) WHERE source_token IS NOT NULL",
            "CREATE UNIQUE INDEX attachment_revisions_normalized_token ON attachment_revisions "
            "(normalized_token) WHERE normalized_token IS NOT NULL",
            "CREATE UNIQUE INDEX attachment_owner_links_identity ON attachment_owner_links "
            "(attachment_id, owner_kind, owner_id)",
            "CREATE UNIQUE INDEX attachment_owner_links_idempotency ON attachment_owner_links "
            "(portfolio_id, idempotency_key)",
            "CREATE INDEX attachment_owner_links_owner ON attachment_owner_links (portfolio_id, "
            "owner_kind, owner_id, state)",
            "CREATE UNIQUE INDEX attachment_holds_identity ON attachment_retention_holds "
            "(attachment_id, kind, holder_id)",
            "CREATE UNIQUE INDEX attachment_holds_idempotency ON attachment_retention_holds "
            "(portfolio_id, idempotency_key)",
            "CREATE INDEX attachment_holds_state ON attachment_retention_holds (portfolio_id, "
            "attachment_id, state)",
        });
    expectTriggers(
        db, {
                {"attachments_validate_update",
                 "BEFORE UPDATE ON attachment_metadata",
                 {"attachment_metadata_immutable"}},
                {"attachments_reject_delete",
                 "BEFORE DELETE ON attachment_metadata",
                 {"attachment_archive_required"}},
                {"attachments_validate_storage_update",
                 "BEFORE UPDATE ON attachment_metadata",
                 {"attachment_storage_version_invalid", "attachment_current_revision_invalid",
                  "attachment_storage_transition_invalid", "attachment_storage_state_invalid"}},
                {"attachment_revisions_validate_insert",
                 "BEFORE INSERT ON attachment_revisions",
                 {"attachment_revision_owner_invalid", "attachment_revision_sequence_invalid"}},
                {"attachment_revisions_immutable_content",
                 "BEFORE UPDATE ON attachment_revisions",
                 {"attachment_revision_immutable"}},
                {"attachment_revisions_reject_delete",
                 "BEFORE DELETE ON attachment_revisions",
                 {"attachment_revision_history_immutable"}},
                {"attachment_owner_links_validate_insert",
                 "BEFORE INSERT ON attachment_owner_links",
                 {"attachment_link_owner_invalid"}},
                {"attachment_owner_links_validate_update",
                 "BEFORE UPDATE ON attachment_owner_links",
                 {"attachment_link_transition_invalid"}},
                {"attachment_owner_links_reject_delete",
                 "BEFORE DELETE ON attachment_owner_links",
                 {"attachment_link_history_required"}},
                {"attachment_holds_validate_insert",
                 "BEFORE INSERT ON attachment_retention_holds",
                 {"attachment_hold_owner_invalid"}},
                {"attachment_holds_validate_update",
                 "BEFORE UPDATE ON attachment_retention_holds",
                 {"attachment_hold_transition_invalid"}},
                {"attachment_holds_reject_delete",
                 "BEFORE DELETE ON attachment_retention_holds",
                 {"attachment_hold_history_required"}},
            });
    // The draft exceptions of the publication step are in place.
    EXPECT_TRUE(storedObjectSql(db, "trigger", "attachments_validate_storage_update")
                    .contains("AND NOT (NEW.storage_lifecycle = 'pendingDelete' AND "
                              "OLD.idempotency_key LIKE 'document-draft:%' AND OLD.finalized_at "
                              "IS NULL))"));
    EXPECT_TRUE(storedObjectSql(db, "trigger", "attachment_revisions_immutable_content")
                    .contains("AND NOT (NEW.lifecycle = 'pendingDelete' AND OLD.idempotency_key "
                              "LIKE 'document-draft:%'))"));
}

class AttachmentTables : public LinkedTablesTest {
protected:
    const QString file = rid(0x101);
    const QString revision = rid(0x102);

    QString link(const QString& id, const QString& state, int version,
                 const char* kind = "expense") const {
        return QStringLiteral(
                   "INSERT INTO attachment_owner_links VALUES ('%1', '%2', '%3', '%7', '%4', "
                   "'%5', %6, 'link-%1', '%4', '%8', '%8', %9)")
            .arg(id, portfolio, file, propertyExpense, state, QString::number(version),
                 QLatin1String(kind), at,
                 state == u"active" ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(at));
    }

    QString hold(const QString& id, const QString& attachmentId) const {
        return QStringLiteral(
                   "INSERT INTO attachment_retention_holds VALUES ('%1', '%2', '%3', 'backup', "
                   "'%4', 'active', 1, 'hold-%1', '%4', '%5', '%5', NULL)")
            .arg(id, portfolio, attachmentId, rid(0x1ff), at);
    }

    // Storage update of the finalized attachment with the next version.
    QString storage(const QString& assignments, int version = 4) const {
        return QStringLiteral(
                   "UPDATE attachment_metadata SET %1, version = %2, audit_correlation_id = '%3' "
                   "WHERE id = '%4'")
            .arg(assignments, QString::number(version), rid(0x1fe), file);
    }
};

TEST_F(AttachmentTables, EachTriggerAbortsWithItsCode) {
    run(attachment(file, revision, 'a', true));
    const QString second = rid(0x103);
    expectAborts(
        db,
        {
            {"attachment_metadata_immutable",
             {},
             QStringLiteral("UPDATE attachment_metadata SET owner_kind = 'expense', owner_id = "
                            "'%1' WHERE id = '%2'")
                 .arg(propertyExpense, file)},
            {"attachment_metadata_immutable",
             {},
             QStringLiteral("UPDATE attachment_metadata SET lifecycle = 'pending' WHERE id = '%1'")
                 .arg(file)},
            {"attachment_archive_required",
             {},
             QStringLiteral("DELETE FROM attachment_metadata WHERE id = '%1'").arg(file)},
            {"attachment_storage_version_invalid",
             {},
             QStringLiteral("UPDATE attachment_metadata SET storage_lifecycle = 'archived' WHERE "
                            "id = '%1'")
                 .arg(file)},
            {"attachment_current_revision_invalid", attachment(rid(0x104), second, 'b', true),
             storage(QStringLiteral("current_revision_id = '%1'").arg(second))},
            {"attachment_storage_transition_invalid",
             {},
             storage(QStringLiteral("storage_lifecycle = 'deleted', current_revision_id = NULL, "
                                    "deleted_at = '%1'")
                         .arg(at))},
            {"attachment_storage_state_invalid",
             {storage(QStringLiteral("storage_lifecycle = 'pendingDelete'"))},
             storage(QStringLiteral("storage_lifecycle = 'deleted', deleted_at = '%1'").arg(at),
                     5)},
            {"attachment_storage_state_invalid",
             {storage(QStringLiteral("storage_lifecycle = 'pendingDelete'"))},
             storage(QStringLiteral("storage_lifecycle = 'deleteFailed'"), 5)},
            {"attachment_revision_owner_invalid",
             {},
             QStringLiteral(
                 "INSERT INTO attachment_revisions SELECT '%1', '%2', portfolio_id, 2, role, "
                 "detected_type, detected_mime_type, 'docs/other.pdf', NULL, source_hash, NULL, "
                 "source_byte_count, NULL, NULL, NULL, NULL, acquisition_kind, acquired_at_local, "
                 "input_policy_version, normalization_version, 0, metadata_removal_result_code, "
                 "'staged', 'second-revision', audit_correlation_id, created_at, updated_at FROM "
                 "attachment_revisions WHERE id = '%3'")
                 .arg(second, rid(0x999), revision)},
            {"attachment_revision_sequence_invalid",
             {},
             QStringLiteral(
                 "INSERT INTO attachment_revisions SELECT '%1', attachment_id, portfolio_id, 3, "
                 "role, detected_type, detected_mime_type, 'docs/other.pdf', NULL, source_hash, "
                 "NULL, source_byte_count, NULL, NULL, NULL, NULL, acquisition_kind, "
                 "acquired_at_local, "
                 "input_policy_version, normalization_version, 0, metadata_removal_result_code, "
                 "'staged', 'second-revision', audit_correlation_id, created_at, updated_at FROM "
                 "attachment_revisions WHERE id = '%2'")
                 .arg(second, revision)},
            {"attachment_revision_immutable",
             {},
             QStringLiteral("UPDATE attachment_revisions SET source_hash = '%1' WHERE id = '%2'")
                 .arg(hash('c'), revision)},
            {"attachment_revision_immutable",
             {},
             QStringLiteral("UPDATE attachment_revisions SET lifecycle = 'deleted' WHERE id = '%1'")
                 .arg(revision)},
            {"attachment_revision_history_immutable",
             {},
             QStringLiteral("DELETE FROM attachment_revisions WHERE id = '%1'").arg(revision)},
            {"attachment_link_owner_invalid",
             {storage(QStringLiteral("storage_lifecycle = 'pendingDelete'"))},
             link(rid(0x110), QStringLiteral("active"), 1)},
            {"attachment_link_transition_invalid",
             {link(rid(0x110), QStringLiteral("unlinked"), 1)},
             QStringLiteral("UPDATE attachment_owner_links SET version = 2, unlinked_at = '%1' "
                            "WHERE id = '%2'")
                 .arg(at, rid(0x110))},
            {"attachment_link_transition_invalid",
             {link(rid(0x110), QStringLiteral("active"), 1)},
             QStringLiteral("UPDATE attachment_owner_links SET state = 'unlinked', unlinked_at = "
                            "'%1' WHERE id = '%2'")
                 .arg(at, rid(0x110))},
            {"attachment_link_history_required",
             {link(rid(0x110), QStringLiteral("active"), 1)},
             QStringLiteral("DELETE FROM attachment_owner_links WHERE id = '%1'").arg(rid(0x110))},
            {"attachment_hold_owner_invalid", {}, hold(rid(0x120), rid(0x998))},
            {"attachment_hold_transition_invalid",
             {hold(rid(0x120), file)},
             QStringLiteral("UPDATE attachment_retention_holds SET holder_id = '%1', version = 2 "
                            "WHERE id = '%2'")
                 .arg(rid(0x121), rid(0x120))},
            {"attachment_hold_history_required",
             {hold(rid(0x120), file)},
             QStringLiteral("DELETE FROM attachment_retention_holds WHERE id = '%1'")
                 .arg(rid(0x120))},
        });
}

TEST_F(AttachmentTables, StorageLifecycleRunsThroughPendingDeleteToDeleted) {
    run(attachment(file, revision, 'a', true));
    run({storage(QStringLiteral("storage_lifecycle = 'pendingDelete'")),
         storage(QStringLiteral("storage_lifecycle = 'deleteFailed', safe_failure_code = "
                                "'DOC_IO'"),
                 5),
         storage(QStringLiteral("storage_lifecycle = 'pendingDelete', safe_failure_code = NULL"),
                 6),
         storage(QStringLiteral("storage_lifecycle = 'deleted', current_revision_id = NULL, "
                                "deleted_at = '%1'")
                     .arg(at),
                 7)});
    EXPECT_EQ(
        outcome(storage(QStringLiteral("storage_lifecycle = 'finalized', deleted_at = NULL"), 8)),
        "attachment_storage_transition_invalid");
    // A deleted attachment takes no new revision and no new link.
    EXPECT_EQ(
        outcome(QStringLiteral(
                    "INSERT INTO attachment_revisions SELECT '%1', attachment_id, portfolio_id, 2, "
                    "role, detected_type, detected_mime_type, 'docs/new.pdf', NULL, source_hash, "
                    "NULL, source_byte_count, NULL, NULL, NULL, NULL, acquisition_kind, "
                    "acquired_at_local, input_policy_version, normalization_version, 0, "
                    "metadata_removal_result_code, 'staged', 'new-revision', "
                    "audit_correlation_id, created_at, updated_at FROM attachment_revisions "
                    "WHERE id = '%2'")
                    .arg(rid(0x105), revision)),
        "attachment_revision_owner_invalid");
}

TEST_F(AttachmentTables, ANormalisedOnlyRevisionIsComparedByItsNormalisedBytes) {
    run(attachment(file, revision, 'a', true));
    const QString normalized = rid(0x106);
    run({QStringLiteral(
             "INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, "
             "revision_sequence, "
             "role, detected_type, detected_mime_type, source_token, normalized_token, "
             "source_hash, "
             "normalized_hash, source_byte_count, normalized_byte_count, acquisition_kind, "
             "acquired_at_local, input_policy_version, normalization_version, "
             "location_metadata_removed, metadata_removal_result_code, lifecycle, idempotency_key, "
             "audit_correlation_id, created_at, updated_at) VALUES ('%1', '%2', '%3', 2, "
             "'receipt', "
             "'IMAGE_JPEG', 'image/jpeg', NULL, 'docs/normalized.jpg', '%4', '%5', 9000, 700, "
             "'camera', '2024-01-01T09:00', 'policy/1', 'norm/1', 1, 'DOC_OK', 'finalized', "
             "'normalized-revision', '%6', '%7', '%7')")
             .arg(normalized, file, portfolio, hash('d'), hash('e'), rid(0xfff), at)});
    // The source hash and size do not describe the stored bytes of this revision.
    EXPECT_EQ(outcome(storage(QStringLiteral("current_revision_id = '%1', content_hash = '%2', "
                                             "byte_count = 9000, mime_type = 'image/jpeg', "
                                             "relative_token = 'docs/normalized.jpg'")
                                  .arg(normalized, hash('d')))),
              "attachment_current_revision_invalid");
    EXPECT_EQ(outcome(storage(QStringLiteral("current_revision_id = '%1', content_hash = '%2', "
                                             "byte_count = 700, mime_type = 'image/jpeg', "
                                             "relative_token = 'docs/normalized.jpg'")
                                  .arg(normalized, hash('e')))),
              "ok");
}

TEST_F(AttachmentTables, OnlyADocumentDraftMayBeDiscardedBeforeItIsFinalized) {
    const QString draft = rid(0x130);
    const QString draftRevision = rid(0x131);
    run(attachment(file, revision, 'a', false));
    run(attachment(draft, draftRevision, 'b', false, QStringLiteral("document-draft:") + draft));
    const auto discard = [this](const QString& id) {
        return QStringLiteral(
                   "UPDATE attachment_metadata SET storage_lifecycle = 'pendingDelete', version = "
                   "3, audit_correlation_id = '%1' WHERE id = '%2'")
            .arg(rid(0x1fe), id);
    };
    EXPECT_EQ(outcome(discard(file)), "attachment_storage_transition_invalid");
    EXPECT_EQ(outcome(discard(draft)), "ok");
    EXPECT_EQ(outcome(QStringLiteral("UPDATE attachment_revisions SET lifecycle = 'pendingDelete' "
                                     "WHERE id = '%1'")
                          .arg(revision)),
              "attachment_revision_immutable");
    EXPECT_EQ(outcome(QStringLiteral("UPDATE attachment_revisions SET lifecycle = 'pendingDelete' "
                                     "WHERE id = '%1'")
                          .arg(draftRevision)),
              "ok");
}

TEST_F(AttachmentTables, ChecksRefuseRowsThatBreakTheirRules) {
    int next = 0x140;
    const auto insert = [this, &next](const char* ownerKind, const char* ownerId,
                                      const char* token) {
        const QString id = rid(next++);
        return outcome(
            QStringLiteral("INSERT INTO attachment_metadata (id, portfolio_id, content_hash, "
                           "mime_type, document_type, byte_count, relative_token, lifecycle, "
                           "owner_kind, owner_id, idempotency_key, created_at, updated_at) VALUES "
                           "('%1', '%2', '%3', 'application/pdf', 'receipt', 10, '%4', 'pending', "
                           "'%5', %6, '%1', '%7', '%7')")
                .arg(id, portfolio, hash('a'), QLatin1String(token), QLatin1String(ownerKind),
                     QLatin1String(ownerId), at));
    };
    EXPECT_EQ(insert("unlinked", "NULL", "docs/a.pdf"), "ok");
    // A linked owner kind needs its owner.
    EXPECT_TRUE(insert("expense", "NULL", "docs/b.pdf").rfind("CHECK constraint failed", 0) == 0);
    for (const char* token : {"../a.pdf", "/docs/a.pdf", "c:docs", "docs\\a.pdf", "ab"}) {
        EXPECT_TRUE(insert("unlinked", "NULL", token).rfind("CHECK constraint failed", 0) == 0)
            << token;
    }
    // One pixel size without the other.
    EXPECT_TRUE(
        outcome(QStringLiteral(
                    "INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, "
                    "revision_sequence, role, detected_type, detected_mime_type, source_token, "
                    "source_hash, source_byte_count, pixel_width, pixel_height, "
                    "acquisition_kind, acquired_at_local, input_policy_version, "
                    "normalization_version, location_metadata_removed, "
                    "metadata_removal_result_code, lifecycle, idempotency_key, "
                    "audit_correlation_id, created_at, updated_at) VALUES ('%1', '%2', '%3', 1, "
                    "'receipt', 'IMAGE_PNG', 'image/png', 'docs/p.png', '%4', 10, 640, NULL, "
                    "'camera', '2024-01-01T09:00', 'p', 'n', 0, 'DOC_OK', 'staged', 'px', '%5', "
                    "'%6', '%6')")
                    .arg(rid(0x150), rid(0x140), portfolio, hash('a'), rid(0xfff), at))
            .rfind("CHECK constraint failed", 0) == 0);
}

// A file made by an older build: attachment_metadata without the storage columns and checks,
// and record links of the document area.
class AttachmentUpgrade : public CoreSchemaTest {
protected:
    const QString portfolio = QString::fromLatin1(portfolioId);

    void SetUp() override {
        CoreSchemaTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(db.exec(
            "CREATE TABLE \"attachment_metadata\" (\"id\" TEXT NOT NULL, \"portfolio_id\" TEXT NOT "
            "NULL REFERENCES portfolios (id) ON DELETE RESTRICT, \"content_hash\" TEXT NOT NULL, "
            "\"mime_type\" TEXT NOT NULL, \"document_type\" TEXT NOT NULL, \"byte_count\" INTEGER "
            "NOT NULL, \"relative_token\" TEXT NOT NULL, \"lifecycle\" TEXT NOT NULL, "
            "\"owner_kind\" TEXT NOT NULL, \"owner_id\" TEXT NULL, \"document_fingerprint\" TEXT "
            "NULL, \"statement_fingerprint\" TEXT NULL, \"idempotency_key\" TEXT NOT NULL, "
            "\"created_at\" TEXT NOT NULL, \"updated_at\" TEXT NOT NULL, \"finalized_at\" TEXT "
            "NULL, \"archived_at\" TEXT NULL, PRIMARY KEY (\"id\"), CHECK (byte_count > 0))"));
        ok(
            db.exec("CREATE INDEX attachments_content_hash ON attachment_metadata (portfolio_id, "
                    "content_hash)"));
        ok(
            db.exec("CREATE TABLE document_record_links (id TEXT NOT NULL PRIMARY KEY, "
                    "portfolio_id TEXT NOT NULL, attachment_id TEXT NOT NULL, confirmation_id "
                    "TEXT NOT NULL, record_kind TEXT NOT NULL, record_id TEXT NOT NULL, "
                    "idempotency_key TEXT NOT NULL, created_at TEXT NOT NULL)"));
        const QString a(64, u'a');
        const QString b(64, u'b');
        const QStringList rowsSql{
            QStringLiteral(
                "INSERT INTO attachment_metadata VALUES ('01900000-0000-7000-8000-000000000201', "
                "'%1', '%2', 'image/heif', 'receipt', 10, 'docs/a.heif', 'finalized', 'expense', "
                "'01900000-0000-7000-8000-0000000002e1', NULL, NULL, 'key-1', "
                "'2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z', "
                "'2024-01-01T00:00:00.000Z', NULL)")
                .arg(portfolio, a),
            QStringLiteral(
                "INSERT INTO attachment_metadata VALUES ('01900000-0000-7000-8000-000000000202', "
                "'%1', '%2', 'application/pdf', 'statement', 20, 'docs/b.pdf', 'pending', "
                "'unlinked', NULL, NULL, NULL, 'key-2', '2024-01-03T00:00:00.000Z', "
                "'2024-01-03T00:00:00.000Z', NULL, NULL)")
                .arg(portfolio, b),
            QStringLiteral(
                "INSERT INTO document_record_links VALUES ('01900000-0000-7000-8000-000000000211', "
                "'%1', '01900000-0000-7000-8000-000000000202', "
                "'01900000-0000-7000-8000-000000000221', 'statement', "
                "'01900000-0000-7000-8000-0000000002f1', 'link-late', '2024-02-02T00:00:00.000Z')")
                .arg(portfolio),
            QStringLiteral(
                "INSERT INTO document_record_links VALUES ('01900000-0000-7000-8000-000000000212', "
                "'%1', '01900000-0000-7000-8000-000000000202', "
                "'01900000-0000-7000-8000-000000000222', 'statement', "
                "'01900000-0000-7000-8000-0000000002f1', 'link-early', '2024-02-01T00:00:00.000Z')")
                .arg(portfolio),
        };
        for (const QString& sql : rowsSql) {
            ok(db.exec(sql.toUtf8()));
        }
    }
};

TEST_F(AttachmentUpgrade, LifecycleStepBackfillsRevisionsAndLinksThenConstraintsStepAddsChecks) {
    auto upgraded = attachments::applyAttachmentLifecyclePersistenceMigration(db);
    ASSERT_TRUE(upgraded.has_value()) << describe(upgraded.error());
    EXPECT_EQ(rows(db,
                   "SELECT id, attachment_id, revision_sequence, detected_type, "
                   "source_token, lifecycle FROM attachment_revisions ORDER BY id"),
              (QStringList{"01900000-0000-7000-8000-000000000201|01900000-0000-7000-8000-"
                           "000000000201|1|IMAGE_HEIC|docs/a.heif|finalized",
                           "01900000-0000-7000-8000-000000000202|01900000-0000-7000-8000-"
                           "000000000202|1|PDF|docs/b.pdf|staged"}));
    EXPECT_EQ(rows(db,
                   "SELECT id, current_revision_id = id, storage_lifecycle, version, "
                   "audit_correlation_id = portfolio_id FROM attachment_metadata ORDER BY id"),
              (QStringList{"01900000-0000-7000-8000-000000000201|1|finalized|1|1",
                           "01900000-0000-7000-8000-000000000202|1|pending|1|1"}));
    // The earliest record link of an owner becomes its link; the legacy owner columns give the
    // other one.
    EXPECT_EQ(rows(db,
                   "SELECT id, attachment_id, owner_kind, idempotency_key, state FROM "
                   "attachment_owner_links ORDER BY id"),
              (QStringList{"01900000-0000-7000-8000-000000000201|01900000-0000-7000-8000-"
                           "000000000201|expense|legacy-owner-01900000-0000-7000-8000-"
                           "000000000201|active",
                           "01900000-0000-7000-8000-000000000212|01900000-0000-7000-8000-"
                           "000000000202|statement|link-early|active"}));

    const QString before = storedObjectSql(db, "table", "attachment_metadata");
    EXPECT_FALSE(before.contains("CHECK (version >= 1)"));
    // The ladder runs this step with foreign-key enforcement off.
    ok(db.setForeignKeys(false));
    auto constrained = attachments::applyAttachmentMetadataConstraintsMigration(db);
    ok(db.setForeignKeys(true));
    ASSERT_TRUE(constrained.has_value()) << describe(constrained.error());
    const QString after = storedObjectSql(db, "table", "attachment_metadata");
    EXPECT_TRUE(after.endsWith(
        "CHECK (byte_count > 0), CHECK (current_revision_id IS NULL OR "
        "length(current_revision_id) = 36), CHECK (storage_lifecycle IN ('pending', 'finalized', "
        "'archived', 'pendingDelete', 'deleteFailed', 'deleted')), CHECK (version >= 1), CHECK "
        "(safe_failure_code IS NULL OR length(safe_failure_code) BETWEEN 1 AND 80), CHECK "
        "(audit_correlation_id IS NULL OR length(audit_correlation_id) = 36), " +
        deletedAt + u')'))
        << after.toStdString();
    EXPECT_EQ(rows(db, "SELECT count(*) FROM attachment_metadata"), QStringList{"2"});
    EXPECT_EQ(storedObjectSql(db, "index", "attachments_content_hash"),
              "CREATE INDEX attachments_content_hash ON attachment_metadata (portfolio_id, "
              "content_hash)");
    EXPECT_FALSE(storedObjectSql(db, "trigger", "attachments_validate_storage_update").isEmpty());
    EXPECT_FALSE(storedObjectSql(db, "trigger", "attachments_validate_update").isEmpty());
    // The storage trigger still guards the rebuilt table.
    EXPECT_EQ(outcomeOf(db, "UPDATE attachment_metadata SET storage_lifecycle = 'archived'"),
              "attachment_storage_version_invalid");
    // A second run finds all six checks and leaves the table as it is.
    ASSERT_TRUE(attachments::applyAttachmentMetadataConstraintsMigration(db).has_value());
    EXPECT_EQ(storedObjectSql(db, "table", "attachment_metadata"), after);
}

TEST_F(AttachmentUpgrade, ConstraintsStepRefusesATableWithSomeOfTheChecks) {
    ok(db.exec("DROP TABLE attachment_metadata"));
    ok(
        db.exec("CREATE TABLE attachment_metadata (id TEXT NOT NULL PRIMARY KEY, version INTEGER "
                "NOT NULL, current_revision_id TEXT NULL, deleted_at TEXT NULL, CHECK "
                "(current_revision_id IS NULL OR length(current_revision_id) = 36), CHECK (version "
                ">= 1), CHECK (deleted_at IS NULL OR substr(deleted_at, -1, 1) = 'Z'))"));
    const QString before = storedObjectSql(db, "table", "attachment_metadata");
    auto result = attachments::applyAttachmentMetadataConstraintsMigration(db);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(corruptCode(result.error()), "attachment_constraints_predecessor");
    EXPECT_EQ(storedObjectSql(db, "table", "attachment_metadata"), before);
}

}  // namespace
}  // namespace corvel::data::testing
