#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/documents/attachment_repository_steps.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"

#include <QLatin1StringView>

#include <algorithm>
#include <iterator>

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::AttachmentLifecycleImpact;
using domain::AttachmentMetadataRecord;
using domain::AttachmentStorageLifecycle;
using domain::DomainId;

namespace {

struct DeletionImpact {
    AttachmentMetadataRecord attachment;
    AttachmentLifecycleImpact impact;
    std::optional<QString> legacyLinkKey;
};

// An attachment taken in by an earlier intake links itself as its own statement under this key;
// that self link alone does not keep the bytes.
std::optional<QString> deletionLegacyLinkKey(const AttachmentMetadataRecord& attachment) {
    static const QLatin1StringView intakeTypes[] = {
        QLatin1StringView("receipt"),
        QLatin1StringView("utility_statement"),
        QLatin1StringView("mortgage_statement"),
        QLatin1StringView("property_tax_statement"),
        QLatin1StringView("insurance_statement"),
        QLatin1StringView("generic_financial_document"),
    };
    const auto& fields = attachment.fields();
    if (std::find(std::begin(intakeTypes), std::end(intakeTypes), fields.documentType) ==
        std::end(intakeTypes)) {
        return std::nullopt;
    }
    const QLatin1StringView prefix("document-intake:");
    if (!fields.idempotencyKey.startsWith(prefix)) {
        return std::nullopt;
    }
    const auto id = DomainId::tryParse(QStringView(fields.idempotencyKey).mid(prefix.size()));
    if (!id) {
        return std::nullopt;
    }
    return QStringLiteral("document-intake-link:") + id->text();
}

QList<DomainId> deletionIds(sqlite::Connection& connection, QByteArrayView sql,
                            const DomainId& portfolioId, const DomainId& attachmentId) {
    QList<DomainId> ids;
    for (const ResultRow& row :
         document_frame::allRows(connection, sql, portfolioId.text(), attachmentId.text())) {
        const SqlValue value = row.value(QStringLiteral("id"));
        const auto* text = std::get_if<QString>(&value);
        auto id = text != nullptr ? DomainId::tryParse(*text) : std::nullopt;
        if (!id) {
            persistence_raise::raiseInternal("id: not a canonical record id");
        }
        ids.append(*id);
    }
    return ids;
}

DeletionImpact deletionImpactOf(sqlite::Connection& connection, const DomainId& portfolioId,
                                const DomainId& attachmentId) {
    AttachmentMetadataRecord attachment =
        attachment_steps::existingAttachment(connection, portfolioId, attachmentId);
    const auto& fields = attachment.fields();
    std::optional<QString> legacyKey = deletionLegacyLinkKey(attachment);

    QList<DomainId> linkIds;
    bool linkBlocks = false;
    for (const ResultRow& row : document_frame::allRows(
             connection,
             "SELECT * FROM attachment_owner_links WHERE portfolio_id = ? AND attachment_id = ? "
             "AND state = 'active' ORDER BY id",
             portfolioId.text(), attachmentId.text())) {
        const domain::AttachmentOwnerLinkRecord link = attachment_mapping::ownerLinkFromRow(row);
        const auto& linkFields = link.fields();
        linkIds.append(linkFields.id);
        const bool legacySelfLink =
            legacyKey && linkFields.ownerKind == domain::AttachmentOwnerKind::statement &&
            linkFields.ownerId == fields.id && linkFields.idempotencyKey == *legacyKey;
        linkBlocks = linkBlocks || !legacySelfLink;
    }
    QList<DomainId> confirmationIds = deletionIds(
        connection,
        "SELECT id FROM document_confirmations WHERE portfolio_id = ? AND attachment_id = ? "
        "ORDER BY id",
        portfolioId, attachmentId);
    confirmationIds.append(deletionIds(connection,
                                       "SELECT id FROM document_confirmation_batches WHERE "
                                       "portfolio_id = ? AND attachment_id = ? ORDER BY id",
                                       portfolioId, attachmentId));
    QList<DomainId> holdIds = deletionIds(
        connection,
        "SELECT id FROM attachment_retention_holds WHERE portfolio_id = ? AND attachment_id = ? "
        "AND state = 'active' ORDER BY id",
        portfolioId, attachmentId);

    const AttachmentStorageLifecycle storage = fields.storageLifecycle;
    const bool deletableState =
        (attachment.isUnsavedDocumentDraft() && storage == AttachmentStorageLifecycle::pending) ||
        storage == AttachmentStorageLifecycle::finalized ||
        storage == AttachmentStorageLifecycle::archived ||
        storage == AttachmentStorageLifecycle::deleteFailed;
    const bool eligible = deletableState && fields.currentRevisionId.has_value() && !linkBlocks &&
                          confirmationIds.isEmpty() && holdIds.isEmpty();
    AttachmentLifecycleImpact impact(fields.id, fields.version, fields.currentRevisionId, storage,
                                     std::move(linkIds), std::move(confirmationIds),
                                     std::move(holdIds), eligible);
    return {std::move(attachment), std::move(impact), std::move(legacyKey)};
}

// Moves every revision of the attachment that is in one of the given lifecycles.
void moveDeletionRevisions(sqlite::Connection& connection,
                           const domain::DocumentMutationContext& context,
                           const DomainId& attachmentId, const char* to, QByteArrayView fromList) {
    const QByteArray sql = QByteArrayLiteral(
                               "UPDATE attachment_revisions SET lifecycle = ?, updated_at = ? "
                               "WHERE portfolio_id = ? AND attachment_id = ? AND lifecycle IN (") +
                           fromList.toByteArray() + ')';
    persistence_raise::need(connection.run(sql, to, document_frame::stamp(context.occurredAt),
                                           context.portfolioId.text(), attachmentId.text()));
}

}  // namespace

SqlDocumentRepository::Result<AttachmentLifecycleImpact>
SqlDocumentRepository::attachmentLifecycleImpact(const DomainId& portfolioId,
                                                 const DomainId& attachmentId) const {
    return document_frame::guarded<AttachmentLifecycleImpact>([&] {
        return deletionImpactOf(database_->connection(), portfolioId, attachmentId).impact;
    });
}

SqlDocumentRepository::Result<SqlDocumentRepository::Mutation> SqlDocumentRepository::beginDelete(
    const domain::BeginAttachmentDeleteCommand& command) {
    return document_frame::guarded<Mutation>([&] {
        if (!document_frame::isSha256Hex(command.impactFingerprint)) {
            refuse(DocumentPersistenceFailureKind::invalidInput,
                   "attachment_impact_fingerprint_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> Mutation {
            DeletionImpact found =
                deletionImpactOf(connection, context.portfolioId, command.attachmentId);
            const auto& fields = found.attachment.fields();
            if (fields.storageLifecycle == AttachmentStorageLifecycle::pendingDelete &&
                fields.version == command.expectedVersion + 1) {
                auto current = attachment_steps::currentRevision(connection, found.attachment);
                return {std::move(found.attachment), std::move(current), true};
            }
            if (found.impact.attachmentVersion() != command.expectedVersion ||
                found.impact.fingerprint() != command.impactFingerprint) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_delete_preview_stale");
            }
            if (!found.impact.byteDeletionEligible() || !fields.currentRevisionId) {
                refuse(DocumentPersistenceFailureKind::invalidTransition,
                       "attachment_delete_blocked");
            }
            const QString now = document_frame::stamp(context.occurredAt);
            if (found.legacyLinkKey) {
                persistence_raise::need(connection.run(
                    "UPDATE attachment_owner_links SET state = 'unlinked', version = version + 1, "
                    "unlinked_at = ?, updated_at = ?, audit_correlation_id = ? WHERE "
                    "portfolio_id = ? AND attachment_id = ? AND owner_kind = 'statement' AND "
                    "owner_id = ? AND idempotency_key = ? AND state = 'active'",
                    now, now, context.auditCorrelationId.text(), context.portfolioId.text(),
                    command.attachmentId.text(), fields.id.text(), *found.legacyLinkKey));
            }
            // Every revision's files go with the delete, not only the current one's.
            moveDeletionRevisions(connection, context, command.attachmentId, "pendingDelete",
                                  "'staged', 'finalized', 'archived', 'deleteFailed'");
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_metadata SET storage_lifecycle = 'pendingDelete', "
                    "safe_failure_code = NULL, version = version + 1, updated_at = ?, "
                    "audit_correlation_id = ? WHERE portfolio_id = ? AND id = ? AND version = ? "
                    "AND storage_lifecycle IN ('pending', 'finalized', 'archived', "
                    "'deleteFailed')",
                    now, context.auditCorrelationId.text(), context.portfolioId.text(),
                    command.attachmentId.text(), command.expectedVersion) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_delete_begin_conflict");
            }
            return attachment_steps::reread(connection, context.portfolioId, command.attachmentId);
        });
    });
}

SqlDocumentRepository::Result<SqlDocumentRepository::Mutation>
SqlDocumentRepository::markDeleteFailed(const domain::MarkAttachmentDeleteFailedCommand& command) {
    return document_frame::guarded<Mutation>([&] {
        if (!document_frame::isSafeCode(command.safeFailureCode)) {
            refuse(DocumentPersistenceFailureKind::invalidInput,
                   "attachment_delete_failure_code_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> Mutation {
            AttachmentMetadataRecord stored = attachment_steps::existingAttachment(
                connection, context.portfolioId, command.attachmentId);
            const auto& fields = stored.fields();
            if (fields.storageLifecycle == AttachmentStorageLifecycle::deleteFailed &&
                fields.safeFailureCode == command.safeFailureCode &&
                fields.version == command.expectedVersion + 1) {
                auto current = attachment_steps::currentRevision(connection, stored);
                return {std::move(stored), std::move(current), true};
            }
            if (fields.storageLifecycle != AttachmentStorageLifecycle::pendingDelete ||
                fields.version != command.expectedVersion || !fields.currentRevisionId) {
                refuse(DocumentPersistenceFailureKind::conflict, "attachment_delete_failure_stale");
            }
            moveDeletionRevisions(connection, context, command.attachmentId, "deleteFailed",
                                  "'pendingDelete'");
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_metadata SET storage_lifecycle = 'deleteFailed', "
                    "safe_failure_code = ?, version = version + 1, updated_at = ?, "
                    "audit_correlation_id = ? WHERE portfolio_id = ? AND id = ? AND "
                    "storage_lifecycle = 'pendingDelete' AND version = ?",
                    command.safeFailureCode, document_frame::stamp(context.occurredAt),
                    context.auditCorrelationId.text(), context.portfolioId.text(),
                    command.attachmentId.text(), command.expectedVersion) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_delete_failure_conflict");
            }
            return attachment_steps::reread(connection, context.portfolioId, command.attachmentId);
        });
    });
}

SqlDocumentRepository::Result<SqlDocumentRepository::Mutation>
SqlDocumentRepository::completeDelete(const domain::CompleteAttachmentDeleteCommand& command) {
    return document_frame::guarded<Mutation>([&] {
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&]() -> Mutation {
            AttachmentMetadataRecord stored = attachment_steps::existingAttachment(
                connection, context.portfolioId, command.attachmentId);
            const auto& fields = stored.fields();
            if (fields.storageLifecycle == AttachmentStorageLifecycle::deleted &&
                fields.version == command.expectedVersion + 1) {
                return {std::move(stored), std::nullopt, true};
            }
            if (fields.storageLifecycle != AttachmentStorageLifecycle::pendingDelete ||
                fields.version != command.expectedVersion || !fields.currentRevisionId) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_delete_completion_stale");
            }
            // The schema drops the retained OCR results of every job read from a revision that
            // becomes deleted.
            moveDeletionRevisions(connection, context, command.attachmentId, "deleted",
                                  "'pendingDelete'");
            const QString now = document_frame::stamp(context.occurredAt);
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_metadata SET storage_lifecycle = 'deleted', "
                    "current_revision_id = NULL, safe_failure_code = NULL, deleted_at = ?, "
                    "version = version + 1, updated_at = ?, audit_correlation_id = ? WHERE "
                    "portfolio_id = ? AND id = ? AND storage_lifecycle = 'pendingDelete' AND "
                    "version = ?",
                    now, now, context.auditCorrelationId.text(), context.portfolioId.text(),
                    command.attachmentId.text(), command.expectedVersion) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_delete_completion_conflict");
            }
            Mutation done =
                attachment_steps::reread(connection, context.portfolioId, command.attachmentId);
            done.revision.reset();
            return done;
        });
    });
}

}  // namespace corvel::data
