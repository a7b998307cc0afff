#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Enumerations of extraction jobs, candidates and confirmations. The enumeration text is the text
// kept in tables and replica values (the wire name where one exists, else the value name);
// parse followed by the enumeration name reads it back exactly.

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

std::optional<ExtractionJobStatus> parseExtractionJobStatus(QStringView text);
std::optional<DocumentQualityState> parseDocumentQualityState(QStringView text);
std::optional<DocumentPageProcessingState> parseDocumentPageProcessingState(QStringView text);
std::optional<DocumentProcessingTimingBucket> parseDocumentProcessingTimingBucket(QStringView text);
std::optional<CandidateIssueState> parseCandidateIssueState(QStringView text);
std::optional<CandidateReviewState> parseCandidateReviewState(QStringView text);
std::optional<PersistedCandidateValueType> parsePersistedCandidateValueType(QStringView text);
std::optional<PersistedCandidateProvenanceKind> parsePersistedCandidateProvenanceKind(
    QStringView text);
std::optional<PersistedCandidateDisposition> parsePersistedCandidateDisposition(QStringView text);
std::optional<DocumentConfirmationRecordIntent> parseDocumentConfirmationRecordIntent(
    QStringView text);
std::optional<DocumentConfirmationState> parseDocumentConfirmationState(QStringView text);
std::optional<DocumentRecordKind> parseDocumentRecordKind(QStringView text);
std::optional<DocumentReminderState> parseDocumentReminderState(QStringView text);
std::optional<DocumentMappingKind> parseDocumentMappingKind(QStringView text);
std::optional<DocumentMappingStatus> parseDocumentMappingStatus(QStringView text);

base::EnumTextTable enumTextTable(ExtractionJobStatus);
base::EnumTextTable enumTextTable(DocumentQualityState);
base::EnumTextTable enumTextTable(DocumentPageProcessingState);
base::EnumTextTable enumTextTable(DocumentProcessingTimingBucket);
base::EnumTextTable enumTextTable(CandidateIssueState);
base::EnumTextTable enumTextTable(CandidateReviewState);
base::EnumTextTable enumTextTable(PersistedCandidateValueType);
base::EnumTextTable enumTextTable(PersistedCandidateProvenanceKind);
base::EnumTextTable enumTextTable(PersistedCandidateDisposition);
base::EnumTextTable enumTextTable(DocumentConfirmationRecordIntent);
base::EnumTextTable enumTextTable(DocumentConfirmationState);
base::EnumTextTable enumTextTable(DocumentRecordKind);
base::EnumTextTable enumTextTable(DocumentReminderState);
base::EnumTextTable enumTextTable(DocumentMappingKind);
base::EnumTextTable enumTextTable(DocumentMappingStatus);

}  // namespace corvel::domain
