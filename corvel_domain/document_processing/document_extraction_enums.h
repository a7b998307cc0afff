#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Enumerations of extraction jobs, candidates and confirmations. storedName gives the text kept
// in tables and replica values (the wire name where one exists, else the value name);
// parse followed by the enumeration name reads it back exactly. textForm gives "Enum.value".

enum class ExtractionJobStatus { pending, running, succeeded, failed, cancelled };
enum class DocumentQualityState { clear, lowConfidence, unreadable };
enum class DocumentPageProcessingState { pending, processing, complete, partial, failed };
enum class DocumentProcessingTimingBucket {
    under100Milliseconds,
    under500Milliseconds,
    under2Seconds,
    twoSecondsOrMore,
    unavailable
};
enum class CandidateIssueState { none, missing, conflict };
enum class CandidateReviewState { draft, confirmed, rejected };
enum class PersistedCandidateValueType {
    text,
    integerMinorUnits,
    localDate,
    localDatePeriod,
    quantity,
    stableIdentifier
};
enum class PersistedCandidateProvenanceKind { exact, heuristic, derived };
enum class PersistedCandidateDisposition { unresolved, accepted, edited, rejected, notApplicable };
enum class DocumentConfirmationRecordIntent {
    expense,
    cashMovement,
    supportingAttachment,
    reminder,
    statementOnly
};
enum class DocumentConfirmationState { confirmed, posted };
enum class DocumentRecordKind { expense, income, statement };
enum class DocumentReminderState { pending, completed, cancelled };
enum class DocumentMappingKind { merchant, provider, category, property };
enum class DocumentMappingStatus { active, archived };

QString storedName(ExtractionJobStatus value);
QString textForm(ExtractionJobStatus value);
std::optional<ExtractionJobStatus> parseExtractionJobStatus(QStringView text);
QString storedName(DocumentQualityState value);
QString textForm(DocumentQualityState value);
std::optional<DocumentQualityState> parseDocumentQualityState(QStringView text);
QString storedName(DocumentPageProcessingState value);
QString textForm(DocumentPageProcessingState value);
std::optional<DocumentPageProcessingState> parseDocumentPageProcessingState(QStringView text);
QString storedName(DocumentProcessingTimingBucket value);
QString textForm(DocumentProcessingTimingBucket value);
std::optional<DocumentProcessingTimingBucket> parseDocumentProcessingTimingBucket(QStringView text);
QString storedName(CandidateIssueState value);
QString textForm(CandidateIssueState value);
std::optional<CandidateIssueState> parseCandidateIssueState(QStringView text);
QString storedName(CandidateReviewState value);
QString textForm(CandidateReviewState value);
std::optional<CandidateReviewState> parseCandidateReviewState(QStringView text);
QString storedName(PersistedCandidateValueType value);
QString textForm(PersistedCandidateValueType value);
std::optional<PersistedCandidateValueType> parsePersistedCandidateValueType(QStringView text);
QString storedName(PersistedCandidateProvenanceKind value);
QString textForm(PersistedCandidateProvenanceKind value);
std::optional<PersistedCandidateProvenanceKind> parsePersistedCandidateProvenanceKind(
    QStringView text);
QString storedName(PersistedCandidateDisposition value);
QString textForm(PersistedCandidateDisposition value);
std::optional<PersistedCandidateDisposition> parsePersistedCandidateDisposition(QStringView text);
QString storedName(DocumentConfirmationRecordIntent value);
QString textForm(DocumentConfirmationRecordIntent value);
std::optional<DocumentConfirmationRecordIntent> parseDocumentConfirmationRecordIntent(
    QStringView text);
QString storedName(DocumentConfirmationState value);
QString textForm(DocumentConfirmationState value);
std::optional<DocumentConfirmationState> parseDocumentConfirmationState(QStringView text);
QString storedName(DocumentRecordKind value);
QString textForm(DocumentRecordKind value);
std::optional<DocumentRecordKind> parseDocumentRecordKind(QStringView text);
QString storedName(DocumentReminderState value);
QString textForm(DocumentReminderState value);
std::optional<DocumentReminderState> parseDocumentReminderState(QStringView text);
QString storedName(DocumentMappingKind value);
QString textForm(DocumentMappingKind value);
std::optional<DocumentMappingKind> parseDocumentMappingKind(QStringView text);
QString storedName(DocumentMappingStatus value);
QString textForm(DocumentMappingStatus value);
std::optional<DocumentMappingStatus> parseDocumentMappingStatus(QStringView text);

}  // namespace corvel::domain
