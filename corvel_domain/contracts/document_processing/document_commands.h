#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/document_processing/document_extraction_enums.h"
#include "corvel_domain/document_processing/document_server_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel::domain {

// Who changes document rows, under which audit correlation, and when.
struct DocumentMutationContext {
    DomainId portfolioId;
    DomainId auditCorrelationId;
    Instant occurredAt;
};

// The document repository checks every field of these commands itself and answers a
// DocumentPersistenceResult; the commands are plain values.

struct StartExtractionJobCommand {
    DocumentMutationContext context;
    DomainId attachmentId;
    DomainId attachmentRevisionId;
    QString engineId{};
    QString engineVersion{};
    QString profileId{};
    QString profileVersion{};
    QString inputPolicyVersion{};
    QString normalizationVersion{};
    int pageCount = 0;
    // A profile prefix such as "lan-receipt", ":" and the request id.
    QString idempotencyKey{};
    std::optional<DocumentServerResult> serverResult{};
};

struct RecordDocumentPageCommand {
    DocumentMutationContext context;
    DomainId jobId;
    int pageIndex = 0;
    int widthPixels = 0;
    int heightPixels = 0;
    DocumentQualityState qualityState = DocumentQualityState::clear;
    DocumentPageProcessingState processingState = DocumentPageProcessingState::complete;
    DocumentProcessingTimingBucket timingBucket = DocumentProcessingTimingBucket::unavailable;
};

struct DocumentCandidateBatchItem {
    // Names the item inside its batch only.
    QString localKey{};
    // Names the candidate within its job for every later repeat of the batch.
    QString idempotencyKey{};
    QString fieldKind{};
    PersistedCandidateValueType valueType = PersistedCandidateValueType::text;
    std::optional<QString> normalizedValue{};
    // {"x", "y", "width", "height"}.
    std::optional<QString> sourceRegionJson{};
    DocumentQualityState qualityState = DocumentQualityState::clear;
    CandidateIssueState issueState = CandidateIssueState::none;
    PersistedCandidateProvenanceKind provenanceKind = PersistedCandidateProvenanceKind::exact;
    QString ruleVersion{};
    QStringList qualityCodes{};
    std::optional<QString> conflictGroupKey{};
    // Local keys of other items of the same batch that compete with this one.
    QStringList alternativeLocalKeys{};
};

struct AddDocumentCandidateBatchCommand {
    DocumentMutationContext context;
    DomainId jobId;
    DomainId pageId;
    QList<DocumentCandidateBatchItem> items{};
    // partial when the page was only partly extracted, else complete.
    DocumentPageProcessingState pageState = DocumentPageProcessingState::complete;
};

struct CompleteExtractionJobCommand {
    static constexpr auto kCancelledCode = "document_extraction_cancelled";
    static constexpr auto kFailedCode = "document_extraction_failed";

    DocumentMutationContext context;
    DomainId jobId;
    ExtractionJobStatus status = ExtractionJobStatus::succeeded;
    std::optional<QString> safeFailureCode{};
    qint64 expectedCheckpointVersion = 1;

    // The failure code that goes with a final status: none on success.
    static std::optional<QString> safeFailureCodeFor(ExtractionJobStatus status);
};

struct ConfirmDocumentCandidateCommand {
    DocumentMutationContext context;
    DomainId candidateId;
    QString confirmedNormalizedValue{};
    bool explicitUserConfirmation = true;
    QString idempotencyKey{};

    // "batch:<batch id>:candidate:<candidate id>".
    static QString idempotencyKeyFor(const DomainId& batchId, const DomainId& candidateId);
};

struct DocumentConfirmationBatchDecisionInput {
    DomainId candidateId;
    PersistedCandidateDisposition expectedDisposition = PersistedCandidateDisposition::unresolved;
    PersistedCandidateDisposition finalDisposition = PersistedCandidateDisposition::unresolved;
    // Present only for accepted or edited decisions.
    std::optional<QString> finalNormalizedValue{};
};

struct DocumentConfirmationBatchIntentInput {
    DomainId intentId;
    // Required unless the intent is statementOnly.
    std::optional<DomainId> candidateId{};
    DocumentConfirmationRecordIntent intent = DocumentConfirmationRecordIntent::expense;
    QString componentRoleId{};
    std::optional<QString> categoryId{};
    QString componentDuplicateKey{};
};

struct CommitDocumentConfirmationBatchCommand {
    DocumentMutationContext context;
    // Becomes the batch's id.
    DomainId requestId;
    DomainId jobId;
    qint64 jobVersion = 1;
    DomainId attachmentRevisionId;
    QString sourceHash{};
    QString profileId{};
    QString profileVersion{};
    QString targetKind{};
    QString targetSnapshotJson{};
    QString targetFingerprint{};
    QString reviewFingerprint{};
    QList<DocumentConfirmationBatchDecisionInput> decisions{};
    QList<DocumentConfirmationBatchIntentInput> intents{};
    bool statementOnlyRetained = false;
    bool explicitUserConfirmation = true;
    // "document-confirmation:" and the request id.
    QString idempotencyKey{};
};

struct SaveDocumentMappingCommand {
    DocumentMutationContext context;
    // Absent creates a mapping; given, changes that mapping at exactly this version.
    std::optional<DomainId> mappingId{};
    std::optional<qint64> expectedVersion{};
    DocumentMappingKind kind = DocumentMappingKind::merchant;
    QString sourceKey{};
    DomainId targetRecordId;
    QString sourceProvenance{};
};

struct SetDocumentMappingArchiveCommand {
    DocumentMutationContext context;
    DomainId mappingId;
    bool archive = true;
};

}  // namespace corvel::domain
