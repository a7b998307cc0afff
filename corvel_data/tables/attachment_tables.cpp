#include "corvel_data/tables/attachment_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

#include <QRegularExpression>

namespace corvel::data::attachment_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

QString tokenRule(const QString& column) {
    return QStringLiteral(
               "length(%1) BETWEEN 3 AND 240 AND substr(%1, 1, 1) <> '/' AND instr(%1, '\\') = 0 "
               "AND instr(%1, '..') = 0 AND instr(%1, ':') = 0")
        .arg(column);
}

// Keys count UTF-16 code units, as the records do.
const QString keyRule = utf16LengthRule(QStringLiteral("idempotency_key"), 1, 120);

const QString createdUpdated =
    instantCheck({QStringLiteral("created_at"), QStringLiteral("updated_at")});

// The lifecycle checks that the constraints step also appends to legacy tables, in order.
const QStringList lifecycleChecks{
    nullableLengthCheck("current_revision_id", 36),
    QStringLiteral("CHECK (storage_lifecycle IN ('pending', 'finalized', 'archived', "
                   "'pendingDelete', 'deleteFailed', 'deleted'))"),
    QStringLiteral("CHECK (version >= 1)"),
    nullableLengthCheck("safe_failure_code", 1, 80),
    nullableLengthCheck("audit_correlation_id", 36),
    nullableInstantCheck(QStringLiteral("deleted_at")),
};

const IndexShape metadataIndexes[] = {
    {"attachments_idempotency", "attachment_metadata", "portfolio_id, idempotency_key", true,
     nullptr},
    {"attachments_content_hash", "attachment_metadata", "portfolio_id, content_hash", false,
     nullptr},
    {"attachments_lifecycle", "attachment_metadata", "portfolio_id, lifecycle, archived_at", false,
     nullptr},
    {"attachments_document_fingerprint", "attachment_metadata",
     "portfolio_id, document_fingerprint", false, "document_fingerprint IS NOT NULL"},
    {"attachments_statement_fingerprint", "attachment_metadata",
     "portfolio_id, statement_fingerprint", false, "statement_fingerprint IS NOT NULL"},
};

const IndexShape lifecycleIndexes[] = {
    {"attachment_revisions_sequence", "attachment_revisions", "attachment_id, revision_sequence",
     true, nullptr},
    {"attachment_revisions_idempotency", "attachment_revisions", "portfolio_id, idempotency_key",
     true, nullptr},
    {"attachment_revisions_source_token", "attachment_revisions", "source_token", true,
     "source_token IS NOT NULL"},
    {"attachment_revisions_normalized_token", "attachment_revisions", "normalized_token", true,
     "normalized_token IS NOT NULL"},
    {"attachment_owner_links_identity", "attachment_owner_links",
     "attachment_id, owner_kind, owner_id", true, nullptr},
    {"attachment_owner_links_idempotency", "attachment_owner_links",
     "portfolio_id, idempotency_key", true, nullptr},
    {"attachment_owner_links_owner", "attachment_owner_links",
     "portfolio_id, owner_kind, owner_id, state", false, nullptr},
    {"attachment_holds_identity", "attachment_retention_holds", "attachment_id, kind, holder_id",
     true, nullptr},
    {"attachment_holds_idempotency", "attachment_retention_holds", "portfolio_id, idempotency_key",
     true, nullptr},
    {"attachment_holds_state", "attachment_retention_holds", "portfolio_id, attachment_id, state",
     false, nullptr},
};

const char metadataUpdateTrigger[] = R"sql(CREATE TRIGGER IF NOT EXISTS attachments_validate_update
BEFORE UPDATE ON attachment_metadata
WHEN NEW.id IS NOT OLD.id OR NEW.portfolio_id IS NOT OLD.portfolio_id OR NEW.owner_kind IS NOT OLD.owner_kind OR NEW.owner_id IS NOT OLD.owner_id OR NEW.idempotency_key IS NOT OLD.idempotency_key OR NEW.created_at IS NOT OLD.created_at
  OR (OLD.lifecycle = 'pending' AND NEW.lifecycle NOT IN ('pending', 'finalized', 'archived'))
  OR (OLD.lifecycle = 'finalized' AND NEW.lifecycle NOT IN ('finalized', 'archived'))
  OR (OLD.lifecycle = 'archived' AND NEW.lifecycle NOT IN ('archived', 'finalized'))
BEGIN
  SELECT RAISE(ABORT, 'attachment_metadata_immutable');
END)sql";

const char rejectDeleteTrigger[] = R"sql(CREATE TRIGGER IF NOT EXISTS attachments_reject_delete
BEFORE DELETE ON attachment_metadata
BEGIN
  SELECT RAISE(ABORT, 'attachment_archive_required');
END)sql";

// The pending rows of both lifecycles; the draft step widens each to let a document draft go
// straight to pendingDelete.
const QString pendingRevisionFragment = QStringLiteral(
    "(OLD.lifecycle = 'staged' AND NEW.lifecycle NOT IN ('staged', 'finalized', 'archived'))");
const QString pendingRevisionDraft = QStringLiteral(
    "(OLD.lifecycle = 'staged' AND NEW.lifecycle NOT IN ('staged', 'finalized', 'archived') AND "
    "NOT (NEW.lifecycle = 'pendingDelete' AND OLD.idempotency_key LIKE 'document-draft:%'))");
const QString pendingStorageFragment = QStringLiteral(
    "(OLD.storage_lifecycle = 'pending' AND NEW.storage_lifecycle NOT IN ('pending', "
    "'finalized', 'archived'))");
const QString pendingStorageDraft = QStringLiteral(
    "(OLD.storage_lifecycle = 'pending' AND NEW.storage_lifecycle NOT IN ('pending', "
    "'finalized', 'archived') AND NOT (NEW.storage_lifecycle = 'pendingDelete' AND "
    "OLD.idempotency_key LIKE 'document-draft:%' AND OLD.finalized_at IS NULL))");

const QStringList revisionColumns{
    "id",
    "attachment_id",
    "portfolio_id",
    "revision_sequence",
    "role",
    "detected_type",
    "detected_mime_type",
    "source_token",
    "normalized_token",
    "source_hash",
    "normalized_hash",
    "source_byte_count",
    "normalized_byte_count",
    "pixel_width",
    "pixel_height",
    "page_count",
    "acquisition_kind",
    "acquired_at_local",
    "input_policy_version",
    "normalization_version",
    "location_metadata_removed",
    "metadata_removal_result_code",
    "lifecycle",
    "idempotency_key",
    "audit_correlation_id",
    "created_at",
    "updated_at",
};

QString changed(const QStringList& columns) {
    QStringList terms;
    for (const QString& column : columns) {
        terms << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(column);
    }
    return terms.join(QStringLiteral(" OR "));
}

QString revisionImmutableTrigger() {
    QStringList content = revisionColumns;
    content.removeAll(QStringLiteral("lifecycle"));
    content.removeAll(QStringLiteral("updated_at"));
    return QStringLiteral(
               "CREATE TRIGGER attachment_revisions_immutable_content\n"
               "BEFORE UPDATE ON attachment_revisions\n"
               "WHEN ") +
           changed(content) + QStringLiteral("\n  OR ") + pendingRevisionFragment +
           QStringLiteral(
               "\n  OR (OLD.lifecycle = 'finalized' AND NEW.lifecycle NOT IN ('finalized', "
               "'archived', 'pendingDelete'))\n"
               "  OR (OLD.lifecycle = 'archived' AND NEW.lifecycle NOT IN ('archived', "
               "'finalized', 'pendingDelete'))\n"
               "  OR (OLD.lifecycle = 'pendingDelete' AND NEW.lifecycle NOT IN ('pendingDelete', "
               "'deleteFailed', 'deleted'))\n"
               "  OR (OLD.lifecycle = 'deleteFailed' AND NEW.lifecycle NOT IN ('deleteFailed', "
               "'pendingDelete', 'deleted'))\n"
               "  OR (OLD.lifecycle = 'deleted' AND NEW.lifecycle <> 'deleted')\n"
               "BEGIN\n  SELECT RAISE(ABORT, 'attachment_revision_immutable');\nEND");
}

QString storageUpdateTrigger() {
    return QStringLiteral(
               "CREATE TRIGGER attachments_validate_storage_update\n"
               "BEFORE UPDATE ON attachment_metadata\n"
               "WHEN ") +
           changed({"current_revision_id", "content_hash", "mime_type", "document_type",
                    "byte_count", "relative_token", "document_fingerprint", "statement_fingerprint",
                    "storage_lifecycle", "version", "safe_failure_code", "audit_correlation_id",
                    "deleted_at"}) +
           QStringLiteral(
               "\nBEGIN\n"
               "  SELECT RAISE(ABORT, 'attachment_storage_version_invalid')\n"
               "  WHERE NEW.version IS NOT OLD.version + 1 OR NEW.audit_correlation_id IS NULL;\n"
               "  SELECT RAISE(ABORT, 'attachment_current_revision_invalid')\n"
               "  WHERE NEW.current_revision_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
               "attachment_revisions r WHERE r.id = NEW.current_revision_id AND r.attachment_id = "
               "NEW.id AND r.portfolio_id = NEW.portfolio_id AND NEW.content_hash = CASE WHEN "
               "r.source_token IS NOT NULL THEN r.source_hash ELSE r.normalized_hash END AND "
               "NEW.byte_count = CASE WHEN r.source_token IS NOT NULL THEN r.source_byte_count "
               "ELSE r.normalized_byte_count END AND NEW.mime_type = r.detected_mime_type AND "
               "NEW.document_type = r.role AND NEW.relative_token = CASE WHEN r.source_token IS "
               "NOT NULL THEN r.source_token ELSE r.normalized_token END);\n"
               "  SELECT RAISE(ABORT, 'attachment_storage_transition_invalid')\n"
               "  WHERE ") +
           pendingStorageFragment +
           QStringLiteral(
               "\n    OR (OLD.storage_lifecycle = 'finalized' AND NEW.storage_lifecycle NOT IN "
               "('finalized', 'archived', 'pendingDelete'))\n"
               "    OR (OLD.storage_lifecycle = 'archived' AND NEW.storage_lifecycle NOT IN "
               "('archived', 'finalized', 'pendingDelete'))\n"
               "    OR (OLD.storage_lifecycle = 'pendingDelete' AND NEW.storage_lifecycle NOT IN "
               "('deleteFailed', 'deleted'))\n"
               "    OR (OLD.storage_lifecycle = 'deleteFailed' AND NEW.storage_lifecycle NOT IN "
               "('pendingDelete', 'deleted'))\n"
               "    OR (OLD.storage_lifecycle = 'deleted' AND NEW.storage_lifecycle <> "
               "'deleted');\n"
               "  SELECT RAISE(ABORT, 'attachment_storage_state_invalid')\n"
               "  WHERE (NEW.safe_failure_code IS NOT NULL) <> (NEW.storage_lifecycle = "
               "'deleteFailed')\n"
               "    OR (NEW.storage_lifecycle = 'deleted' AND (NEW.deleted_at IS NULL OR "
               "NEW.current_revision_id IS NOT NULL))\n"
               "    OR (NEW.storage_lifecycle <> 'deleted' AND NEW.deleted_at IS NOT NULL);\n"
               "END");
}

// The link and hold triggers share one shape.
struct ToggleTable {
    const char* table;
    const char* prefix;
    const char* kindColumn;
    const char* holderColumn;
    const char* offState;
    const char* offAt;
    const char* ownerCode;
    const char* ownerCondition;
    const char* transitionCode;
    const char* deleteCode;
};

const ToggleTable toggleTables[] = {
    {"attachment_owner_links", "attachment_owner_links", "owner_kind", "owner_id", "unlinked",
     "unlinked_at", "attachment_link_owner_invalid",
     "m.storage_lifecycle NOT IN ('pendingDelete', 'deleted')",
     "attachment_link_transition_invalid", "attachment_link_history_required"},
    {"attachment_retention_holds", "attachment_holds", "kind", "holder_id", "released",
     "released_at", "attachment_hold_owner_invalid", "m.storage_lifecycle <> 'deleted'",
     "attachment_hold_transition_invalid", "attachment_hold_history_required"},
};

QStringList toggleTriggers(const ToggleTable& t) {
    const QString table = QLatin1String(t.table);
    const QString prefix = QLatin1String(t.prefix);
    return {
        QStringLiteral("CREATE TRIGGER %1_validate_insert\nBEFORE INSERT ON %2\nBEGIN\n  SELECT "
                       "RAISE(ABORT, '%3')\n  WHERE NOT EXISTS (SELECT 1 FROM attachment_metadata "
                       "m WHERE m.id = NEW.attachment_id AND m.portfolio_id = NEW.portfolio_id AND "
                       "%4);\nEND")
            .arg(prefix, table, QLatin1String(t.ownerCode), QLatin1String(t.ownerCondition)),
        QStringLiteral(
            "CREATE TRIGGER %1_validate_update\nBEFORE UPDATE ON %2\nWHEN NEW.id IS NOT OLD.id OR "
            "NEW.portfolio_id IS NOT OLD.portfolio_id OR NEW.attachment_id IS NOT "
            "OLD.attachment_id OR NEW.%3 IS NOT OLD.%3 OR NEW.%4 IS NOT OLD.%4 OR "
            "NEW.idempotency_key IS NOT OLD.idempotency_key OR NEW.created_at IS NOT "
            "OLD.created_at OR NEW.version IS NOT OLD.version + 1\n  OR NOT ((OLD.state = "
            "'active' AND NEW.state = '%5' AND NEW.%6 IS NOT NULL) OR (OLD.state = '%5' AND "
            "NEW.state = 'active' AND NEW.%6 IS NULL))\nBEGIN\n  SELECT RAISE(ABORT, '%7');\nEND")
            .arg(prefix, table, QLatin1String(t.kindColumn), QLatin1String(t.holderColumn),
                 QLatin1String(t.offState), QLatin1String(t.offAt),
                 QLatin1String(t.transitionCode)),
        QStringLiteral("CREATE TRIGGER %1_reject_delete\nBEFORE DELETE ON %2\nBEGIN\n  SELECT "
                       "RAISE(ABORT, '%3');\nEND")
            .arg(prefix, table, QLatin1String(t.deleteCode)),
    };
}

const QStringList lifecycleTriggerNames{
    QStringLiteral("attachment_revisions_validate_insert"),
    QStringLiteral("attachment_revisions_immutable_content"),
    QStringLiteral("attachment_revisions_reject_delete"),
    QStringLiteral("attachment_owner_links_validate_insert"),
    QStringLiteral("attachment_owner_links_validate_update"),
    QStringLiteral("attachment_owner_links_reject_delete"),
    QStringLiteral("attachment_holds_validate_insert"),
    QStringLiteral("attachment_holds_validate_update"),
    QStringLiteral("attachment_holds_reject_delete"),
    QStringLiteral("attachments_validate_storage_update"),
};

// Columns that step 27 adds to an older attachment_metadata, rendered as for the table.
const char* const storageColumns[] = {
    "current_revision_id TEXT NULL REFERENCES attachment_revisions (id) ON DELETE RESTRICT",
    "storage_lifecycle TEXT NOT NULL DEFAULT 'pending'",
    "version INTEGER NOT NULL DEFAULT 1",
    "safe_failure_code TEXT NULL",
    "audit_correlation_id TEXT NULL",
    "deleted_at TEXT NULL",
};

QString normalizedForComparison(QString text) {
    static const QRegularExpression ignored(QStringLiteral("[\"`\\s]"));
    return text.remove(ignored).toLower();
}

}  // namespace

const TableDescriptor& attachmentMetadataRows() {
    static const TableDescriptor table(
        QStringLiteral("attachment_metadata"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("content_hash", "TEXT"),
            notNull("mime_type", "TEXT"),
            notNull("document_type", "TEXT"),
            notNull("byte_count", "INTEGER"),
            notNull("relative_token", "TEXT"),
            notNull("lifecycle", "TEXT"),
            notNull("owner_kind", "TEXT"),
            nullable("owner_id", "TEXT"),
            nullable("document_fingerprint", "TEXT"),
            nullable("statement_fingerprint", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("finalized_at", "TEXT"),
            nullable("archived_at", "TEXT"),
            nullable("current_revision_id", "TEXT", references("attachment_revisions")),
            notNull("storage_lifecycle", "TEXT", QStringLiteral("DEFAULT 'pending'")),
            notNull("version", "INTEGER", QStringLiteral("DEFAULT 1")),
            nullable("safe_failure_code", "TEXT"),
            nullable("audit_correlation_id", "TEXT"),
            nullable("deleted_at", "TEXT"),
        },
        {QStringLiteral("id")},
        QStringList{
            shortIdCheck("id"),
            lengthCheck("portfolio_id", 36),
            QStringLiteral(
                "CHECK (length(content_hash) = 64 AND content_hash = lower(content_hash))"),
            QStringLiteral(
                "CHECK (length(mime_type) BETWEEN 3 AND 120 AND instr(mime_type, '/') > 1)"),
            lengthCheck("document_type", 1, 40),
            QStringLiteral("CHECK (byte_count > 0)"),
            check(tokenRule(QStringLiteral("relative_token"))),
            QStringLiteral("CHECK (lifecycle IN ('pending', 'finalized', 'archived'))"),
            QStringLiteral("CHECK (owner_kind IN ('unlinked', 'expense', 'income', 'statement'))"),
            // owner_id IS NOT NULL: a linked owner kind without an owner would otherwise pass,
            // the length test being NULL.
            QStringLiteral("CHECK ((owner_kind = 'unlinked' AND owner_id IS NULL) OR (owner_kind "
                           "<> 'unlinked' AND owner_id IS NOT NULL AND length(owner_id) = 36))"),
            nullableFingerprintCheck("document_fingerprint"),
            nullableFingerprintCheck("statement_fingerprint"),
            check(keyRule),
            createdUpdated,
            nullableInstantCheck(QStringLiteral("finalized_at")),
            nullableInstantCheck(QStringLiteral("archived_at")),
        } + lifecycleChecks);
    return table;
}

const TableDescriptor& attachmentRevisionRows() {
    static const TableDescriptor table(
        QStringLiteral("attachment_revisions"),
        {
            notNull("id", "TEXT"),
            notNull("attachment_id", "TEXT", references("attachment_metadata")),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("revision_sequence", "INTEGER"),
            notNull("role", "TEXT"),
            notNull("detected_type", "TEXT"),
            notNull("detected_mime_type", "TEXT"),
            nullable("source_token", "TEXT"),
            nullable("normalized_token", "TEXT"),
            notNull("source_hash", "TEXT"),
            nullable("normalized_hash", "TEXT"),
            notNull("source_byte_count", "INTEGER"),
            nullable("normalized_byte_count", "INTEGER"),
            nullable("pixel_width", "INTEGER"),
            nullable("pixel_height", "INTEGER"),
            nullable("page_count", "INTEGER"),
            notNull("acquisition_kind", "TEXT"),
            notNull("acquired_at_local", "TEXT"),
            notNull("input_policy_version", "TEXT"),
            notNull("normalization_version", "TEXT"),
            boolean("location_metadata_removed"),
            notNull("metadata_removal_result_code", "TEXT"),
            notNull("lifecycle", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("audit_correlation_id", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(attachment_id) = 36 AND length(portfolio_id) = 36)"),
            QStringLiteral("CHECK (revision_sequence >= 1)"),
            QStringLiteral("CHECK (length(role) BETWEEN 1 AND 80 AND length(detected_type) "
                           "BETWEEN 1 AND 80)"),
            QStringLiteral("CHECK (length(detected_mime_type) BETWEEN 3 AND 120 AND "
                           "instr(detected_mime_type, '/') > 1)"),
            QStringLiteral("CHECK (source_token IS NULL OR (") +
                tokenRule(QStringLiteral("source_token")) + QStringLiteral("))"),
            QStringLiteral("CHECK (normalized_token IS NULL OR (") +
                tokenRule(QStringLiteral("normalized_token")) + QStringLiteral("))"),
            QStringLiteral("CHECK (source_token IS NOT NULL OR normalized_token IS NOT NULL)"),
            QStringLiteral("CHECK (length(source_hash) = 64 AND source_hash = lower(source_hash) "
                           "AND (normalized_hash IS NULL OR (length(normalized_hash) = 64 AND "
                           "normalized_hash = lower(normalized_hash))))"),
            QStringLiteral("CHECK (source_byte_count > 0 AND (normalized_byte_count IS NULL OR "
                           "normalized_byte_count > 0))"),
            // IS NOT NULL: one size without the other would otherwise pass, the comparison
            // being NULL.
            QStringLiteral("CHECK ((pixel_width IS NULL AND pixel_height IS NULL) OR "
                           "(pixel_width IS NOT NULL AND pixel_height IS NOT NULL AND "
                           "pixel_width > 0 AND pixel_height > 0))"),
            QStringLiteral(
                "CHECK (page_count IS NULL OR (page_count >= 1 AND page_count <= 1000))"),
            QStringLiteral("CHECK (length(acquisition_kind) BETWEEN 1 AND 40 AND "
                           "length(acquired_at_local) BETWEEN 10 AND 64)"),
            QStringLiteral("CHECK (length(input_policy_version) BETWEEN 1 AND 80 AND "
                           "length(normalization_version) BETWEEN 1 AND 80)"),
            lengthCheck("metadata_removal_result_code", 1, 80),
            QStringLiteral("CHECK (lifecycle IN ('staged', 'finalized', 'archived', "
                           "'pendingDelete', 'deleteFailed', 'deleted'))"),
            check(keyRule + QStringLiteral(" AND length(audit_correlation_id) = 36")),
            createdUpdated,
        });
    return table;
}

const TableDescriptor& attachmentOwnerLinkRows() {
    static const TableDescriptor table(
        QStringLiteral("attachment_owner_links"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("attachment_id", "TEXT", references("attachment_metadata")),
            notNull("owner_kind", "TEXT"),
            notNull("owner_id", "TEXT"),
            notNull("state", "TEXT"),
            notNull("version", "INTEGER"),
            notNull("idempotency_key", "TEXT"),
            notNull("audit_correlation_id", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("unlinked_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
                           "length(owner_id) = 36)"),
            QStringLiteral("CHECK (owner_kind IN ('expense', 'income', 'statement'))"),
            QStringLiteral("CHECK (state IN ('active', 'unlinked'))"),
            check(QStringLiteral("version >= 1 AND ") + keyRule +
                  QStringLiteral(" AND length(audit_correlation_id) = 36")),
            QStringLiteral("CHECK ((state = 'active' AND unlinked_at IS NULL) OR (state = "
                           "'unlinked' AND unlinked_at IS NOT NULL))"),
            createdUpdated,
        });
    return table;
}

const TableDescriptor& attachmentRetentionHoldRows() {
    static const TableDescriptor table(
        QStringLiteral("attachment_retention_holds"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("attachment_id", "TEXT", references("attachment_metadata")),
            notNull("kind", "TEXT"),
            notNull("holder_id", "TEXT"),
            notNull("state", "TEXT"),
            notNull("version", "INTEGER"),
            notNull("idempotency_key", "TEXT"),
            notNull("audit_correlation_id", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("released_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (length(portfolio_id) = 36 AND length(attachment_id) = 36 AND "
                           "length(holder_id) = 36)"),
            QStringLiteral("CHECK (kind IN ('backup', 'export', 'review'))"),
            QStringLiteral("CHECK (state IN ('active', 'released'))"),
            check(QStringLiteral("version >= 1 AND ") + keyRule +
                  QStringLiteral(" AND length(audit_correlation_id) = 36")),
            QStringLiteral("CHECK ((state = 'active' AND released_at IS NULL) OR (state = "
                           "'released' AND released_at IS NOT NULL))"),
            createdUpdated,
        });
    return table;
}

QStringList declaredIndexStatements() {
    return indexStatements(metadataIndexes, true) + indexStatements(lifecycleIndexes, true);
}

QStringList metadataIndexStatements() {
    return indexStatements(metadataIndexes, false);
}

QString repositoryIntegrityIndexStatement() {
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS attachment_repository_integrity ON attachment_metadata "
        "(portfolio_id, updated_at DESC, id DESC)");
}

StepResult createAttachmentMetadataUpdateTrigger(sqlite::Connection& connection) {
    return exec(connection, QString::fromLatin1(metadataUpdateTrigger));
}

QString rejectDeleteTriggerStatement() {
    return QString::fromLatin1(rejectDeleteTrigger);
}

StepResult createAttachmentLifecyclePersistenceIndexes(sqlite::Connection& connection) {
    return execAll(connection, indexStatements(lifecycleIndexes, false));
}

StepResult createAttachmentLifecyclePersistenceTriggers(sqlite::Connection& connection) {
    QStringList statements = dropTriggerStatements(lifecycleTriggerNames);
    statements << QStringLiteral(R"sql(CREATE TRIGGER attachment_revisions_validate_insert
BEFORE INSERT ON attachment_revisions
BEGIN
  SELECT RAISE(ABORT, 'attachment_revision_owner_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM attachment_metadata m WHERE m.id = NEW.attachment_id AND m.portfolio_id = NEW.portfolio_id AND m.storage_lifecycle <> 'deleted');
  SELECT RAISE(ABORT, 'attachment_revision_sequence_invalid')
  WHERE NEW.revision_sequence IS NOT 1 + ifnull((SELECT max(r.revision_sequence) FROM attachment_revisions r WHERE r.attachment_id = NEW.attachment_id), 0);
END)sql") << revisionImmutableTrigger()
               << QStringLiteral(R"sql(CREATE TRIGGER attachment_revisions_reject_delete
BEFORE DELETE ON attachment_revisions
BEGIN
  SELECT RAISE(ABORT, 'attachment_revision_history_immutable');
END)sql");
    for (const ToggleTable& table : toggleTables) {
        statements << toggleTriggers(table);
    }
    statements << storageUpdateTrigger();
    return execAll(connection, statements);
}

StepResult applyAttachmentLifecyclePersistenceMigration(sqlite::Connection& connection,
                                                        bool addColumns) {
    if (addColumns) {
        QStringList statements{attachmentRevisionRows().createStatement(),
                               attachmentOwnerLinkRows().createStatement(),
                               attachmentRetentionHoldRows().createStatement()};
        auto present = columnNames(connection, QStringLiteral("attachment_metadata"));
        if (!present) {
            return std::unexpected(present.error());
        }
        for (const char* column : storageColumns) {
            const QString definition = QString::fromLatin1(column);
            if (!present->contains(definition.section(u' ', 0, 0))) {
                statements << QStringLiteral("ALTER TABLE attachment_metadata ADD COLUMN ") +
                                  definition;
            }
        }
        if (auto done = execAll(connection, statements); !done) {
            return done;
        }
    }
    QStringList backfill{
        QStringLiteral(
            "INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, revision_sequence, "
            "role, detected_type, detected_mime_type, source_token, normalized_token, "
            "source_hash, normalized_hash, source_byte_count, normalized_byte_count, pixel_width, "
            "pixel_height, page_count, acquisition_kind, acquired_at_local, "
            "input_policy_version, normalization_version, location_metadata_removed, "
            "metadata_removal_result_code, lifecycle, idempotency_key, audit_correlation_id, "
            "created_at, updated_at) SELECT m.id, m.id, m.portfolio_id, 1, m.document_type, CASE "
            "m.mime_type WHEN 'image/jpeg' THEN 'IMAGE_JPEG' WHEN 'image/png' THEN 'IMAGE_PNG' "
            "WHEN 'image/heic' THEN 'IMAGE_HEIC' WHEN 'image/heif' THEN 'IMAGE_HEIC' WHEN "
            "'application/pdf' THEN 'PDF' ELSE 'LEGACY_UNKNOWN' END, m.mime_type, "
            "m.relative_token, NULL, m.content_hash, NULL, m.byte_count, NULL, NULL, NULL, NULL, "
            "'legacy_import', m.created_at, 'legacy-schema-26', 'legacy-schema-26', 0, 'DOC_OK', "
            "CASE m.lifecycle WHEN 'pending' THEN 'staged' WHEN 'archived' THEN 'archived' ELSE "
            "'finalized' END, m.idempotency_key, m.portfolio_id, m.created_at, m.updated_at FROM "
            "attachment_metadata m WHERE NOT EXISTS (SELECT 1 FROM attachment_revisions r WHERE "
            "r.attachment_id = m.id) ORDER BY m.id"),
        QStringLiteral(
            "UPDATE attachment_metadata SET current_revision_id = id, storage_lifecycle = "
            "lifecycle, version = 1, audit_correlation_id = portfolio_id WHERE "
            "current_revision_id IS NULL"),
    };
    auto links =
        objectExists(connection, QStringLiteral("table"), QStringLiteral("document_record_links"));
    if (!links) {
        return std::unexpected(links.error());
    }
    if (*links) {
        // The earliest link of each owner wins, in time order (order keys: stored instants of
        // three and six fraction digits do not sort in time order as text).
        backfill << QStringLiteral(
                        "INSERT OR IGNORE INTO attachment_owner_links (id, portfolio_id, "
                        "attachment_id, owner_kind, owner_id, state, version, idempotency_key, "
                        "audit_correlation_id, created_at, updated_at, unlinked_at) SELECT l.id, "
                        "l.portfolio_id, l.attachment_id, l.record_kind, l.record_id, 'active', 1, "
                        "l.idempotency_key, l.portfolio_id, l.created_at, l.created_at, NULL FROM "
                        "document_record_links l WHERE NOT EXISTS (SELECT 1 FROM "
                        "document_record_links e WHERE e.attachment_id = l.attachment_id AND "
                        "e.record_kind = l.record_kind AND e.record_id = l.record_id AND (%1 < %2 "
                        "OR (e.created_at = l.created_at AND e.id < l.id))) ORDER BY %2, l.id")
                        .arg(instantOrderKey(QStringLiteral("e.created_at")),
                             instantOrderKey(QStringLiteral("l.created_at")));
    }
    backfill << QStringLiteral(
        "INSERT OR IGNORE INTO attachment_owner_links (id, portfolio_id, attachment_id, "
        "owner_kind, owner_id, state, version, idempotency_key, audit_correlation_id, "
        "created_at, updated_at, unlinked_at) SELECT m.id, m.portfolio_id, m.id, m.owner_kind, "
        "m.owner_id, 'active', 1, 'legacy-owner-' || m.id, m.portfolio_id, m.created_at, "
        "m.updated_at, NULL FROM attachment_metadata m WHERE m.owner_kind <> 'unlinked' AND "
        "m.owner_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM attachment_owner_links o WHERE "
        "o.attachment_id = m.id AND o.owner_kind = m.owner_kind AND o.owner_id = m.owner_id) "
        "ORDER BY m.id");
    if (auto done = execAll(connection, backfill); !done) {
        return done;
    }
    if (auto done = createAttachmentLifecyclePersistenceIndexes(connection); !done) {
        return done;
    }
    if (addColumns) {
        if (auto done = execAll(
                connection, {QStringLiteral("DROP TRIGGER IF EXISTS attachments_validate_update"),
                             QString::fromLatin1(metadataUpdateTrigger)});
            !done) {
            return done;
        }
    }
    return createAttachmentLifecyclePersistenceTriggers(connection);
}

StepResult allowDocumentDraftDeletion(sqlite::Connection& connection) {
    const struct {
        const char* trigger;
        const QString& fragment;
        const QString& replacement;
        const char* guard;
    } rewrites[] = {
        {"attachment_revisions_immutable_content", pendingRevisionFragment, pendingRevisionDraft,
         "document_draft_predecessor_invalid"},
        {"attachments_validate_storage_update", pendingStorageFragment, pendingStorageDraft,
         "document_draft_storage_predecessor_invalid"},
    };
    for (const auto& rewrite : rewrites) {
        const QString name = QString::fromLatin1(rewrite.trigger);
        auto sql = storedSql(connection, QStringLiteral("trigger"), name);
        if (!sql) {
            return std::unexpected(sql.error());
        }
        if (sql->has_value() && (*sql)->contains(rewrite.replacement)) {
            continue;
        }
        if (auto done = rewriteTrigger(connection, name, rewrite.fragment, rewrite.replacement,
                                       QString::fromLatin1(rewrite.guard));
            !done) {
            return done;
        }
    }
    return {};
}

StepResult applyAttachmentMetadataConstraintsMigration(sqlite::Connection& connection) {
    const QString table = QStringLiteral("attachment_metadata");
    auto stored = storedSql(connection, QStringLiteral("table"), table);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const QString statement = stored->value_or(QString());
    const QString normalized = normalizedForComparison(statement);
    int present = 0;
    for (const QString& lifecycleCheck : lifecycleChecks) {
        if (normalized.contains(normalizedForComparison(lifecycleCheck))) {
            ++present;
        }
    }
    if (present == lifecycleChecks.size()) {
        return {};
    }
    const int close = statement.lastIndexOf(u')');
    if (present != 0 || close < 0 || !statement.trimmed().endsWith(u')')) {
        return std::unexpected(PersistenceError(
            CorruptPortfolioMetadata(QStringLiteral("attachment_constraints_predecessor"))));
    }
    auto saved = dependentObjects(connection, {table});
    if (!saved) {
        return std::unexpected(saved.error());
    }
    auto columns = columnNames(connection, table);
    if (!columns) {
        return std::unexpected(columns.error());
    }
    QStringList quoted;
    for (const QString& column : *columns) {
        quoted << quotedIdentifier(column);
    }
    const QString columnList = quoted.join(QStringLiteral(", "));
    const QString copy = table + QStringLiteral("_v61");
    QString rebuilt = statement.left(close);
    rebuilt.replace(rebuilt.indexOf(table), table.size(), copy);
    rebuilt += QStringLiteral(", ") + lifecycleChecks.join(QStringLiteral(", ")) + u')';

    QStringList statements;
    for (const SavedSchemaObject& object : *saved) {
        if (object.type == u"trigger") {
            statements << QStringLiteral("DROP TRIGGER %1").arg(quotedIdentifier(object.name));
        }
    }
    statements
        << rebuilt
        << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(copy, columnList, table)
        << QStringLiteral("DROP TABLE %1").arg(table)
        << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table);
    for (const SavedSchemaObject& object : *saved) {
        statements << object.sql;  // indexes first: the list is ordered by type
    }
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    return requireForeignKeysClean(connection,
                                   QStringLiteral("attachment_constraints_foreign_keys"));
}

StepResult createAttachmentSchema(sqlite::Connection& connection) {
    QStringList statements{attachmentRevisionRows().createStatement(),
                           attachmentMetadataRows().createStatement(),
                           attachmentOwnerLinkRows().createStatement(),
                           attachmentRetentionHoldRows().createStatement()};
    statements << declaredIndexStatements() << repositoryIntegrityIndexStatement();
    if (auto done = execAll(connection, statements); !done) {
        return done;
    }
    if (auto done = applyAttachmentLifecyclePersistenceMigration(connection, false); !done) {
        return done;
    }
    if (auto done = execAll(connection, {QString::fromLatin1(metadataUpdateTrigger),
                                         QString::fromLatin1(rejectDeleteTrigger)});
        !done) {
        return done;
    }
    if (auto done = allowDocumentDraftDeletion(connection); !done) {
        return done;
    }
    return applyAttachmentMetadataConstraintsMigration(connection);
}

}  // namespace corvel::data::attachment_tables
