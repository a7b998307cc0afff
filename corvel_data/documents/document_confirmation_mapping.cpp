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

std::optional<QString> confirmationOptionalText(const ResultRow& row, const char* column) {
    const SqlValue& value = confirmationMappingValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    confirmationMappingRefuse(column, QStringLiteral("not text"));
}

QString confirmationText(const ResultRow& row, const char* column) {
    std::optional<QString> text = confirmationOptionalText(row, column);
    if (!text) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return std::move(*text);
}

std::int64_t confirmationInteger(const ResultRow& row, const char* column) {
    const SqlValue& value = confirmationMappingValue(row, column);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    confirmationMappingRefuse(column, QStringLiteral("not an integer"));
}

std::optional<DomainId> confirmationOptionalId(const ResultRow& row, const char* column) {
    std::optional<QString> text = confirmationOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto id = DomainId::parse(*text);
    if (!id) {
        confirmationMappingRefuse(column, id.error().message());
    }
    return *id;
}

DomainId confirmationId(const ResultRow& row, const char* column) {
    std::optional<DomainId> id = confirmationOptionalId(row, column);
    if (!id) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *id;
}

std::optional<Instant> confirmationOptionalInstant(const ResultRow& row, const char* column) {
    std::optional<QString> text = confirmationOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto instant = readStoredInstant(*text);
    if (!instant) {
        confirmationMappingRefuse(column, instant.error().message());
    }
    return *instant;
}

Instant confirmationInstant(const ResultRow& row, const char* column) {
    std::optional<Instant> instant = confirmationOptionalInstant(row, column);
    if (!instant) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *instant;
}

template <typename E>
std::optional<E> confirmationOptionalEnum(const ResultRow& row, const char* column,
                                          std::optional<E> (*parse)(QStringView text)) {
    const std::optional<QString> text = confirmationOptionalText(row, column);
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
E confirmationEnum(const ResultRow& row, const char* column,
                   std::optional<E> (*parse)(QStringView text)) {
    std::optional<E> value = confirmationOptionalEnum(row, column, parse);
    if (!value) {
        confirmationMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *value;
}

template <typename Record>
Record confirmationChecked(std::expected<Record, domain::DomainError> record) {
    if (!record) {
        throw PersistenceException(InternalPersistenceError(
            record.error().name() + QStringLiteral(": ") + record.error().message()));
    }
    return std::move(*record);
}

}  // namespace

domain::DocumentConfirmationRecord confirmationFromRow(const ResultRow& row) {
    return confirmationChecked(domain::DocumentConfirmationRecord::create({
        .id = confirmationId(row, "id"),
        .portfolioId = confirmationId(row, "portfolio_id"),
        .attachmentId = confirmationId(row, "attachment_id"),
        .jobId = confirmationId(row, "job_id"),
        .candidateId = confirmationId(row, "candidate_id"),
        .confirmedNormalizedValue = confirmationText(row, "confirmed_normalized_value"),
        .mappingId = confirmationOptionalId(row, "mapping_id"),
        .mappingSnapshotJson = confirmationOptionalText(row, "mapping_snapshot_json"),
        .state = confirmationEnum(row, "state", &domain::parseDocumentConfirmationState),
        .idempotencyKey = confirmationText(row, "idempotency_key"),
        .confirmedAt = confirmationInstant(row, "confirmed_at"),
        .postedAt = confirmationOptionalInstant(row, "posted_at"),
    }));
}

domain::DocumentRecordLinkRecord recordLinkFromRow(const ResultRow& row) {
    return confirmationChecked(domain::DocumentRecordLinkRecord::create({
        .id = confirmationId(row, "id"),
        .portfolioId = confirmationId(row, "portfolio_id"),
        .attachmentId = confirmationId(row, "attachment_id"),
        .confirmationId = confirmationId(row, "confirmation_id"),
        .recordKind = confirmationEnum(row, "record_kind", &domain::parseDocumentRecordKind),
        .recordId = confirmationId(row, "record_id"),
        .idempotencyKey = confirmationText(row, "idempotency_key"),
        .createdAt = confirmationInstant(row, "created_at"),
    }));
}

domain::DocumentConfirmationBatchDecisionRecord decisionFromRow(const ResultRow& row) {
    return confirmationChecked(domain::DocumentConfirmationBatchDecisionRecord::create({
        .id = confirmationId(row, "id"),
        .batchId = confirmationId(row, "batch_id"),
        .candidateId = confirmationId(row, "candidate_id"),
        .expectedDisposition = confirmationEnum(row, "expected_disposition",
                                                &domain::parsePersistedCandidateDisposition),
        .finalDisposition =
            confirmationEnum(row, "final_disposition", &domain::parsePersistedCandidateDisposition),
        .finalNormalizedValue = confirmationOptionalText(row, "final_normalized_value"),
        .confirmationId = confirmationOptionalId(row, "confirmation_id"),
        .createdAt = confirmationInstant(row, "created_at"),
    }));
}

domain::DocumentConfirmationBatchIntentRecord intentFromRow(const ResultRow& row) {
    return confirmationChecked(domain::DocumentConfirmationBatchIntentRecord::create({
        .id = confirmationId(row, "id"),
        .batchId = confirmationId(row, "batch_id"),
        .intentId = confirmationId(row, "intent_id"),
        .candidateId = confirmationOptionalId(row, "candidate_id"),
        .intent = confirmationEnum(row, "intent", &domain::parseDocumentConfirmationRecordIntent),
        .componentRoleId = confirmationText(row, "component_role_id"),
        .categoryId = confirmationOptionalText(row, "category_id"),
        .componentDuplicateKey = confirmationText(row, "component_duplicate_key"),
        .recordKind =
            confirmationOptionalEnum(row, "record_kind", &domain::parseDocumentRecordKind),
        .recordId = confirmationOptionalId(row, "record_id"),
        .recordLinkId = confirmationOptionalId(row, "record_link_id"),
        .createdAt = confirmationInstant(row, "created_at"),
    }));
}

domain::DocumentConfirmationBatchRecord batchFromRow(sqlite::Connection& connection,
                                                     const ResultRow& row) {
    const DomainId id = confirmationId(row, "id");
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
    const std::int64_t statementOnly = confirmationInteger(row, "statement_only_retained");
    if (statementOnly != 0 && statementOnly != 1) {
        confirmationMappingRefuse("statement_only_retained", QStringLiteral("not a flag"));
    }
    return confirmationChecked(domain::DocumentConfirmationBatchRecord::create({
        .id = id,
        .portfolioId = confirmationId(row, "portfolio_id"),
        .attachmentId = confirmationId(row, "attachment_id"),
        .attachmentRevisionId = confirmationId(row, "attachment_revision_id"),
        .jobId = confirmationId(row, "job_id"),
        .jobVersion = confirmationInteger(row, "job_version"),
        .profileId = confirmationText(row, "profile_id"),
        .profileVersion = confirmationText(row, "profile_version"),
        .sourceHash = confirmationText(row, "source_hash"),
        .targetKind = confirmationText(row, "target_kind"),
        .targetSnapshotJson = confirmationText(row, "target_snapshot_json"),
        .targetFingerprint = confirmationText(row, "target_fingerprint"),
        .reviewFingerprint = confirmationText(row, "review_fingerprint"),
        .statementOnlyRetained = statementOnly == 1,
        .idempotencyKey = confirmationText(row, "idempotency_key"),
        .auditCorrelationId = confirmationId(row, "audit_correlation_id"),
        .decisions = std::move(decisions),
        .intents = std::move(intents),
        .createdAt = confirmationInstant(row, "created_at"),
    }));
}

}  // namespace corvel::data::confirmation_mapping
