#include "corvel_domain/document_processing/document_extraction_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kExtractionJobStatus[]{
    {ExtractionJobStatus::pending, "pending"},     {ExtractionJobStatus::running, "running"},
    {ExtractionJobStatus::succeeded, "succeeded"}, {ExtractionJobStatus::failed, "failed"},
    {ExtractionJobStatus::cancelled, "cancelled"},
};
constexpr base::EnumTextEntry kDocumentQualityState[]{
    {DocumentQualityState::clear, "clear"},
    {DocumentQualityState::lowConfidence, "lowConfidence"},
    {DocumentQualityState::unreadable, "unreadable"},
};
constexpr base::EnumTextEntry kDocumentPageProcessingState[]{
    {DocumentPageProcessingState::pending, "pending"},
    {DocumentPageProcessingState::processing, "processing"},
    {DocumentPageProcessingState::complete, "complete"},
    {DocumentPageProcessingState::partial, "partial"},
    {DocumentPageProcessingState::failed, "failed"},
};
constexpr base::EnumTextEntry kDocumentProcessingTimingBucket[]{
    {DocumentProcessingTimingBucket::under100Milliseconds, "under100Milliseconds"},
    {DocumentProcessingTimingBucket::under500Milliseconds, "under500Milliseconds"},
    {DocumentProcessingTimingBucket::under2Seconds, "under2Seconds"},
    {DocumentProcessingTimingBucket::twoSecondsOrMore, "twoSecondsOrMore"},
    {DocumentProcessingTimingBucket::unavailable, "unavailable"},
};
constexpr base::EnumTextEntry kCandidateIssueState[]{
    {CandidateIssueState::none, "none"},
    {CandidateIssueState::missing, "missing"},
    {CandidateIssueState::conflict, "conflict"},
};
constexpr base::EnumTextEntry kCandidateReviewState[]{
    {CandidateReviewState::draft, "draft"},
    {CandidateReviewState::confirmed, "confirmed"},
    {CandidateReviewState::rejected, "rejected"},
};
constexpr base::EnumTextEntry kPersistedCandidateValueType[]{
    {PersistedCandidateValueType::text, "text"},
    {PersistedCandidateValueType::integerMinorUnits, "integer_minor_units", "integerMinorUnits"},
    {PersistedCandidateValueType::localDate, "local_date", "localDate"},
    {PersistedCandidateValueType::localDatePeriod, "local_date_period", "localDatePeriod"},
    {PersistedCandidateValueType::quantity, "quantity"},
    {PersistedCandidateValueType::stableIdentifier, "stable_identifier", "stableIdentifier"},
};
constexpr base::EnumTextEntry kPersistedCandidateProvenanceKind[]{
    {PersistedCandidateProvenanceKind::exact, "exact"},
    {PersistedCandidateProvenanceKind::heuristic, "heuristic"},
    {PersistedCandidateProvenanceKind::derived, "derived"},
};
constexpr base::EnumTextEntry kPersistedCandidateDisposition[]{
    {PersistedCandidateDisposition::unresolved, "unresolved"},
    {PersistedCandidateDisposition::accepted, "accepted"},
    {PersistedCandidateDisposition::edited, "edited"},
    {PersistedCandidateDisposition::rejected, "rejected"},
    {PersistedCandidateDisposition::notApplicable, "not_applicable", "notApplicable"},
};
constexpr base::EnumTextEntry kDocumentConfirmationRecordIntent[]{
    {DocumentConfirmationRecordIntent::expense, "expense"},
    {DocumentConfirmationRecordIntent::cashMovement, "cash_movement", "cashMovement"},
    {DocumentConfirmationRecordIntent::supportingAttachment, "supporting_attachment",
     "supportingAttachment"},
    {DocumentConfirmationRecordIntent::reminder, "reminder"},
    {DocumentConfirmationRecordIntent::statementOnly, "statement_only", "statementOnly"},
};
constexpr base::EnumTextEntry kDocumentConfirmationState[]{
    {DocumentConfirmationState::confirmed, "confirmed"},
    {DocumentConfirmationState::posted, "posted"},
};
constexpr base::EnumTextEntry kDocumentRecordKind[]{
    {DocumentRecordKind::expense, "expense"},
    {DocumentRecordKind::income, "income"},
    {DocumentRecordKind::statement, "statement"},
};
constexpr base::EnumTextEntry kDocumentReminderState[]{
    {DocumentReminderState::pending, "pending"},
    {DocumentReminderState::completed, "completed"},
    {DocumentReminderState::cancelled, "cancelled"},
};
constexpr base::EnumTextEntry kDocumentMappingKind[]{
    {DocumentMappingKind::merchant, "merchant"},
    {DocumentMappingKind::provider, "provider"},
    {DocumentMappingKind::category, "category"},
    {DocumentMappingKind::property, "property"},
};
constexpr base::EnumTextEntry kDocumentMappingStatus[]{
    {DocumentMappingStatus::active, "active"},
    {DocumentMappingStatus::archived, "archived"},
};

}  // namespace

base::EnumTextTable enumTextTable(ExtractionJobStatus) {
    return {"ExtractionJobStatus", kExtractionJobStatus};
}

base::EnumTextTable enumTextTable(DocumentQualityState) {
    return {"DocumentQualityState", kDocumentQualityState};
}

base::EnumTextTable enumTextTable(DocumentPageProcessingState) {
    return {"DocumentPageProcessingState", kDocumentPageProcessingState};
}

base::EnumTextTable enumTextTable(DocumentProcessingTimingBucket) {
    return {"DocumentProcessingTimingBucket", kDocumentProcessingTimingBucket};
}

base::EnumTextTable enumTextTable(CandidateIssueState) {
    return {"CandidateIssueState", kCandidateIssueState};
}

base::EnumTextTable enumTextTable(CandidateReviewState) {
    return {"CandidateReviewState", kCandidateReviewState};
}

base::EnumTextTable enumTextTable(PersistedCandidateValueType) {
    return {"PersistedCandidateValueType", kPersistedCandidateValueType};
}

base::EnumTextTable enumTextTable(PersistedCandidateProvenanceKind) {
    return {"PersistedCandidateProvenanceKind", kPersistedCandidateProvenanceKind};
}

base::EnumTextTable enumTextTable(PersistedCandidateDisposition) {
    return {"PersistedCandidateDisposition", kPersistedCandidateDisposition};
}

base::EnumTextTable enumTextTable(DocumentConfirmationRecordIntent) {
    return {"DocumentConfirmationRecordIntent", kDocumentConfirmationRecordIntent};
}

base::EnumTextTable enumTextTable(DocumentConfirmationState) {
    return {"DocumentConfirmationState", kDocumentConfirmationState};
}

base::EnumTextTable enumTextTable(DocumentRecordKind) {
    return {"DocumentRecordKind", kDocumentRecordKind};
}

base::EnumTextTable enumTextTable(DocumentReminderState) {
    return {"DocumentReminderState", kDocumentReminderState};
}

base::EnumTextTable enumTextTable(DocumentMappingKind) {
    return {"DocumentMappingKind", kDocumentMappingKind};
}

base::EnumTextTable enumTextTable(DocumentMappingStatus) {
    return {"DocumentMappingStatus", kDocumentMappingStatus};
}

std::optional<ExtractionJobStatus> parseExtractionJobStatus(QStringView text) {
    return base::parseEnumText<ExtractionJobStatus>(text);
}
std::optional<DocumentQualityState> parseDocumentQualityState(QStringView text) {
    return base::parseEnumText<DocumentQualityState>(text);
}
std::optional<DocumentPageProcessingState> parseDocumentPageProcessingState(QStringView text) {
    return base::parseEnumText<DocumentPageProcessingState>(text);
}
std::optional<DocumentProcessingTimingBucket> parseDocumentProcessingTimingBucket(
    QStringView text) {
    return base::parseEnumText<DocumentProcessingTimingBucket>(text);
}
std::optional<CandidateIssueState> parseCandidateIssueState(QStringView text) {
    return base::parseEnumText<CandidateIssueState>(text);
}
std::optional<CandidateReviewState> parseCandidateReviewState(QStringView text) {
    return base::parseEnumText<CandidateReviewState>(text);
}
std::optional<PersistedCandidateValueType> parsePersistedCandidateValueType(QStringView text) {
    return base::parseEnumText<PersistedCandidateValueType>(text);
}
std::optional<PersistedCandidateProvenanceKind> parsePersistedCandidateProvenanceKind(
    QStringView text) {
    return base::parseEnumText<PersistedCandidateProvenanceKind>(text);
}
std::optional<PersistedCandidateDisposition> parsePersistedCandidateDisposition(QStringView text) {
    return base::parseEnumText<PersistedCandidateDisposition>(text);
}
std::optional<DocumentConfirmationRecordIntent> parseDocumentConfirmationRecordIntent(
    QStringView text) {
    return base::parseEnumText<DocumentConfirmationRecordIntent>(text);
}
std::optional<DocumentConfirmationState> parseDocumentConfirmationState(QStringView text) {
    return base::parseEnumText<DocumentConfirmationState>(text);
}
std::optional<DocumentRecordKind> parseDocumentRecordKind(QStringView text) {
    return base::parseEnumText<DocumentRecordKind>(text);
}
std::optional<DocumentReminderState> parseDocumentReminderState(QStringView text) {
    return base::parseEnumText<DocumentReminderState>(text);
}
std::optional<DocumentMappingKind> parseDocumentMappingKind(QStringView text) {
    return base::parseEnumText<DocumentMappingKind>(text);
}
std::optional<DocumentMappingStatus> parseDocumentMappingStatus(QStringView text) {
    return base::parseEnumText<DocumentMappingStatus>(text);
}

}  // namespace corvel::domain
