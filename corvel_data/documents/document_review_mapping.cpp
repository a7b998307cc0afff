#include "corvel_data/documents/document_review_mapping.h"

#include "corvel_base/json/json.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QLatin1StringView>
#include <QStringList>

#include <limits>

namespace corvel::data::document_review_mapping {

using domain::DomainId;
using domain::Instant;

namespace {

// Typed reads of one result row; every failure names its column.
class ReviewRowReader {
public:
    explicit ReviewRowReader(const ResultRow& row) : row_(row) {}

    [[noreturn]] static void refuse(const char* column, const QString& why) {
        throw PersistenceException(
            InternalPersistenceError(QString::fromLatin1(column) + QStringLiteral(": ") + why));
    }

    std::optional<QString> optionalText(const char* column) const {
        const SqlValue& value = at(column);
        if (std::holds_alternative<std::nullptr_t>(value)) {
            return std::nullopt;
        }
        if (const auto* text = std::get_if<QString>(&value)) {
            return *text;
        }
        refuse(column, QStringLiteral("not text"));
    }
    QString text(const char* column) const { return required(column, optionalText(column)); }

    std::optional<std::int64_t> optionalInteger(const char* column) const {
        const SqlValue& value = at(column);
        if (std::holds_alternative<std::nullptr_t>(value)) {
            return std::nullopt;
        }
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            return *integer;
        }
        refuse(column, QStringLiteral("not an integer"));
    }
    std::int64_t integer(const char* column) const {
        return required(column, optionalInteger(column));
    }
    int smallInteger(const char* column) const {
        const std::int64_t value = integer(column);
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            refuse(column, QStringLiteral("out of range"));
        }
        return static_cast<int>(value);
    }

    std::optional<DomainId> optionalId(const char* column) const {
        const std::optional<QString> value = optionalText(column);
        if (!value) {
            return std::nullopt;
        }
        auto id = DomainId::parse(*value);
        if (!id) {
            refuse(column, id.error().message());
        }
        return *id;
    }
    DomainId id(const char* column) const { return required(column, optionalId(column)); }

    std::optional<Instant> optionalInstant(const char* column) const {
        const std::optional<QString> value = optionalText(column);
        if (!value) {
            return std::nullopt;
        }
        auto instant = readStoredInstant(*value);
        if (!instant) {
            refuse(column, instant.error().message());
        }
        return *instant;
    }
    Instant instant(const char* column) const { return required(column, optionalInstant(column)); }

    template <typename E>
    E named(const char* column, std::optional<E> (*parse)(QStringView)) const {
        const std::optional<E> value = parse(text(column));
        if (!value) {
            refuse(column, QStringLiteral("not a known value"));
        }
        return *value;
    }
    template <typename E>
    std::optional<E> optionalNamed(const char* column,
                                   std::optional<E> (*parse)(QStringView)) const {
        return optionalText(column) ? std::optional<E>(named(column, parse)) : std::nullopt;
    }

private:
    const SqlValue& at(const char* column) const {
        const auto found = row_.constFind(QLatin1StringView(column));
        if (found == row_.cend()) {
            refuse(column, QStringLiteral("the result has no such column"));
        }
        return *found;
    }
    template <typename T>
    static T required(const char* column, std::optional<T> value) {
        if (!value) {
            refuse(column, QStringLiteral("NULL where a value is required"));
        }
        return std::move(*value);
    }

    const ResultRow& row_;
};

template <typename Record>
Record reviewMappingChecked(std::expected<Record, domain::DomainError> record) {
    if (!record) {
        throw PersistenceException(InternalPersistenceError(
            record.error().name() + QStringLiteral(": ") + record.error().message()));
    }
    return std::move(*record);
}

// A stored quality-code list must be a JSON list of strings; any other valid JSON is a corrupt
// list of its own, text that is not JSON the generic failure.
QStringList reviewQualityCodes(const QString& stored) {
    const auto read = base::readJson(stored.toUtf8());
    if (!read) {
        ReviewRowReader::refuse("quality_codes_json", read.error().message);
    }
    const base::JsonArray* list = read->toArray();
    if (list == nullptr) {
        document_frame::refuse(domain::DocumentPersistenceFailureKind::persistence,
                               "document_candidate_quality_codes_corrupt");
    }
    QStringList codes;
    for (const base::JsonValue& element : *list) {
        const QString* code = element.toString();
        if (code == nullptr) {
            document_frame::refuse(domain::DocumentPersistenceFailureKind::persistence,
                                   "document_candidate_quality_codes_corrupt");
        }
        codes.append(*code);
    }
    return codes;
}

domain::DocumentConfirmationBatchDecisionRecord decisionFromRow(const ResultRow& row) {
    const ReviewRowReader read(row);
    return reviewMappingChecked(domain::DocumentConfirmationBatchDecisionRecord::create({
        .id = read.id("id"),
        .batchId = read.id("batch_id"),
        .candidateId = read.id("candidate_id"),
        .expectedDisposition =
            read.named("expected_disposition", &domain::parsePersistedCandidateDisposition),
        .finalDisposition =
            read.named("final_disposition", &domain::parsePersistedCandidateDisposition),
        .finalNormalizedValue = read.optionalText("final_normalized_value"),
        .confirmationId = read.optionalId("confirmation_id"),
        .createdAt = read.instant("created_at"),
    }));
}

domain::DocumentConfirmationBatchIntentRecord intentFromRow(const ResultRow& row) {
    const ReviewRowReader read(row);
    return reviewMappingChecked(domain::DocumentConfirmationBatchIntentRecord::create({
        .id = read.id("id"),
        .batchId = read.id("batch_id"),
        .intentId = read.text("intent_id"),
        .candidateId = read.optionalId("candidate_id"),
        .intent = read.named("intent", &domain::parseDocumentConfirmationRecordIntent),
        .componentRoleId = read.text("component_role_id"),
        .categoryId = read.optionalText("category_id"),
        .componentDuplicateKey = read.text("component_duplicate_key"),
        .recordKind = read.optionalNamed("record_kind", &domain::parseDocumentRecordKind),
        .recordId = read.optionalId("record_id"),
        .recordLinkId = read.optionalId("record_link_id"),
        .createdAt = read.instant("created_at"),
    }));
}

}  // namespace

domain::DocumentLocalMappingRecord mappingFromRow(const ResultRow& row) {
    const ReviewRowReader read(row);
    return reviewMappingChecked(domain::DocumentLocalMappingRecord::create({
        .id = read.id("id"),
        .portfolioId = read.id("portfolio_id"),
        .kind = read.named("kind", &domain::parseDocumentMappingKind),
        .sourceKey = read.text("source_key"),
        .targetRecordId = read.id("target_record_id"),
        .version = read.integer("version"),
        .status = read.named("status", &domain::parseDocumentMappingStatus),
        .sourceProvenance = read.text("source_provenance"),
        .createdAt = read.instant("created_at"),
        .updatedAt = read.instant("updated_at"),
        .archivedAt = read.optionalInstant("archived_at"),
    }));
}

domain::DocumentRecordLinkRecord recordLinkFromRow(const ResultRow& row) {
    const ReviewRowReader read(row);
    return reviewMappingChecked(domain::DocumentRecordLinkRecord::create({
        .id = read.id("id"),
        .portfolioId = read.id("portfolio_id"),
        .attachmentId = read.id("attachment_id"),
        .confirmationId = read.id("confirmation_id"),
        .recordKind = read.named("record_kind", &domain::parseDocumentRecordKind),
        .recordId = read.id("record_id"),
        .idempotencyKey = read.text("idempotency_key"),
        .createdAt = read.instant("created_at"),
    }));
}

domain::DocumentExtractionJobRecord plainJobFromRow(const ResultRow& row) {
    const ReviewRowReader read(row);
    return reviewMappingChecked(domain::DocumentExtractionJobRecord::create({
        .id = read.id("id"),
        .portfolioId = read.id("portfolio_id"),
        .attachmentId = read.id("attachment_id"),
        .engineId = read.text("engine_id"),
        .engineVersion = read.text("engine_version"),
        .profileId = read.text("profile_id"),
        .profileVersion = read.text("profile_version"),
        .status = read.named("status", &domain::parseExtractionJobStatus),
        .pageCount = read.smallInteger("page_count"),
        .reprocessesJobId = read.optionalId("reprocesses_job_id"),
        .idempotencyKey = read.text("idempotency_key"),
        .safeFailureCode = read.optionalText("safe_failure_code"),
        .createdAt = read.instant("created_at"),
        .updatedAt = read.instant("updated_at"),
        .completedAt = read.optionalInstant("completed_at"),
    }));
}

domain::DocumentCandidateFieldRecord candidateFromRow(const ResultRow& row,
                                                      QList<DomainId> alternatives) {
    const ReviewRowReader read(row);
    const domain::CandidateIssueState issueState =
        alternatives.isEmpty() ? read.named("issue_state", &domain::parseCandidateIssueState)
                               : domain::CandidateIssueState::conflict;
    return reviewMappingChecked(domain::DocumentCandidateFieldRecord::create({
        .id = read.id("id"),
        .jobId = read.id("job_id"),
        .pageId = read.optionalId("page_id"),
        .fieldKind = read.text("field_kind"),
        .normalizedValue = read.optionalText("normalized_value"),
        .safeDisplayValue = read.optionalText("safe_display_value"),
        .sourceRegionJson = read.optionalText("source_region_json"),
        .confidenceBasisPoints = read.optionalInteger("confidence_basis_points"),
        .qualityState = read.named("quality_state", &domain::parseDocumentQualityState),
        .issueState = issueState,
        .reviewState = read.named("review_state", &domain::parseCandidateReviewState),
        .valueType = read.named("value_type", &domain::parsePersistedCandidateValueType),
        .provenanceKind =
            read.named("provenance_kind", &domain::parsePersistedCandidateProvenanceKind),
        .ruleVersion = read.text("rule_version"),
        .qualityCodes = reviewQualityCodes(read.text("quality_codes_json")),
        .conflictGroupKey = read.optionalText("conflict_group_key"),
        .alternativeCandidateIds = std::move(alternatives),
        .disposition = read.named("disposition", &domain::parsePersistedCandidateDisposition),
        .createdAt = read.instant("created_at"),
        .updatedAt = read.instant("updated_at"),
    }));
}

QHash<QString, QList<DomainId>> alternativesForJob(sqlite::Connection& connection,
                                                   const DomainId& jobId) {
    QHash<QString, QList<DomainId>> alternatives;
    for (const ResultRow& row : document_frame::allRows(
             connection,
             "SELECT a.candidate_id AS candidate_id, a.alternative_candidate_id AS "
             "alternative_candidate_id FROM document_candidate_alternatives a JOIN "
             "document_candidate_fields c ON c.id = a.candidate_id WHERE c.job_id = ? ORDER BY "
             "a.candidate_id, a.alternative_candidate_id",
             jobId.text())) {
        const ReviewRowReader read(row);
        alternatives[read.text("candidate_id")].append(read.id("alternative_candidate_id"));
    }
    return alternatives;
}

domain::DocumentConfirmationBatchRecord batchFromRow(sqlite::Connection& connection,
                                                     const ResultRow& row) {
    const ReviewRowReader read(row);
    const DomainId id = read.id("id");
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
    return reviewMappingChecked(domain::DocumentConfirmationBatchRecord::create({
        .id = id,
        .portfolioId = read.id("portfolio_id"),
        .attachmentId = read.id("attachment_id"),
        .attachmentRevisionId = read.id("attachment_revision_id"),
        .jobId = read.id("job_id"),
        .jobVersion = read.integer("job_version"),
        .profileId = read.text("profile_id"),
        .profileVersion = read.text("profile_version"),
        .sourceHash = read.text("source_hash"),
        .targetKind = read.text("target_kind"),
        .targetSnapshotJson = read.text("target_snapshot_json"),
        .targetFingerprint = read.text("target_fingerprint"),
        .reviewFingerprint = read.text("review_fingerprint"),
        .statementOnlyRetained = read.integer("statement_only_retained") == 1,
        .idempotencyKey = read.text("idempotency_key"),
        .auditCorrelationId = read.id("audit_correlation_id"),
        .decisions = std::move(decisions),
        .intents = std::move(intents),
        .createdAt = read.instant("created_at"),
    }));
}

}  // namespace corvel::data::document_review_mapping
