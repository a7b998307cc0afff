#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/documents/attachment_repository_steps.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::AttachmentMetadataRecord;
using domain::AttachmentRevisionRecord;
using domain::AttachmentStorageLifecycle;

namespace {

constexpr char kRevisionsDraftKeyPrefix[] = "document-draft:";

}  // namespace

SqlDocumentRepository::Result<SqlDocumentRepository::Mutation>
SqlDocumentRepository::commitInitialRevision(
    const domain::CommitInitialAttachmentRevisionCommand& command) {
    return document_frame::guarded<Mutation>([&] {
        const domain::AttachmentRevisionInput& input = command.revision;
        attachment_steps::validateRevision(input);
        if (command.owner) {
            attachment_steps::validateOwnerLink(*command.owner);
        }
        if (command.draft &&
            (command.owner.has_value() ||
             !input.idempotencyKey.startsWith(QLatin1String(kRevisionsDraftKeyPrefix)))) {
            refuse(DocumentPersistenceFailureKind::invalidInput, "attachment_draft_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> Mutation {
            const auto repeated = document_frame::oneRow(
                connection,
                "SELECT * FROM attachment_metadata WHERE portfolio_id = ? AND idempotency_key = ?",
                context.portfolioId.text(), input.idempotencyKey);
            if (repeated) {
                AttachmentMetadataRecord stored = attachment_mapping::attachmentFromRow(*repeated);
                auto current = attachment_steps::currentRevision(connection, stored);
                if (stored.fields().id == command.attachmentId && current &&
                    current->fields().id == input.revisionId &&
                    current->fields().sourceHash == input.sourceHash) {
                    return {std::move(stored), std::move(current), true};
                }
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_initial_commit_idempotency_conflict");
            }
            if (document_frame::attachmentRow(connection, context.portfolioId,
                                              command.attachmentId)) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_identity_conflict");
            }
            const QString now = document_frame::stamp(context.occurredAt);
            const attachment_steps::RevisionContent content = attachment_steps::contentOf(input);
            persistence_raise::need(connection.run(
                "INSERT INTO attachment_metadata (id, portfolio_id, content_hash, mime_type, "
                "document_type, byte_count, relative_token, lifecycle, owner_kind, owner_id, "
                "document_fingerprint, statement_fingerprint, idempotency_key, created_at, "
                "updated_at, finalized_at, archived_at, current_revision_id, storage_lifecycle, "
                "version, safe_failure_code, audit_correlation_id, deleted_at) VALUES (?, ?, ?, "
                "?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, 'pending', 1, "
                "NULL, ?, NULL)",
                command.attachmentId.text(), context.portfolioId.text(), content.hash,
                input.detectedMimeType, input.role, content.byteCount, content.token,
                command.owner ? base::enumText(command.owner->ownerKind)
                              : QStringLiteral("unlinked"),
                command.owner ? std::optional<QString>(command.owner->ownerId.text())
                              : std::nullopt,
                input.documentFingerprint, input.statementFingerprint, input.idempotencyKey, now,
                now, context.auditCorrelationId.text()));
            attachment_steps::insertRevision(connection, context, command.attachmentId, input, 1,
                                             command.draft ? "staged" : "finalized");
            if (command.owner) {
                attachment_steps::insertOwnerLink(connection, *idGenerator_, context,
                                                  command.attachmentId, *command.owner);
            }
            const char* state = command.draft ? "pending" : "finalized";
            const std::int64_t changed = document_frame::changeRows(
                connection,
                "UPDATE attachment_metadata SET lifecycle = ?, storage_lifecycle = ?, "
                "current_revision_id = ?, version = 2, finalized_at = ?, updated_at = ?, "
                "audit_correlation_id = ? WHERE portfolio_id = ? AND id = ? AND "
                "storage_lifecycle = 'pending' AND version = 1",
                state, state, input.revisionId.text(),
                command.draft ? std::optional<QString>() : std::optional<QString>(now), now,
                context.auditCorrelationId.text(), context.portfolioId.text(),
                command.attachmentId.text());
            if (changed != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_initial_commit_conflict");
            }
            return attachment_steps::reread(connection, context.portfolioId, command.attachmentId);
        });
    });
}

SqlDocumentRepository::Result<AttachmentMetadataRecord> SqlDocumentRepository::finalizeAttachment(
    const domain::DocumentMutationContext& context, const domain::DomainId& attachmentId) {
    return document_frame::guarded<AttachmentMetadataRecord>([&] {
        sqlite::Connection& connection = database_->connection();
        return document_frame::inWrite(connection, [&]() -> AttachmentMetadataRecord {
            AttachmentMetadataRecord stored =
                attachment_steps::existingAttachment(connection, context.portfolioId, attachmentId);
            const auto& fields = stored.fields();
            if (fields.storageLifecycle == AttachmentStorageLifecycle::finalized) {
                return stored;
            }
            if (fields.storageLifecycle != AttachmentStorageLifecycle::pending ||
                !fields.currentRevisionId) {
                refuse(DocumentPersistenceFailureKind::invalidTransition,
                       "attachment_finalize_invalid");
            }
            const QString now = document_frame::stamp(context.occurredAt);
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_revisions SET lifecycle = 'finalized', updated_at = ? "
                    "WHERE portfolio_id = ? AND attachment_id = ? AND id = ? AND lifecycle = "
                    "'staged'",
                    now, context.portfolioId.text(), attachmentId.text(),
                    fields.currentRevisionId->text()) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_revision_finalize_conflict");
            }
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_metadata SET lifecycle = 'finalized', storage_lifecycle = "
                    "'finalized', finalized_at = ?, updated_at = ?, version = version + 1, "
                    "audit_correlation_id = ? WHERE portfolio_id = ? AND id = ? AND version = ? "
                    "AND lifecycle = 'pending' AND storage_lifecycle = 'pending'",
                    now, now, context.auditCorrelationId.text(), context.portfolioId.text(),
                    attachmentId.text(), fields.version) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_finalize_conflict");
            }
            return attachment_steps::reread(connection, context.portfolioId, attachmentId).metadata;
        });
    });
}

SqlDocumentRepository::Result<SqlDocumentRepository::Mutation>
SqlDocumentRepository::replaceCurrentRevision(
    const domain::ReplaceAttachmentRevisionCommand& command) {
    return document_frame::guarded<Mutation>([&] {
        const domain::AttachmentRevisionInput& input = command.revision;
        attachment_steps::validateRevision(input);
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> Mutation {
            const auto repeated = document_frame::oneRow(
                connection,
                "SELECT * FROM attachment_revisions WHERE portfolio_id = ? AND idempotency_key = ?",
                context.portfolioId.text(), input.idempotencyKey);
            if (repeated) {
                AttachmentRevisionRecord found = attachment_mapping::revisionFromRow(*repeated);
                auto stored = attachment_steps::attachment(connection, context.portfolioId,
                                                           command.attachmentId);
                if (stored && found.fields().attachmentId == command.attachmentId &&
                    found.fields().id == input.revisionId &&
                    found.fields().sourceHash == input.sourceHash) {
                    if (stored->fields().currentRevisionId == found.fields().id) {
                        return {std::move(*stored), std::move(found), true};
                    }
                    refuse(DocumentPersistenceFailureKind::conflict,
                           "attachment_replace_replay_not_current");
                }
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_replace_idempotency_conflict");
            }
            const AttachmentMetadataRecord stored = attachment_steps::existingAttachment(
                connection, context.portfolioId, command.attachmentId);
            const auto& fields = stored.fields();
            if (fields.version != command.expectedVersion ||
                fields.currentRevisionId != command.expectedCurrentRevisionId) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_replace_stale");
            }
            const bool archived = fields.storageLifecycle == AttachmentStorageLifecycle::archived;
            if (!archived && fields.storageLifecycle != AttachmentStorageLifecycle::finalized) {
                refuse(DocumentPersistenceFailureKind::invalidTransition,
                       "attachment_replace_invalid_state");
            }
            const qint64 sequence =
                persistence_raise::need(
                    connection.scalar<qint64>("SELECT max(revision_sequence) FROM "
                                              "attachment_revisions WHERE attachment_id = ?",
                                              command.attachmentId.text()))
                    .value_or(0) +
                1;
            attachment_steps::insertRevision(connection, context, command.attachmentId, input,
                                             sequence, archived ? "archived" : "finalized");
            const QString now = document_frame::stamp(context.occurredAt);
            const auto expectedCurrent =
                command.expectedCurrentRevisionId
                    ? std::optional<QString>(command.expectedCurrentRevisionId->text())
                    : std::nullopt;
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_revisions SET lifecycle = 'archived', updated_at = ? WHERE "
                    "portfolio_id = ? AND attachment_id = ? AND id = ? AND lifecycle IN "
                    "('finalized', 'archived')",
                    now, context.portfolioId.text(), command.attachmentId.text(),
                    expectedCurrent) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_prior_revision_stale");
            }
            const attachment_steps::RevisionContent content = attachment_steps::contentOf(input);
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_metadata SET content_hash = ?, mime_type = ?, "
                    "document_type = ?, byte_count = ?, relative_token = ?, document_fingerprint "
                    "= ?, statement_fingerprint = ?, current_revision_id = ?, version = version + "
                    "1, updated_at = ?, audit_correlation_id = ? WHERE portfolio_id = ? AND id = "
                    "? AND version = ? AND current_revision_id IS ?",
                    content.hash, input.detectedMimeType, input.role, content.byteCount,
                    content.token, input.documentFingerprint, input.statementFingerprint,
                    input.revisionId.text(), now, context.auditCorrelationId.text(),
                    context.portfolioId.text(), command.attachmentId.text(),
                    command.expectedVersion, expectedCurrent) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_replace_conflict");
            }
            return attachment_steps::reread(connection, context.portfolioId, command.attachmentId);
        });
    });
}

SqlDocumentRepository::Result<SqlDocumentRepository::Mutation>
SqlDocumentRepository::setAttachmentArchived(const domain::SetAttachmentArchiveCommand& command) {
    return document_frame::guarded<Mutation>([&] {
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> Mutation {
            AttachmentMetadataRecord stored = attachment_steps::existingAttachment(
                connection, context.portfolioId, command.attachmentId);
            const auto& fields = stored.fields();
            const AttachmentStorageLifecycle target = command.archived
                                                          ? AttachmentStorageLifecycle::archived
                                                          : AttachmentStorageLifecycle::finalized;
            if (fields.storageLifecycle == target) {
                auto current = attachment_steps::currentRevision(connection, stored);
                return {std::move(stored), std::move(current), true};
            }
            if (fields.version != command.expectedVersion || !fields.currentRevisionId ||
                (fields.storageLifecycle != AttachmentStorageLifecycle::finalized &&
                 fields.storageLifecycle != AttachmentStorageLifecycle::archived)) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_archive_stale");
            }
            const QString state = base::enumText(target);
            const QString now = document_frame::stamp(context.occurredAt);
            persistence_raise::need(connection.run(
                "UPDATE attachment_revisions SET lifecycle = ?, updated_at = ? WHERE "
                "portfolio_id = ? AND attachment_id = ? AND id = ?",
                state, now, context.portfolioId.text(), command.attachmentId.text(),
                fields.currentRevisionId->text()));
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_metadata SET lifecycle = ?, storage_lifecycle = ?, "
                    "archived_at = ?, version = version + 1, updated_at = ?, "
                    "audit_correlation_id = ? WHERE portfolio_id = ? AND id = ? AND version = ?",
                    state, state,
                    command.archived ? std::optional<QString>(now) : std::optional<QString>(), now,
                    context.auditCorrelationId.text(), context.portfolioId.text(),
                    command.attachmentId.text(), command.expectedVersion) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_archive_conflict");
            }
            return attachment_steps::reread(connection, context.portfolioId, command.attachmentId);
        });
    });
}

SqlDocumentRepository::Result<QList<AttachmentRevisionRecord>>
SqlDocumentRepository::revisionsForAttachment(const domain::DomainId& portfolioId,
                                              const domain::DomainId& attachmentId) const {
    return document_frame::guarded<QList<AttachmentRevisionRecord>>([&] {
        QList<AttachmentRevisionRecord> revisions;
        for (const ResultRow& row : document_frame::allRows(
                 database_->connection(),
                 "SELECT * FROM attachment_revisions WHERE portfolio_id = ? AND attachment_id = ? "
                 "ORDER BY revision_sequence, id",
                 portfolioId.text(), attachmentId.text())) {
            revisions.append(attachment_mapping::revisionFromRow(row));
        }
        return revisions;
    });
}

}  // namespace corvel::data
