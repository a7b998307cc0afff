#pragma once

#include "corvel_domain/document_processing/document_extraction_enums.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace corvel::domain {

// One extraction job of an attachment revision, as the document repository stores it.
class DocumentExtractionJobRecord {
public:
    static constexpr auto kLegacyVersion = "legacy";

    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        std::optional<DomainId> checkpointRevisionId{};
        QString engineId{};
        QString engineVersion{};
        QString profileId{};
        QString profileVersion{};
        // Rows written before checkpoints were kept carry these defaults.
        QString inputPolicyVersion = QString::fromLatin1(kLegacyVersion);
        QString normalizationVersion = QString::fromLatin1(kLegacyVersion);
        ExtractionJobStatus status = ExtractionJobStatus::pending;
        int pageCount = 0;
        qint64 checkpointVersion = 1;
        std::optional<DomainId> reprocessesJobId{};
        std::optional<QString> serverResultSha256{};
        QString idempotencyKey{};
        std::optional<QString> safeFailureCode{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> completedAt{};
    };

    // Refuses a negative page count, a checkpoint version below 1 and an idempotency key that
    // is empty or longer than 120 characters.
    static std::expected<DocumentExtractionJobRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentExtractionJobRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentPageRecord {
public:
    struct Fields {
        DomainId id;
        DomainId jobId;
        int pageIndex = 0;
        int widthPixels = 1;
        int heightPixels = 1;
        DocumentQualityState qualityState = DocumentQualityState::clear;
        DocumentPageProcessingState processingState = DocumentPageProcessingState::pending;
        DocumentProcessingTimingBucket timingBucket = DocumentProcessingTimingBucket::unavailable;
        Instant createdAt;
    };

    // Page index from 0, sizes from 1.
    static std::expected<DocumentPageRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentPageRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentCandidateFieldRecord {
public:
    struct Fields {
        DomainId id;
        DomainId jobId;
        std::optional<DomainId> pageId{};
        QString fieldKind{};
        std::optional<QString> normalizedValue{};
        std::optional<QString> safeDisplayValue{};
        std::optional<QString> sourceRegionJson{};
        std::optional<qint64> confidenceBasisPoints{};
        DocumentQualityState qualityState = DocumentQualityState::clear;
        CandidateIssueState issueState = CandidateIssueState::none;
        CandidateReviewState reviewState = CandidateReviewState::draft;
        std::optional<QString> idempotencyKey{};
        PersistedCandidateValueType valueType = PersistedCandidateValueType::text;
        PersistedCandidateProvenanceKind provenanceKind = PersistedCandidateProvenanceKind::exact;
        QString ruleVersion{};
        QStringList qualityCodes{};
        std::optional<QString> conflictGroupKey{};
        QList<DomainId> alternativeCandidateIds{};
        PersistedCandidateDisposition disposition = PersistedCandidateDisposition::unresolved;
        Instant createdAt;
        Instant updatedAt;
    };

    // Refuses a negative confidence and an idempotency key over 120 characters.
    static std::expected<DocumentCandidateFieldRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentCandidateFieldRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

}  // namespace corvel::domain
