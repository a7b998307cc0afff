#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/documents/attachment_repository_steps.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/persistence/canonical_instant.h"

#include <algorithm>

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::AttachmentOwnerLinkRecord;
using domain::AttachmentRetentionHoldRecord;

SqlDocumentRepository::Result<AttachmentOwnerLinkRecord> SqlDocumentRepository::linkOwner(
    const domain::LinkAttachmentOwnerCommand& command) {
    return document_frame::guarded<AttachmentOwnerLinkRecord>([&] {
        attachment_steps::validateOwnerLink(command.link);
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        const QString kind = base::enumText(command.link.ownerKind);
        return document_frame::inWrite(connection, [&]() -> AttachmentOwnerLinkRecord {
            const auto found = document_frame::oneRow(
                connection,
                "SELECT * FROM attachment_owner_links WHERE portfolio_id = ? AND "
                "(idempotency_key = ? OR (attachment_id = ? AND owner_kind = ? AND owner_id = ?))",
                context.portfolioId.text(), command.link.linkKey, command.attachmentId.text(), kind,
                command.link.ownerId.text());
            const auto byId = [&](const QString& id) {
                return attachment_mapping::ownerLinkFromRow(
                    document_frame::oneRow(connection,
                                           "SELECT * FROM attachment_owner_links WHERE id = ?", id)
                        .value());
            };
            if (!found) {
                const domain::DomainId id = attachment_steps::insertOwnerLink(
                    connection, *idGenerator_, context, command.attachmentId, command.link);
                return byId(id.text());
            }
            AttachmentOwnerLinkRecord link = attachment_mapping::ownerLinkFromRow(*found);
            const auto& fields = link.fields();
            if (fields.attachmentId != command.attachmentId ||
                fields.ownerKind != command.link.ownerKind ||
                fields.ownerId != command.link.ownerId ||
                fields.idempotencyKey != command.link.linkKey) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_link_idempotency_conflict");
            }
            if (fields.state == domain::AttachmentOwnerLinkState::active) {
                return link;
            }
            const QString now = document_frame::stamp(context.occurredAt);
            if (document_frame::changeRows(
                    connection,
                    "UPDATE attachment_owner_links SET state = 'active', version = version + 1, "
                    "audit_correlation_id = ?, updated_at = ?, unlinked_at = NULL WHERE id = ? "
                    "AND portfolio_id = ? AND state = 'unlinked' AND version = ?",
                    context.auditCorrelationId.text(), now, fields.id.text(),
                    context.portfolioId.text(), fields.version) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "attachment_link_idempotency_conflict");
            }
            return byId(fields.id.text());
        });
    });
}

SqlDocumentRepository::Result<QList<AttachmentOwnerLinkRecord>>
SqlDocumentRepository::ownerLinksForAttachment(const domain::DomainId& portfolioId,
                                               const domain::DomainId& attachmentId) const {
    return document_frame::guarded<QList<AttachmentOwnerLinkRecord>>([&] {
        QList<AttachmentOwnerLinkRecord> links;
        for (const ResultRow& row : document_frame::allRows(
                 database_->connection(),
                 "SELECT * FROM attachment_owner_links WHERE portfolio_id = ? AND attachment_id = "
                 "? ORDER BY id",
                 portfolioId.text(), attachmentId.text())) {
            links.append(attachment_mapping::ownerLinkFromRow(row));
        }
        // By creation time, compared as instants: stored texts of mixed precision do not sort
        // in time order.
        std::stable_sort(
            links.begin(), links.end(),
            [](const AttachmentOwnerLinkRecord& a, const AttachmentOwnerLinkRecord& b) {
                return a.fields().createdAt < b.fields().createdAt;
            });
        return links;
    });
}

SqlDocumentRepository::Result<AttachmentRetentionHoldRecord>
SqlDocumentRepository::setRetentionHold(const domain::SetAttachmentRetentionHoldCommand& command) {
    return document_frame::guarded<AttachmentRetentionHoldRecord>([&] {
        document_frame::requireText(command.idempotencyKey, 120,
                                    "attachment_hold_idempotency_invalid");
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        const QString kind = base::enumText(command.kind);
        return document_frame::inWrite(connection, [&]() -> AttachmentRetentionHoldRecord {
            const auto stored =
                attachment_steps::attachment(connection, context.portfolioId, command.attachmentId);
            // A hold placed once the delete has begun would not keep the bytes: the caller is
            // already removing them.
            if (stored && (stored->fields().storageLifecycle ==
                               domain::AttachmentStorageLifecycle::pendingDelete ||
                           stored->fields().storageLifecycle ==
                               domain::AttachmentStorageLifecycle::deleteFailed)) {
                refuse(DocumentPersistenceFailureKind::invalidTransition,
                       "attachment_hold_delete_in_progress");
            }
            const auto found = document_frame::oneRow(
                connection,
                "SELECT * FROM attachment_retention_holds WHERE portfolio_id = ? AND "
                "(idempotency_key = ? OR (attachment_id = ? AND kind = ? AND holder_id = ?))",
                context.portfolioId.text(), command.idempotencyKey, command.attachmentId.text(),
                kind, command.holderId.text());
            if (found) {
                AttachmentRetentionHoldRecord hold = attachment_mapping::holdFromRow(*found);
                const auto& fields = hold.fields();
                if (fields.attachmentId != command.attachmentId ||
                    fields.holdKind != command.kind || fields.holderId != command.holderId.text() ||
                    fields.idempotencyKey != command.idempotencyKey) {
                    refuse(DocumentPersistenceFailureKind::conflict,
                           "attachment_hold_idempotency_conflict");
                }
                if (fields.state != domain::AttachmentRetentionHoldState::active) {
                    refuse(DocumentPersistenceFailureKind::conflict, "attachment_hold_stale");
                }
                return hold;
            }
            if (!stored) {
                refuse(DocumentPersistenceFailureKind::notFound, "attachment_not_found");
            }
            const QString now = document_frame::stamp(context.occurredAt);
            persistence_raise::need(connection.run(
                "INSERT INTO attachment_retention_holds (id, portfolio_id, attachment_id, kind, "
                "holder_id, state, version, idempotency_key, audit_correlation_id, created_at, "
                "updated_at, released_at) VALUES (?, ?, ?, ?, ?, 'active', 1, ?, ?, ?, ?, NULL)",
                command.holdId.text(), context.portfolioId.text(), command.attachmentId.text(),
                kind, command.holderId.text(), command.idempotencyKey,
                context.auditCorrelationId.text(), now, now));
            return attachment_mapping::holdFromRow(
                document_frame::oneRow(connection,
                                       "SELECT * FROM attachment_retention_holds WHERE id = ?",
                                       command.holdId.text())
                    .value());
        });
    });
}

SqlDocumentRepository::Result<QSet<domain::DomainId>>
SqlDocumentRepository::retainedExpenseOwnerIds(const domain::DomainId& portfolioId) const {
    return document_frame::guarded<QSet<domain::DomainId>>([&] {
        QSet<domain::DomainId> owners;
        for (const ResultRow& row : document_frame::allRows(
                 database_->connection(),
                 "SELECT DISTINCT l.owner_id AS owner_id FROM attachment_owner_links l JOIN "
                 "attachment_metadata m ON m.id = l.attachment_id AND m.portfolio_id = "
                 "l.portfolio_id WHERE l.portfolio_id = ? AND l.owner_kind = 'expense' AND "
                 "l.state = 'active' AND m.storage_lifecycle IN ('finalized', 'archived')",
                 portfolioId.text())) {
            const SqlValue value = row.value(QStringLiteral("owner_id"));
            const auto* text = std::get_if<QString>(&value);
            auto id = text != nullptr ? domain::DomainId::tryParse(*text) : std::nullopt;
            if (!id) {
                persistence_raise::raiseInternal("owner_id: not a canonical record id");
            }
            owners.insert(*id);
        }
        return owners;
    });
}

}  // namespace corvel::data
