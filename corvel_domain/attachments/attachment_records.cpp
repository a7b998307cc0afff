#include "corvel_domain/attachments/attachment_records.h"

#include "corvel_domain/document_processing/opaque_document_token.h"
#include "corvel_domain/document_processing/record_checks.h"

#include <QHash>

namespace corvel::domain {

using record_checks::Checks;

namespace {

constexpr qsizetype kMaxKey = 120;

bool isToken(const std::optional<QString>& text) {
    return !text || OpaqueDocumentToken::create(*text).has_value();
}

}  // namespace

std::expected<AttachmentMetadataRecord, DomainError> AttachmentMetadataRecord::create(
    Fields fields) {
    const bool deleted = fields.storageLifecycle == AttachmentStorageLifecycle::deleted;
    const bool failed = fields.storageLifecycle == AttachmentStorageLifecycle::deleteFailed;
    return Checks()
        .require("token", isToken(fields.token),
                 QStringLiteral("Document token must be opaque and relative."))
        .atLeast("byteCount", fields.byteCount, 0)
        .atLeast("version", fields.version, 1)
        .key("idempotencyKey", fields.idempotencyKey, kMaxKey)
        .require("safeFailureCode", failed == fields.safeFailureCode.has_value(),
                 QStringLiteral("A failure code belongs to a failed delete only."))
        .require("deletedAt", deleted == fields.deletedAt.has_value(),
                 QStringLiteral("A deletion time belongs to a deleted attachment only."))
        .require("currentRevisionId", !deleted || !fields.currentRevisionId.has_value(),
                 QStringLiteral("A deleted attachment has no current revision."))
        .finish(AttachmentMetadataRecord(std::move(fields)));
}

bool AttachmentMetadataRecord::isUnsavedDocumentDraft() const {
    return fields_.idempotencyKey.startsWith(QStringLiteral("document-draft:")) &&
           !fields_.finalizedAt.has_value();
}

std::expected<AttachmentRevisionRecord, DomainError> AttachmentRevisionRecord::create(
    Fields fields) {
    return Checks()
        .atLeast("revisionSequence", fields.revisionSequence, 1)
        // Revisions taken over from older workspaces carry "LEGACY_UNKNOWN" and other texts
        // outside the input types; they stay readable.
        .require("detectedType", !fields.detectedType.trimmed().isEmpty(),
                 QStringLiteral("A detected type is required."))
        .require("sourceToken", isToken(fields.sourceToken),
                 QStringLiteral("Document token must be opaque and relative."))
        .require("normalizedToken", isToken(fields.normalizedToken),
                 QStringLiteral("Document token must be opaque and relative."))
        .atLeast("sourceByteCount", fields.sourceByteCount, 0)
        .atLeast("normalizedByteCount", fields.normalizedByteCount, 0)
        .key("idempotencyKey", fields.idempotencyKey, kMaxKey)
        .finish(AttachmentRevisionRecord(std::move(fields)));
}

std::expected<AttachmentOwnerLinkRecord, DomainError> AttachmentOwnerLinkRecord::create(
    Fields fields) {
    return Checks()
        .atLeast("version", fields.version, 1)
        .key("idempotencyKey", fields.idempotencyKey, kMaxKey)
        .finish(AttachmentOwnerLinkRecord(std::move(fields)));
}

std::expected<AttachmentRetentionHoldRecord, DomainError> AttachmentRetentionHoldRecord::create(
    Fields fields) {
    return Checks()
        .atLeast("version", fields.version, 1)
        .key("idempotencyKey", fields.idempotencyKey, kMaxKey)
        .finish(AttachmentRetentionHoldRecord(std::move(fields)));
}

std::optional<DomainId> fileReplacementPrior(const QString& idempotencyKey) {
    const QStringList parts = idempotencyKey.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("replace-file") ||
        !DomainId::tryParse(parts[2])) {
        return std::nullopt;
    }
    return DomainId::tryParse(parts[1]);
}

std::optional<DomainId> replacedRevisionId(const AttachmentRevisionRecord& revision) {
    return fileReplacementPrior(revision.fields().idempotencyKey);
}

std::optional<AttachmentRevisionRecord> resolveDocumentReplacement(
    const DomainId& attachmentId, const std::optional<DomainId>& currentRevisionId,
    const DomainId& portfolioId, const DomainId& startRevisionId,
    const QList<AttachmentRevisionRecord>& revisions) {
    QHash<DomainId, const AttachmentRevisionRecord*> byId;
    QList<const AttachmentRevisionRecord*> kept;
    for (const AttachmentRevisionRecord& revision : revisions) {
        if (revision.fields().portfolioId == portfolioId &&
            revision.fields().attachmentId == attachmentId) {
            byId.insert(revision.fields().id, &revision);
            kept.append(&revision);
        }
    }
    const AttachmentRevisionRecord* current = byId.value(startRevisionId, nullptr);
    QSet<DomainId> seen;
    while (current != nullptr) {
        const DomainId& currentId = current->fields().id;
        if (seen.contains(currentId)) {
            return std::nullopt;
        }
        seen.insert(currentId);
        if (currentRevisionId && *currentRevisionId == currentId) {
            return *current;
        }
        const AttachmentRevisionRecord* next = nullptr;
        int successors = 0;
        for (const AttachmentRevisionRecord* candidate : kept) {
            if (replacedRevisionId(*candidate) == currentId) {
                ++successors;
                next = candidate;
            }
        }
        if (successors != 1 ||
            next->fields().revisionSequence <= current->fields().revisionSequence) {
            return std::nullopt;
        }
        current = next;
    }
    return std::nullopt;
}

}  // namespace corvel::domain
