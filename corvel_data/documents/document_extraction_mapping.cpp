#include "corvel_data/documents/document_extraction_mapping.h"

#include "corvel_base/json/json.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QLatin1StringView>

#include <cstdint>
#include <limits>

namespace corvel::data::extraction_mapping {

using domain::DomainId;
using domain::Instant;

namespace {

[[noreturn]] void extractionMappingRefuse(const char* column, const QString& why) {
    throw PersistenceException(
        InternalPersistenceError(QString::fromLatin1(column) + QStringLiteral(": ") + why));
}

const SqlValue& extractionMappingValue(const ResultRow& row, const char* column) {
    const auto found = row.constFind(QLatin1StringView(column));
    if (found == row.cend()) {
        extractionMappingRefuse(column, QStringLiteral("the result has no such column"));
    }
    return *found;
}

bool extractionMappingIsNull(const ResultRow& row, const char* column) {
    return std::holds_alternative<std::nullptr_t>(extractionMappingValue(row, column));
}

std::optional<QString> extractionOptionalText(const ResultRow& row, const char* column) {
    const SqlValue& value = extractionMappingValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    extractionMappingRefuse(column, QStringLiteral("not text"));
}

QString extractionText(const ResultRow& row, const char* column) {
    std::optional<QString> text = extractionOptionalText(row, column);
    if (!text) {
        extractionMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return std::move(*text);
}

std::optional<std::int64_t> extractionOptionalInteger(const ResultRow& row, const char* column) {
    const SqlValue& value = extractionMappingValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    extractionMappingRefuse(column, QStringLiteral("not an integer"));
}

std::int64_t extractionInteger(const ResultRow& row, const char* column) {
    std::optional<std::int64_t> integer = extractionOptionalInteger(row, column);
    if (!integer) {
        extractionMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *integer;
}

int extractionSmallInteger(const ResultRow& row, const char* column) {
    const std::int64_t integer = extractionInteger(row, column);
    if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max()) {
        extractionMappingRefuse(column, QStringLiteral("out of range"));
    }
    return static_cast<int>(integer);
}

DomainId extractionIdOf(const QString& text, const char* column) {
    auto id = DomainId::parse(text);
    if (!id) {
        extractionMappingRefuse(column, id.error().message());
    }
    return *id;
}

std::optional<DomainId> extractionOptionalId(const ResultRow& row, const char* column) {
    std::optional<QString> text = extractionOptionalText(row, column);
    return text ? std::optional<DomainId>(extractionIdOf(*text, column)) : std::nullopt;
}

DomainId extractionId(const ResultRow& row, const char* column) {
    return extractionIdOf(extractionText(row, column), column);
}

std::optional<Instant> extractionOptionalInstant(const ResultRow& row, const char* column) {
    std::optional<QString> text = extractionOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto instant = readStoredInstant(*text);
    if (!instant) {
        extractionMappingRefuse(column, instant.error().message());
    }
    return *instant;
}

Instant extractionInstant(const ResultRow& row, const char* column) {
    std::optional<Instant> instant = extractionOptionalInstant(row, column);
    if (!instant) {
        extractionMappingRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return *instant;
}

template <typename E>
E extractionEnum(const ResultRow& row, const char* column,
                 std::optional<E> (*parse)(QStringView text)) {
    std::optional<E> value = parse(extractionText(row, column));
    if (!value) {
        extractionMappingRefuse(column, QStringLiteral("not a known value"));
    }
    return *value;
}

template <typename Record>
Record extractionChecked(std::expected<Record, domain::DomainError> record) {
    if (!record) {
        throw PersistenceException(InternalPersistenceError(
            record.error().name() + QStringLiteral(": ") + record.error().message()));
    }
    return std::move(*record);
}

QStringList extractionQualityCodes(const ResultRow& row) {
    const QString text = extractionText(row, "quality_codes_json");
    const auto parsed = base::readJson(text.toUtf8());
    if (!parsed) {
        extractionMappingRefuse("quality_codes_json", QStringLiteral("not JSON"));
    }
    const base::JsonArray* list = parsed->toArray();
    if (list == nullptr) {
        document_frame::refuse(document_frame::DocumentPersistenceFailureKind::persistence,
                               "document_candidate_quality_codes_corrupt");
    }
    QStringList codes;
    for (const base::JsonValue& element : *list) {
        const QString* code = element.toString();
        if (code == nullptr) {
            document_frame::refuse(document_frame::DocumentPersistenceFailureKind::persistence,
                                   "document_candidate_quality_codes_corrupt");
        }
        codes.append(*code);
    }
    return codes;
}

domain::DocumentExtractionJobRecord::Fields extractionJobFields(const ResultRow& row) {
    return {
        .id = extractionId(row, "id"),
        .portfolioId = extractionId(row, "portfolio_id"),
        .attachmentId = extractionId(row, "attachment_id"),
        .engineId = extractionText(row, "engine_id"),
        .engineVersion = extractionText(row, "engine_version"),
        .profileId = extractionText(row, "profile_id"),
        .profileVersion = extractionText(row, "profile_version"),
        .status = extractionEnum(row, "status", &domain::parseExtractionJobStatus),
        .pageCount = extractionSmallInteger(row, "page_count"),
        .reprocessesJobId = extractionOptionalId(row, "reprocesses_job_id"),
        .idempotencyKey = extractionText(row, "idempotency_key"),
        .safeFailureCode = extractionOptionalText(row, "safe_failure_code"),
        .createdAt = extractionInstant(row, "created_at"),
        .updatedAt = extractionInstant(row, "updated_at"),
        .completedAt = extractionOptionalInstant(row, "completed_at"),
    };
}

}  // namespace

domain::DocumentExtractionJobRecord jobFromPlainRow(const ResultRow& row) {
    return extractionChecked(domain::DocumentExtractionJobRecord::create(extractionJobFields(row)));
}

domain::DocumentExtractionJobRecord jobFromCheckpointRow(const ResultRow& row) {
    domain::DocumentExtractionJobRecord::Fields fields = extractionJobFields(row);
    if (!extractionMappingIsNull(row, "checkpoint_job_id")) {
        fields.checkpointRevisionId = extractionId(row, "checkpoint_revision_id");
        fields.inputPolicyVersion = extractionText(row, "checkpoint_input_policy_version");
        fields.normalizationVersion = extractionText(row, "checkpoint_normalization_version");
        fields.checkpointVersion = extractionInteger(row, "checkpoint_version");
        fields.serverResultSha256 =
            extractionOptionalText(row, "checkpoint_server_response_sha256");
    }
    return extractionChecked(domain::DocumentExtractionJobRecord::create(std::move(fields)));
}

std::optional<domain::DocumentExtractionJobRecord> jobWithCheckpoint(sqlite::Connection& connection,
                                                                     const DomainId& portfolioId,
                                                                     const DomainId& jobId) {
    const auto row = document_frame::oneRow(
        connection, QByteArray(kJobWithCheckpointSelect) + "WHERE j.portfolio_id = ? AND j.id = ?",
        portfolioId.text(), jobId.text());
    return row ? std::optional(jobFromCheckpointRow(*row)) : std::nullopt;
}

domain::DocumentPageRecord pageFromRow(const ResultRow& row) {
    const bool checkpointed = !extractionMappingIsNull(row, "checkpoint_page_id");
    return extractionChecked(domain::DocumentPageRecord::create({
        .id = extractionId(row, "id"),
        .jobId = extractionId(row, "job_id"),
        .pageIndex = extractionSmallInteger(row, "page_index"),
        .widthPixels = extractionSmallInteger(row, "width_pixels"),
        .heightPixels = extractionSmallInteger(row, "height_pixels"),
        .qualityState = extractionEnum(row, "quality_state", &domain::parseDocumentQualityState),
        .processingState = checkpointed ? extractionEnum(row, "checkpoint_processing_state",
                                                         &domain::parseDocumentPageProcessingState)
                                        : domain::DocumentPageProcessingState::complete,
        .timingBucket = checkpointed ? extractionEnum(row, "checkpoint_timing_bucket",
                                                      &domain::parseDocumentProcessingTimingBucket)
                                     : domain::DocumentProcessingTimingBucket::unavailable,
        .createdAt = extractionInstant(row, "created_at"),
    }));
}

CandidateAlternatives alternativesForJob(sqlite::Connection& connection, const DomainId& jobId) {
    CandidateAlternatives alternatives;
    for (const ResultRow& row : document_frame::allRows(
             connection,
             "SELECT a.candidate_id, a.alternative_candidate_id FROM "
             "document_candidate_alternatives a JOIN document_candidate_fields f ON f.id = "
             "a.candidate_id WHERE f.job_id = ? ORDER BY a.candidate_id, "
             "a.alternative_candidate_id",
             jobId.text())) {
        alternatives[extractionText(row, "candidate_id")].append(
            extractionId(row, "alternative_candidate_id"));
    }
    return alternatives;
}

domain::DocumentCandidateFieldRecord candidateFromRow(const ResultRow& row,
                                                      const QList<DomainId>& alternatives,
                                                      bool withKey) {
    const auto issueState =
        alternatives.isEmpty()
            ? extractionEnum(row, "issue_state", &domain::parseCandidateIssueState)
            : domain::CandidateIssueState::conflict;
    return extractionChecked(domain::DocumentCandidateFieldRecord::create({
        .id = extractionId(row, "id"),
        .jobId = extractionId(row, "job_id"),
        .pageId = extractionOptionalId(row, "page_id"),
        .fieldKind = extractionText(row, "field_kind"),
        .normalizedValue = extractionOptionalText(row, "normalized_value"),
        .safeDisplayValue = extractionOptionalText(row, "safe_display_value"),
        .sourceRegionJson = extractionOptionalText(row, "source_region_json"),
        .confidenceBasisPoints = extractionOptionalInteger(row, "confidence_basis_points"),
        .qualityState = extractionEnum(row, "quality_state", &domain::parseDocumentQualityState),
        .issueState = issueState,
        .reviewState = extractionEnum(row, "review_state", &domain::parseCandidateReviewState),
        .idempotencyKey =
            withKey ? extractionOptionalText(row, "candidate_idempotency_key") : std::nullopt,
        .valueType = extractionEnum(row, "value_type", &domain::parsePersistedCandidateValueType),
        .provenanceKind =
            extractionEnum(row, "provenance_kind", &domain::parsePersistedCandidateProvenanceKind),
        .ruleVersion = extractionText(row, "rule_version"),
        .qualityCodes = extractionQualityCodes(row),
        .conflictGroupKey = extractionOptionalText(row, "conflict_group_key"),
        .alternativeCandidateIds = alternatives,
        .disposition =
            extractionEnum(row, "disposition", &domain::parsePersistedCandidateDisposition),
        .createdAt = extractionInstant(row, "created_at"),
        .updatedAt = extractionInstant(row, "updated_at"),
    }));
}

}  // namespace corvel::data::extraction_mapping
