#include "corvel_data/documents/attachment_repository_steps.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <limits>

namespace corvel::data::attachment_steps {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;

namespace {

constexpr char kRevisionInvalid[] = "attachment_revision_invalid";

void requireRevision(bool holds) {
    if (!holds) {
        refuse(DocumentPersistenceFailureKind::invalidInput, kRevisionInvalid);
    }
}

// Non-blank, with no length of its own (the table bounds it).
constexpr qsizetype kUnbounded = std::numeric_limits<qsizetype>::max();

}  // namespace

void validateRevision(const domain::AttachmentRevisionInput& input) {
    document_frame::requireText(input.role, 40, kRevisionInvalid);
    document_frame::requireText(input.detectedType, 80, kRevisionInvalid);
    requireRevision(input.detectedMimeType.size() >= 3 && input.detectedMimeType.size() <= 120 &&
                    input.detectedMimeType.contains(QLatin1Char('/')));
    requireRevision(document_frame::isSha256Hex(input.sourceHash));
    requireRevision(!input.normalizedHash || document_frame::isSha256Hex(*input.normalizedHash));
    requireRevision(input.sourceByteCount >= 1);
    requireRevision(input.sourceToken.has_value() || input.normalizedToken.has_value());
    requireRevision(!input.sourceToken || document_frame::isRelativeToken(*input.sourceToken));
    requireRevision(!input.normalizedToken ||
                    document_frame::isRelativeToken(*input.normalizedToken));
    const bool normalizedNone =
        !input.normalizedToken && !input.normalizedHash && !input.normalizedByteCount;
    const bool normalizedAll = input.normalizedToken && input.normalizedHash &&
                               input.normalizedByteCount && *input.normalizedByteCount >= 1;
    requireRevision(normalizedNone || normalizedAll);
    requireRevision((!input.pixelWidth && !input.pixelHeight) ||
                    (input.pixelWidth && input.pixelHeight && *input.pixelWidth >= 1 &&
                     *input.pixelHeight >= 1));
    requireRevision(!input.pageCount || (*input.pageCount >= 1 && *input.pageCount <= 1000));
    document_frame::requireText(input.acquisitionKind, kUnbounded, kRevisionInvalid);
    document_frame::requireText(input.inputPolicyVersion, kUnbounded, kRevisionInvalid);
    document_frame::requireText(input.normalizationVersion, kUnbounded, kRevisionInvalid);
    document_frame::requireText(input.metadataRemovalResultCode, 80, kRevisionInvalid);
    document_frame::requireText(input.idempotencyKey, 120, kRevisionInvalid);
    requireRevision(!input.documentFingerprint ||
                    document_frame::isSha256Hex(*input.documentFingerprint));
    requireRevision(!input.statementFingerprint ||
                    document_frame::isSha256Hex(*input.statementFingerprint));
}

void validateOwnerLink(const domain::AttachmentOwnerLinkInput& input) {
    if (input.ownerKind == domain::AttachmentOwnerKind::unlinked) {
        refuse(DocumentPersistenceFailureKind::invalidInput, "attachment_link_invalid");
    }
    document_frame::requireText(input.linkKey, 120, "attachment_link_invalid");
}

RevisionContent contentOf(const domain::AttachmentRevisionInput& input) {
    if (input.sourceToken) {
        return {input.sourceHash, input.sourceByteCount, *input.sourceToken};
    }
    return {input.normalizedHash.value_or(QString()), input.normalizedByteCount.value_or(0),
            input.normalizedToken.value_or(QString())};
}

void insertRevision(sqlite::Connection& connection, const domain::DocumentMutationContext& context,
                    const domain::DomainId& attachmentId,
                    const domain::AttachmentRevisionInput& input, qint64 sequence,
                    const char* lifecycle) {
    const QString now = document_frame::stamp(context.occurredAt);
    persistence_raise::need(connection.run(
        "INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, revision_sequence, "
        "role, detected_type, detected_mime_type, source_token, normalized_token, source_hash, "
        "normalized_hash, source_byte_count, normalized_byte_count, pixel_width, pixel_height, "
        "page_count, acquisition_kind, acquired_at_local, input_policy_version, "
        "normalization_version, location_metadata_removed, metadata_removal_result_code, "
        "lifecycle, idempotency_key, audit_correlation_id, created_at, updated_at) VALUES (?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        input.revisionId.text(), attachmentId.text(), context.portfolioId.text(), sequence,
        input.role, input.detectedType, input.detectedMimeType, input.sourceToken,
        input.normalizedToken, input.sourceHash, input.normalizedHash, input.sourceByteCount,
        input.normalizedByteCount, input.pixelWidth, input.pixelHeight, input.pageCount,
        input.acquisitionKind, input.acquiredAtLocal, input.inputPolicyVersion,
        input.normalizationVersion, input.locationMetadataRemoved, input.metadataRemovalResultCode,
        lifecycle, input.idempotencyKey, context.auditCorrelationId.text(), now, now));
}

domain::DomainId insertOwnerLink(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                                 const domain::DocumentMutationContext& context,
                                 const domain::DomainId& attachmentId,
                                 const domain::AttachmentOwnerLinkInput& link) {
    const domain::DomainId id = ids.next();
    const QString now = document_frame::stamp(context.occurredAt);
    persistence_raise::need(connection.run(
        "INSERT INTO attachment_owner_links (id, portfolio_id, attachment_id, owner_kind, "
        "owner_id, state, version, idempotency_key, audit_correlation_id, created_at, "
        "updated_at, unlinked_at) VALUES (?, ?, ?, ?, ?, 'active', 1, ?, ?, ?, ?, NULL)",
        id.text(), context.portfolioId.text(), attachmentId.text(), base::enumText(link.ownerKind),
        link.ownerId.text(), link.linkKey, context.auditCorrelationId.text(), now, now));
    return id;
}

std::optional<domain::AttachmentMetadataRecord> attachment(sqlite::Connection& connection,
                                                           const domain::DomainId& portfolioId,
                                                           const domain::DomainId& attachmentId) {
    const auto row = document_frame::attachmentRow(connection, portfolioId, attachmentId);
    if (!row) {
        return std::nullopt;
    }
    return attachment_mapping::attachmentFromRow(*row);
}

domain::AttachmentMetadataRecord existingAttachment(sqlite::Connection& connection,
                                                    const domain::DomainId& portfolioId,
                                                    const domain::DomainId& attachmentId) {
    auto found = attachment(connection, portfolioId, attachmentId);
    if (!found) {
        refuse(DocumentPersistenceFailureKind::notFound, "attachment_not_found");
    }
    return std::move(*found);
}

std::optional<domain::AttachmentRevisionRecord> revision(sqlite::Connection& connection,
                                                         const domain::DomainId& portfolioId,
                                                         const domain::DomainId& revisionId) {
    const auto row = document_frame::revisionRow(connection, portfolioId, revisionId);
    if (!row) {
        return std::nullopt;
    }
    return attachment_mapping::revisionFromRow(*row);
}

std::optional<domain::AttachmentRevisionRecord> currentRevision(
    sqlite::Connection& connection, const domain::AttachmentMetadataRecord& attachment) {
    const auto& fields = attachment.fields();
    if (!fields.currentRevisionId) {
        return std::nullopt;
    }
    return revision(connection, fields.portfolioId, *fields.currentRevisionId);
}

domain::AttachmentLifecycleMutationRecord reread(sqlite::Connection& connection,
                                                 const domain::DomainId& portfolioId,
                                                 const domain::DomainId& attachmentId,
                                                 bool replayed) {
    auto stored = attachment(connection, portfolioId, attachmentId);
    if (!stored) {
        persistence_raise::raiseCorrupt("document_attachment_vanished");
    }
    auto current = currentRevision(connection, *stored);
    return {std::move(*stored), std::move(current), replayed};
}

}  // namespace corvel::data::attachment_steps
