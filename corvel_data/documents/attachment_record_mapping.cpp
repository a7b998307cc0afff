#include "corvel_data/documents/attachment_record_mapping.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QLatin1StringView>

#include <cstdint>
#include <limits>

namespace corvel::data::attachment_mapping {

using domain::DomainId;
using domain::Instant;

namespace {

[[noreturn]] void attachmentMappingRefuse(const char* column, const QString& why) {
    throw PersistenceException(
        InternalPersistenceError(QString::fromLatin1(column) + QStringLiteral(": ") + why));
}

const SqlValue& attachmentMappingValue(const ResultRow& row, const char* column) {
    const auto found = row.constFind(QLatin1StringView(column));
    if (found == row.cend()) {
        attachmentMappingRefuse(column, QStringLiteral("the result has no such column"));
    }
    return *found;
}

std::optional<QString> optionalText(const ResultRow& row, const char* column) {
    const SqlValue& value = attachmentMappingValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    attachmentMappingRefuse(column, QStringLiteral("not text"));
}

QString requiredText(const ResultRow& row, const char* column) {
    std::optional<QString> text = optionalText(row, column);
    if (!text) {
        attachmentMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return std::move(*text);
}

std::optional<std::int64_t> optionalInteger(const ResultRow& row, const char* column) {
    const SqlValue& value = attachmentMappingValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    attachmentMappingRefuse(column, QStringLiteral("not an integer"));
}

std::int64_t requiredInteger(const ResultRow& row, const char* column) {
    std::optional<std::int64_t> integer = optionalInteger(row, column);
    if (!integer) {
        attachmentMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *integer;
}

std::optional<int> optionalSmallInteger(const ResultRow& row, const char* column) {
    std::optional<std::int64_t> integer = optionalInteger(row, column);
    if (integer && (*integer < std::numeric_limits<int>::min() ||
                    *integer > std::numeric_limits<int>::max())) {
        attachmentMappingRefuse(column, QStringLiteral("out of range"));
    }
    return integer ? std::optional<int>(static_cast<int>(*integer)) : std::nullopt;
}

std::optional<DomainId> optionalId(const ResultRow& row, const char* column) {
    std::optional<QString> text = optionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto id = DomainId::parse(*text);
    if (!id) {
        attachmentMappingRefuse(column, id.error().message());
    }
    return *id;
}

DomainId requiredId(const ResultRow& row, const char* column) {
    std::optional<DomainId> id = optionalId(row, column);
    if (!id) {
        attachmentMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *id;
}

std::optional<Instant> optionalInstant(const ResultRow& row, const char* column) {
    std::optional<QString> text = optionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto instant = readStoredInstant(*text);
    if (!instant) {
        attachmentMappingRefuse(column, instant.error().message());
    }
    return *instant;
}

Instant requiredInstant(const ResultRow& row, const char* column) {
    std::optional<Instant> instant = optionalInstant(row, column);
    if (!instant) {
        attachmentMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *instant;
}

template <typename E>
E enumerated(const ResultRow& row, const char* column,
             std::optional<E> (*parse)(QStringView text)) {
    const QString text = requiredText(row, column);
    std::optional<E> value = parse(text);
    if (!value) {
        attachmentMappingRefuse(column, QStringLiteral("not a known value"));
    }
    return *value;
}

template <typename Record>
Record attachmentMappingChecked(std::expected<Record, domain::DomainError> record) {
    if (!record) {
        throw PersistenceException(InternalPersistenceError(
            record.error().name() + QStringLiteral(": ") + record.error().message()));
    }
    return std::move(*record);
}

}  // namespace

domain::AttachmentMetadataRecord attachmentFromRow(const ResultRow& row) {
    return attachmentMappingChecked(domain::AttachmentMetadataRecord::create({
        .id = requiredId(row, "id"),
        .portfolioId = requiredId(row, "portfolio_id"),
        .contentHash = requiredText(row, "content_hash"),
        .mimeType = requiredText(row, "mime_type"),
        .documentType = requiredText(row, "document_type"),
        .byteCount = requiredInteger(row, "byte_count"),
        .token = requiredText(row, "relative_token"),
        .lifecycle = enumerated(row, "lifecycle", &domain::parseAttachmentLifecycle),
        .ownerKind = enumerated(row, "owner_kind", &domain::parseAttachmentOwnerKind),
        .ownerId = optionalId(row, "owner_id"),
        .documentFingerprint = optionalText(row, "document_fingerprint"),
        .statementFingerprint = optionalText(row, "statement_fingerprint"),
        .idempotencyKey = requiredText(row, "idempotency_key"),
        .createdAt = requiredInstant(row, "created_at"),
        .updatedAt = requiredInstant(row, "updated_at"),
        .finalizedAt = optionalInstant(row, "finalized_at"),
        .archivedAt = optionalInstant(row, "archived_at"),
        .currentRevisionId = optionalId(row, "current_revision_id"),
        .storageLifecycle =
            enumerated(row, "storage_lifecycle", &domain::parseAttachmentStorageLifecycle),
        .version = requiredInteger(row, "version"),
        .safeFailureCode = optionalText(row, "safe_failure_code"),
        .auditCorrelationId = optionalId(row, "audit_correlation_id"),
        .deletedAt = optionalInstant(row, "deleted_at"),
    }));
}

domain::AttachmentRevisionRecord revisionFromRow(const ResultRow& row) {
    return attachmentMappingChecked(domain::AttachmentRevisionRecord::create({
        .id = requiredId(row, "id"),
        .attachmentId = requiredId(row, "attachment_id"),
        .portfolioId = requiredId(row, "portfolio_id"),
        .revisionSequence = requiredInteger(row, "revision_sequence"),
        .role = requiredText(row, "role"),
        .detectedType = requiredText(row, "detected_type"),
        .detectedMimeType = requiredText(row, "detected_mime_type"),
        .sourceToken = optionalText(row, "source_token"),
        .normalizedToken = optionalText(row, "normalized_token"),
        .sourceHash = requiredText(row, "source_hash"),
        .normalizedHash = optionalText(row, "normalized_hash"),
        .sourceByteCount = requiredInteger(row, "source_byte_count"),
        .normalizedByteCount = optionalInteger(row, "normalized_byte_count"),
        .pixelWidth = optionalSmallInteger(row, "pixel_width"),
        .pixelHeight = optionalSmallInteger(row, "pixel_height"),
        .pageCount = optionalSmallInteger(row, "page_count"),
        .acquisitionKind = requiredText(row, "acquisition_kind"),
        // Local wall-clock time as written, zone designator or not.
        .acquiredAtLocal = requiredText(row, "acquired_at_local"),
        .inputPolicyVersion = requiredText(row, "input_policy_version"),
        .normalizationVersion = requiredText(row, "normalization_version"),
        .locationMetadataRemoved = requiredInteger(row, "location_metadata_removed") == 1,
        .metadataRemovalResultCode = requiredText(row, "metadata_removal_result_code"),
        .lifecycle =
            enumerated(row, "lifecycle", &domain::parsePersistedAttachmentRevisionLifecycle),
        .idempotencyKey = requiredText(row, "idempotency_key"),
        .auditCorrelationId = requiredId(row, "audit_correlation_id"),
        .createdAt = requiredInstant(row, "created_at"),
        .updatedAt = requiredInstant(row, "updated_at"),
    }));
}

domain::AttachmentOwnerLinkRecord ownerLinkFromRow(const ResultRow& row) {
    return attachmentMappingChecked(domain::AttachmentOwnerLinkRecord::create({
        .id = requiredId(row, "id"),
        .portfolioId = requiredId(row, "portfolio_id"),
        .attachmentId = requiredId(row, "attachment_id"),
        .ownerKind = enumerated(row, "owner_kind", &domain::parseAttachmentOwnerKind),
        .ownerId = requiredId(row, "owner_id"),
        .state = enumerated(row, "state", &domain::parseAttachmentOwnerLinkState),
        .version = requiredInteger(row, "version"),
        .idempotencyKey = requiredText(row, "idempotency_key"),
        .auditCorrelationId = requiredId(row, "audit_correlation_id"),
        .createdAt = requiredInstant(row, "created_at"),
        .updatedAt = requiredInstant(row, "updated_at"),
        .unlinkedAt = optionalInstant(row, "unlinked_at"),
    }));
}

domain::AttachmentRetentionHoldRecord holdFromRow(const ResultRow& row) {
    return attachmentMappingChecked(domain::AttachmentRetentionHoldRecord::create({
        .id = requiredId(row, "id"),
        .portfolioId = requiredId(row, "portfolio_id"),
        .attachmentId = requiredId(row, "attachment_id"),
        .holdKind = enumerated(row, "kind", &domain::parseAttachmentRetentionHoldKind),
        .holderId = requiredId(row, "holder_id").text(),
        .state = enumerated(row, "state", &domain::parseAttachmentRetentionHoldState),
        .version = requiredInteger(row, "version"),
        .idempotencyKey = requiredText(row, "idempotency_key"),
        .auditCorrelationId = requiredId(row, "audit_correlation_id"),
        .createdAt = requiredInstant(row, "created_at"),
        .updatedAt = requiredInstant(row, "updated_at"),
        .releasedAt = optionalInstant(row, "released_at"),
    }));
}

}  // namespace corvel::data::attachment_mapping
