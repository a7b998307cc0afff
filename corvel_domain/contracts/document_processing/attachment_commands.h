#pragma once

#include "corvel_domain/contracts/document_processing/document_commands.h"
#include "corvel_domain/attachments/attachment_enums.h"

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
    QString idempotencyKey{};
};

struct CommitInitialAttachmentRevisionCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    AttachmentRevisionInput revision;
    std::optional<AttachmentOwnerLinkInput> ownerLink{};
    // Kept staged (true) or finalized at once.
    bool staged = false;
};

// Only a finalized or archived attachment can be replaced; the new revision takes the next
// sequence and follows the attachment's archive state.
struct ReplaceAttachmentRevisionCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    DomainId expectedCurrentRevisionId;
    AttachmentRevisionInput revision;
};

struct SetAttachmentArchiveCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    bool archive = true;
};

struct LinkAttachmentOwnerCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    AttachmentOwnerLinkInput link;
};

struct SetAttachmentRetentionHoldCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    AttachmentRetentionHoldKind holdKind = AttachmentRetentionHoldKind::backup;
    QString holderId{};
    QString idempotencyKey{};
    bool active = true;
    DomainId newHoldId;
};

// Moves finalized or archived to pendingDelete, against the impact the user confirmed.
struct BeginAttachmentDeleteCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    qint64 expectedVersion = 1;
    QString impactFingerprint{};
};

// Moves pendingDelete or deleteFailed to deleted once the bytes are gone.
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
