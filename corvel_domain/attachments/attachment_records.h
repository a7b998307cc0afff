#pragma once

#include "corvel_domain/attachments/attachment_enums.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

class DocumentExtractionJobRecord;

// The metadata row of one stored document file.
class AttachmentMetadataRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString contentHash{};
        QString mimeType{};
        QString documentType{};
        qint64 byteCount = 0;
        // The storage token of the current file; file paths are built from it.
        QString token{};
        AttachmentLifecycle lifecycle = AttachmentLifecycle::pending;
        AttachmentOwnerKind ownerKind = AttachmentOwnerKind::unlinked;
        std::optional<DomainId> ownerId{};
        std::optional<QString> documentFingerprint{};
        std::optional<QString> statementFingerprint{};
        QString idempotencyKey{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> finalizedAt{};
        std::optional<Instant> archivedAt{};
        std::optional<DomainId> currentRevisionId{};
        AttachmentStorageLifecycle storageLifecycle = AttachmentStorageLifecycle::pending;
        qint64 version = 1;
        std::optional<QString> safeFailureCode{};
        std::optional<DomainId> auditCorrelationId{};
        std::optional<Instant> deletedAt{};
    };

    // Refuses a token that is not opaque and relative, a negative byte count or version, a
    // key outside 1..120 characters, and storage states that contradict each other: a failure
    // code exactly in deleteFailed, a deletion time exactly in deleted, and no current
    // revision once deleted.
    static std::expected<AttachmentMetadataRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

    // A file picked for reading as a document that was never saved.
    bool isUnsavedDocumentDraft() const;

private:
    explicit AttachmentMetadataRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class AttachmentRevisionRecord {
public:
    struct Fields {
        DomainId id;
        DomainId attachmentId;
        DomainId portfolioId;
        qint64 revisionSequence = 1;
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
        QString acquisitionKind{};
        QString acquiredAtLocal{};
        QString inputPolicyVersion{};
        QString normalizationVersion{};
        bool locationMetadataRemoved = true;
        QString metadataRemovalResultCode{};
        PersistedAttachmentRevisionLifecycle lifecycle =
            PersistedAttachmentRevisionLifecycle::staged;
        QString idempotencyKey{};
        DomainId auditCorrelationId;
        Instant createdAt;
        Instant updatedAt;
    };

    // Sequence from 1, a non-blank detected type, opaque relative tokens, key 1..120 characters.
    static std::expected<AttachmentRevisionRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit AttachmentRevisionRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class AttachmentOwnerLinkRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        AttachmentOwnerKind ownerKind = AttachmentOwnerKind::expense;
        DomainId ownerId;
        AttachmentOwnerLinkState state = AttachmentOwnerLinkState::active;
        qint64 version = 1;
        QString idempotencyKey{};
        DomainId auditCorrelationId;
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> unlinkedAt{};
    };
    static std::expected<AttachmentOwnerLinkRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit AttachmentOwnerLinkRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class AttachmentRetentionHoldRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        AttachmentRetentionHoldKind holdKind = AttachmentRetentionHoldKind::backup;
        QString holderId{};
        AttachmentRetentionHoldState state = AttachmentRetentionHoldState::active;
        qint64 version = 1;
        QString idempotencyKey{};
        DomainId auditCorrelationId;
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> releasedAt{};
    };
    static std::expected<AttachmentRetentionHoldRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit AttachmentRetentionHoldRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// The changed metadata, the revision it concerns, and whether it answered a repeat.
struct AttachmentLifecycleMutationRecord {
    AttachmentMetadataRecord metadata;
    std::optional<AttachmentRevisionRecord> revision{};
    bool replayed = false;
};

// The id named as replaced in a file replacement key "replace-file:<replaced id>:<id>", or
// nullopt for any other key.
std::optional<DomainId> fileReplacementPrior(const QString& idempotencyKey);
std::optional<DomainId> replacedRevisionId(const AttachmentRevisionRecord& revision);

// The attachment's current revision when it is reached from the start revision through one
// unbranched chain of file replacements with growing revision sequence; nullopt otherwise.
std::optional<AttachmentRevisionRecord> resolveDocumentReplacement(
    const DomainId& attachmentId, const std::optional<DomainId>& currentRevisionId,
    const DomainId& portfolioId, const DomainId& startRevisionId,
    const QList<AttachmentRevisionRecord>& revisions);

}  // namespace corvel::domain
