#include "corvel_data/documents/document_confirmation_mapping.h"

#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QLatin1StringView>

#include <cstdint>

namespace corvel::data::confirmation_mapping {

using domain::DomainId;
using domain::Instant;

namespace {

[[noreturn]] void confirmationMappingRefuse(const char* column, const QString& why) {
    throw PersistenceException(
        InternalPersistenceError(QString::fromLatin1(column) + QStringLiteral(": ") + why));
}

const SqlValue& confirmationMappingValue(const ResultRow& row, const char* column) {
    const auto found = row.constFind(QLatin1StringView(column));
    if (found == row.cend()) {
        confirmationMappingRefuse(column, QStringLiteral("the result has no such column"));
    }
    return *found;
}

std::optional<QString> confirmationMappingOptionalText(const ResultRow& row, const char* column) {
    const SqlValue& value = confirmationMappingValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    confirmationMappingRefuse(column, QStringLiteral("not text"));
}

QString confirmationMappingText(const ResultRow& row, const char* column) {
    std::optional<QString> text = confirmationMappingOptionalText(row, column);
    if (!text) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return std::move(*text);
}

std::int64_t confirmationMappingInteger(const ResultRow& row, const char* column) {
    const SqlValue& value = confirmationMappingValue(row, column);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    confirmationMappingRefuse(column, QStringLiteral("not an integer"));
}

std::optional<DomainId> confirmationMappingOptionalId(const ResultRow& row, const char* column) {
    std::optional<QString> text = confirmationMappingOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto id = DomainId::parse(*text);
    if (!id) {
        confirmationMappingRefuse(column, id.error().message());
    }
    return *id;
}

DomainId confirmationMappingId(const ResultRow& row, const char* column) {
    std::optional<DomainId> id = confirmationMappingOptionalId(row, column);
    if (!id) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *id;
}

std::optional<Instant> confirmationMappingOptionalInstant(const ResultRow& row,
                                                          const char* column) {
    std::optional<QString> text = confirmationMappingOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto instant = readStoredInstant(*text);
    if (!instant) {
        confirmationMappingRefuse(column, instant.error().message());
    }
    return *instant;
}

Instant confirmationMappingInstant(const ResultRow& row, const char* column) {
    std::optional<Instant> instant = confirmationMappingOptionalInstant(row, column);
    if (!instant) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *instant;
}

template <typename E>
std::optional<E> confirmationMappingOptionalEnum(const ResultRow& row, const char* column,
                                                 std::optional<E> (*parse)(QStringView text)) {
    const std::optional<QString> text = confirmationMappingOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    std::optional<E> value = parse(*text);
    if (!value) {
        confirmationMappingRefuse(column, QStringLiteral("not a known value"));
    }
    return value;
}

template <typename E>
E confirmationMappingEnum(const ResultRow& row, const char* column,
                          std::optional<E> (*parse)(QStringView text)) {
    std::optional<E> value = confirmationMappingOptionalEnum(row, column, parse);
    if (!value) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *value;
}

template <typename Record>
Record confirmationMappingChecked(std::expected<Record, domain::DomainError> record) {
    if (!record) {
        throw PersistenceException(InternalPersistenceError(
            record.error().name() + QStringLiteral(": ") + record.error().message()));
    }
    return std::move(*record);
}

}  // namespace

domain::DocumentConfirmationRecord confirmationFromRow(const ResultRow& row) {
    return confirmationMappingChecked(domain::DocumentConfirmationRecord::create({
        .id = confirmationMappingId(row, "id"),
        .portfolioId = confirmationMappingId(row, "portfolio_id"),
        .attachmentId = confirmationMappingId(row, "attachment_id"),
        .jobId = confirmationMappingId(row, "job_id"),
        .candidateId = confirmationMappingId(row, "candidate_id"),
        .confirmedNormalizedValue = confirmationMappingText(row, "confirmed_normalized_value"),
        .mappingId = confirmationMappingOptionalId(row, "mapping_id"),
        .mappingSnapshotJson = confirmationMappingOptionalText(row, "mapping_snapshot_json"),
        .state = confirmationMappingEnum(row, "state", &domain::parseDocumentConfirmationState),
        .idempotencyKey = confirmationMappingText(row, "idempotency_key"),
        .confirmedAt = confirmationMappingInstant(row, "confirmed_at"),
        .postedAt = confirmationMappingOptionalInstant(row, "posted_at"),
    }));
}

domain::DocumentRecordLinkRecord recordLinkFromRow(const ResultRow& row) {
    return confirmationMappingChecked(domain::DocumentRecordLinkRecord::create({
        .id = confirmationMappingId(row, "id"),
        .portfolioId = confirmationMappingId(row, "portfolio_id"),
        .attachmentId = confirmationMappingId(row, "attachment_id"),
        .confirmationId = confirmationMappingId(row, "confirmation_id"),
        .recordKind = confirmationMappingEnum(row, "record_kind", &domain::parseDocumentRecordKind),
        .recordId = confirmationMappingId(row, "record_id"),
        .idempotencyKey = confirmationMappingText(row, "idempotency_key"),
        .createdAt = confirmationMappingInstant(row, "created_at"),
    }));
}

domain::DocumentConfirmationBatchDecisionRecord decisionFromRow(const ResultRow& row) {
    return confirmationMappingChecked(domain::DocumentConfirmationBatchDecisionRecord::create({
        .id = confirmationMappingId(row, "id"),
        .batchId = confirmationMappingId(row, "batch_id"),
        .candidateId = confirmationMappingId(row, "candidate_id"),
        .expectedDisposition = confirmationMappingEnum(row, "expected_disposition",
                                                       &domain::parsePersistedCandidateDisposition),
        .finalDisposition = confirmationMappingEnum(row, "final_disposition",
                                                    &domain::parsePersistedCandidateDisposition),
        .finalNormalizedValue = confirmationMappingOptionalText(row, "final_normalized_value"),
        .confirmationId = confirmationMappingOptionalId(row, "confirmation_id"),
        .createdAt = confirmationMappingInstant(row, "created_at"),
    }));
}

domain::DocumentConfirmationBatchIntentRecord intentFromRow(const ResultRow& row) {
    return confirmationMappingChecked(domain::DocumentConfirmationBatchIntentRecord::create({
        .id = confirmationMappingId(row, "id"),
        .batchId = confirmationMappingId(row, "batch_id"),
        .intentId = confirmationMappingId(row, "intent_id"),
        .candidateId = confirmationMappingOptionalId(row, "candidate_id"),
        .intent =
            confirmationMappingEnum(row, "intent", &domain::parseDocumentConfirmationRecordIntent),
        .componentRoleId = confirmationMappingText(row, "component_role_id"),
        .categoryId = confirmationMappingOptionalText(row, "category_id"),
        .componentDuplicateKey = confirmationMappingText(row, "component_duplicate_key"),
        .recordKind =
            confirmationMappingOptionalEnum(row, "record_kind", &domain::parseDocumentRecordKind),
        .recordId = confirmationMappingOptionalId(row, "record_id"),
        .recordLinkId = confirmationMappingOptionalId(row, "record_link_id"),
        .createdAt = confirmationMappingInstant(row, "created_at"),
    }));
}

domain::DocumentConfirmationBatchRecord batchFromRow(sqlite::Connection& connection,
                                                     const ResultRow& row) {
    const DomainId id = confirmationMappingId(row, "id");
    QList<domain::DocumentConfirmationBatchDecisionRecord> decisions;
    for (const ResultRow& decision : document_frame::allRows(
             connection,
             "SELECT * FROM document_confirmation_batch_decisions WHERE batch_id = ? ORDER BY "
             "created_at, id",
             id.text())) {
        decisions.append(decisionFromRow(decision));
    }
    QList<domain::DocumentConfirmationBatchIntentRecord> intents;
    for (const ResultRow& intent : document_frame::allRows(
             connection,
             "SELECT * FROM document_confirmation_batch_intents WHERE batch_id = ? ORDER BY "
             "created_at, id",
             id.text())) {
        intents.append(intentFromRow(intent));
    }
    const std::int64_t statementOnly = confirmationMappingInteger(row, "statement_only_retained");
    if (statementOnly != 0 && statementOnly != 1) {
        confirmationMappingRefuse("statement_only_retained", QStringLiteral("not a flag"));
    }
    return confirmationMappingChecked(domain::DocumentConfirmationBatchRecord::create({
        .id = id,
        .portfolioId = confirmationMappingId(row, "portfolio_id"),
        .attachmentId = confirmationMappingId(row, "attachment_id"),
        .attachmentRevisionId = confirmationMappingId(row, "attachment_revision_id"),
        .jobId = confirmationMappingId(row, "job_id"),
        .jobVersion = confirmationMappingInteger(row, "job_version"),
        .profileId = confirmationMappingText(row, "profile_id"),
        .profileVersion = confirmationMappingText(row, "profile_version"),
        .sourceHash = confirmationMappingText(row, "source_hash"),
        .targetKind = confirmationMappingText(row, "target_kind"),
        .targetSnapshotJson = confirmationMappingText(row, "target_snapshot_json"),
        .targetFingerprint = confirmationMappingText(row, "target_fingerprint"),
        .reviewFingerprint = confirmationMappingText(row, "review_fingerprint"),
        .statementOnlyRetained = statementOnly == 1,
        .idempotencyKey = confirmationMappingText(row, "idempotency_key"),
        .auditCorrelationId = confirmationMappingId(row, "audit_correlation_id"),
        .decisions = std::move(decisions),
        .intents = std::move(intents),
        .createdAt = confirmationMappingInstant(row, "created_at"),
    }));
}

}  // namespace corvel::data::confirmation_mapping
