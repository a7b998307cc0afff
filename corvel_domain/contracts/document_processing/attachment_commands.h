#pragma once

#include "corvel_domain/attachments/attachment_enums.h"
#include "corvel_domain/contracts/document_processing/document_commands.h"

#include <optional>

namespace corvel::domain {

// The file store's description of a new attachment revision.
struct AttachmentRevisionInput {
    DomainId revisionId;
    QString role{};
    QString detectedType{};
    QString detectedMimeType{};
    std::optional<QString> sourceToken{};
    std::optional<QString> normalizedToken{};
    QString sourceHash{};
    std::optional<QString> normalizedHash{};
    qint64 sourceByteCount = 0;
    std::optional<qint64> normalizedByteCount{};
    std::optional<int> pixelWidth{};
    std::optional<int> pixelHeight{};
    std::optional<int> pageCount{};
    QString acquisitionKind = QStringLiteral("file_picker");
    QString acquiredAtLocal{};
    QString inputPolicyVersion = QStringLiteral("1.0.0");
    QString normalizationVersion = QStringLiteral("1.1.0");
    bool locationMetadataRemoved = true;
    QString metadataRemovalResultCode = QStringLiteral("DOC_OK");
    QString idempotencyKey{};
    std::optional<QString> documentFingerprint{};
    std::optional<QString> statementFingerprint{};
};

struct AttachmentOwnerLinkInput {
    AttachmentOwnerKind ownerKind = AttachmentOwnerKind::expense;
    DomainId ownerId;
    // The link's idempotency key, built by the caller from owner and attachment.
    QString linkKey{};
};

struct CommitInitialAttachmentRevisionCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    AttachmentRevisionInput revision;
    std::optional<AttachmentOwnerLinkInput> owner{};
    // An unsaved document draft (pending, revision staged, no owner, key "document-draft:...")
    // instead of a saved, finalized document.
    bool draft = false;
};

// Only a finalized or archived attachment can be replaced; the new revision takes the next
// sequence and follows the attachment's archive state.
struct ReplaceAttachmentRevisionCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    std::optional<DomainId> expectedCurrentRevisionId{};
    AttachmentRevisionInput revision;
};

struct SetAttachmentArchiveCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    // True archives, false restores.
    bool archived = true;
};

struct LinkAttachmentOwnerCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    AttachmentOwnerLinkInput link;
};

// Places an active hold; holds are never released through this command.
struct SetAttachmentRetentionHoldCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    AttachmentRetentionHoldKind kind = AttachmentRetentionHoldKind::review;
    DomainId holderId;
    QString idempotencyKey{};
    // The id of the hold when it is new.
    DomainId holdId;
};

// Moves an unsaved draft, finalized, archived or failed delete to pendingDelete, against the
// impact the user confirmed.
struct BeginAttachmentDeleteCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    QString impactFingerprint{};
};

// Moves pendingDelete to deleted once the bytes are gone.
struct CompleteAttachmentDeleteCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
};

struct MarkAttachmentDeleteFailedCommand {
    static constexpr auto kFileDeleteFailed = "attachment_file_delete_failed";

    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    QString safeFailureCode = QString::fromLatin1(kFileDeleteFailed);
};

}  // namespace corvel::domain
