#include "corvel_domain/document_processing/document_extraction_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<ExtractionJobStatus, 5> kExtractionJobStatus{{
    {ExtractionJobStatus::pending, "pending"},
    {ExtractionJobStatus::running, "running"},
    {ExtractionJobStatus::succeeded, "succeeded"},
    {ExtractionJobStatus::failed, "failed"},
    {ExtractionJobStatus::cancelled, "cancelled"},
}};
constexpr EnumTexts<ExtractionJobStatus, 5> kExtractionJobStatusNames{{
    {ExtractionJobStatus::pending, "pending"},
    {ExtractionJobStatus::running, "running"},
    {ExtractionJobStatus::succeeded, "succeeded"},
    {ExtractionJobStatus::failed, "failed"},
    {ExtractionJobStatus::cancelled, "cancelled"},
}};
constexpr EnumTexts<DocumentQualityState, 3> kDocumentQualityState{{
    {DocumentQualityState::clear, "clear"},
    {DocumentQualityState::lowConfidence, "lowConfidence"},
    {DocumentQualityState::unreadable, "unreadable"},
}};
constexpr EnumTexts<DocumentQualityState, 3> kDocumentQualityStateNames{{
    {DocumentQualityState::clear, "clear"},
    {DocumentQualityState::lowConfidence, "lowConfidence"},
    {DocumentQualityState::unreadable, "unreadable"},
}};
constexpr EnumTexts<DocumentPageProcessingState, 5> kDocumentPageProcessingState{{
    {DocumentPageProcessingState::pending, "pending"},
    {DocumentPageProcessingState::processing, "processing"},
    {DocumentPageProcessingState::complete, "complete"},
    {DocumentPageProcessingState::partial, "partial"},
    {DocumentPageProcessingState::failed, "failed"},
}};
constexpr EnumTexts<DocumentPageProcessingState, 5> kDocumentPageProcessingStateNames{{
    {DocumentPageProcessingState::pending, "pending"},
    {DocumentPageProcessingState::processing, "processing"},
    {DocumentPageProcessingState::complete, "complete"},
    {DocumentPageProcessingState::partial, "partial"},
    {DocumentPageProcessingState::failed, "failed"},
}};
constexpr EnumTexts<DocumentProcessingTimingBucket, 5> kDocumentProcessingTimingBucket{{
    {DocumentProcessingTimingBucket::under100Milliseconds, "under100Milliseconds"},
    {DocumentProcessingTimingBucket::under500Milliseconds, "under500Milliseconds"},
    {DocumentProcessingTimingBucket::under2Seconds, "under2Seconds"},
    {DocumentProcessingTimingBucket::twoSecondsOrMore, "twoSecondsOrMore"},
    {DocumentProcessingTimingBucket::unavailable, "unavailable"},
}};
constexpr EnumTexts<DocumentProcessingTimingBucket, 5> kDocumentProcessingTimingBucketNames{{
    {DocumentProcessingTimingBucket::under100Milliseconds, "under100Milliseconds"},
    {DocumentProcessingTimingBucket::under500Milliseconds, "under500Milliseconds"},
    {DocumentProcessingTimingBucket::under2Seconds, "under2Seconds"},
    {DocumentProcessingTimingBucket::twoSecondsOrMore, "twoSecondsOrMore"},
    {DocumentProcessingTimingBucket::unavailable, "unavailable"},
}};
constexpr EnumTexts<CandidateIssueState, 3> kCandidateIssueState{{
    {CandidateIssueState::none, "none"},
    {CandidateIssueState::missing, "missing"},
    {CandidateIssueState::conflict, "conflict"},
}};
constexpr EnumTexts<CandidateIssueState, 3> kCandidateIssueStateNames{{
    {CandidateIssueState::none, "none"},
    {CandidateIssueState::missing, "missing"},
    {CandidateIssueState::conflict, "conflict"},
}};
constexpr EnumTexts<CandidateReviewState, 3> kCandidateReviewState{{
    {CandidateReviewState::draft, "draft"},
    {CandidateReviewState::confirmed, "confirmed"},
    {CandidateReviewState::rejected, "rejected"},
}};
constexpr EnumTexts<CandidateReviewState, 3> kCandidateReviewStateNames{{
    {CandidateReviewState::draft, "draft"},
    {CandidateReviewState::confirmed, "confirmed"},
    {CandidateReviewState::rejected, "rejected"},
}};
constexpr EnumTexts<PersistedCandidateValueType, 6> kPersistedCandidateValueType{{
    {PersistedCandidateValueType::text, "text"},
    {PersistedCandidateValueType::integerMinorUnits, "integer_minor_units"},
    {PersistedCandidateValueType::localDate, "local_date"},
    {PersistedCandidateValueType::localDatePeriod, "local_date_period"},
    {PersistedCandidateValueType::quantity, "quantity"},
    {PersistedCandidateValueType::stableIdentifier, "stable_identifier"},
}};
constexpr EnumTexts<PersistedCandidateValueType, 6> kPersistedCandidateValueTypeNames{{
    {PersistedCandidateValueType::text, "text"},
    {PersistedCandidateValueType::integerMinorUnits, "integerMinorUnits"},
    {PersistedCandidateValueType::localDate, "localDate"},
    {PersistedCandidateValueType::localDatePeriod, "localDatePeriod"},
    {PersistedCandidateValueType::quantity, "quantity"},
    {PersistedCandidateValueType::stableIdentifier, "stableIdentifier"},
}};
constexpr EnumTexts<PersistedCandidateProvenanceKind, 3> kPersistedCandidateProvenanceKind{{
    {PersistedCandidateProvenanceKind::exact, "exact"},
    {PersistedCandidateProvenanceKind::heuristic, "heuristic"},
    {PersistedCandidateProvenanceKind::derived, "derived"},
}};
constexpr EnumTexts<PersistedCandidateProvenanceKind, 3> kPersistedCandidateProvenanceKindNames{{
    {PersistedCandidateProvenanceKind::exact, "exact"},
    {PersistedCandidateProvenanceKind::heuristic, "heuristic"},
    {PersistedCandidateProvenanceKind::derived, "derived"},
}};
constexpr EnumTexts<PersistedCandidateDisposition, 5> kPersistedCandidateDisposition{{
    {PersistedCandidateDisposition::unresolved, "unresolved"},
    {PersistedCandidateDisposition::accepted, "accepted"},
    {PersistedCandidateDisposition::edited, "edited"},
    {PersistedCandidateDisposition::rejected, "rejected"},
    {PersistedCandidateDisposition::notApplicable, "not_applicable"},
}};
constexpr EnumTexts<PersistedCandidateDisposition, 5> kPersistedCandidateDispositionNames{{
    {PersistedCandidateDisposition::unresolved, "unresolved"},
    {PersistedCandidateDisposition::accepted, "accepted"},
    {PersistedCandidateDisposition::edited, "edited"},
    {PersistedCandidateDisposition::rejected, "rejected"},
    {PersistedCandidateDisposition::notApplicable, "notApplicable"},
}};
constexpr EnumTexts<DocumentConfirmationRecordIntent, 5> kDocumentConfirmationRecordIntent{{
    {DocumentConfirmationRecordIntent::expense, "expense"},
    {DocumentConfirmationRecordIntent::cashMovement, "cash_movement"},
    {DocumentConfirmationRecordIntent::supportingAttachment, "supporting_attachment"},
    {DocumentConfirmationRecordIntent::reminder, "reminder"},
    {DocumentConfirmationRecordIntent::statementOnly, "statement_only"},
}};
constexpr EnumTexts<DocumentConfirmationRecordIntent, 5> kDocumentConfirmationRecordIntentNames{{
    {DocumentConfirmationRecordIntent::expense, "expense"},
    {DocumentConfirmationRecordIntent::cashMovement, "cashMovement"},
    {DocumentConfirmationRecordIntent::supportingAttachment, "supportingAttachment"},
    {DocumentConfirmationRecordIntent::reminder, "reminder"},
    {DocumentConfirmationRecordIntent::statementOnly, "statementOnly"},
}};
constexpr EnumTexts<DocumentConfirmationState, 2> kDocumentConfirmationState{{
    {DocumentConfirmationState::confirmed, "confirmed"},
    {DocumentConfirmationState::posted, "posted"},
}};
constexpr EnumTexts<DocumentConfirmationState, 2> kDocumentConfirmationStateNames{{
    {DocumentConfirmationState::confirmed, "confirmed"},
    {DocumentConfirmationState::posted, "posted"},
}};
constexpr EnumTexts<DocumentRecordKind, 3> kDocumentRecordKind{{
    {DocumentRecordKind::expense, "expense"},
    {DocumentRecordKind::income, "income"},
    {DocumentRecordKind::statement, "statement"},
}};
constexpr EnumTexts<DocumentRecordKind, 3> kDocumentRecordKindNames{{
    {DocumentRecordKind::expense, "expense"},
    {DocumentRecordKind::income, "income"},
    {DocumentRecordKind::statement, "statement"},
}};
constexpr EnumTexts<DocumentReminderState, 3> kDocumentReminderState{{
    {DocumentReminderState::pending, "pending"},
    {DocumentReminderState::completed, "completed"},
    {DocumentReminderState::cancelled, "cancelled"},
}};
constexpr EnumTexts<DocumentReminderState, 3> kDocumentReminderStateNames{{
    {DocumentReminderState::pending, "pending"},
    {DocumentReminderState::completed, "completed"},
    {DocumentReminderState::cancelled, "cancelled"},
}};
constexpr EnumTexts<DocumentMappingKind, 4> kDocumentMappingKind{{
    {DocumentMappingKind::merchant, "merchant"},
    {DocumentMappingKind::provider, "provider"},
    {DocumentMappingKind::category, "category"},
    {DocumentMappingKind::property, "property"},
}};
constexpr EnumTexts<DocumentMappingKind, 4> kDocumentMappingKindNames{{
    {DocumentMappingKind::merchant, "merchant"},
    {DocumentMappingKind::provider, "provider"},
    {DocumentMappingKind::category, "category"},
    {DocumentMappingKind::property, "property"},
}};
constexpr EnumTexts<DocumentMappingStatus, 2> kDocumentMappingStatus{{
    {DocumentMappingStatus::active, "active"},
    {DocumentMappingStatus::archived, "archived"},
}};
constexpr EnumTexts<DocumentMappingStatus, 2> kDocumentMappingStatusNames{{
    {DocumentMappingStatus::active, "active"},
    {DocumentMappingStatus::archived, "archived"},
}};

}  // namespace

QString storedName(ExtractionJobStatus value) {
    return enumText(kExtractionJobStatus, value);
}
QString textForm(ExtractionJobStatus value) {
    return QStringLiteral("ExtractionJobStatus.") + enumText(kExtractionJobStatusNames, value);
}
std::optional<ExtractionJobStatus> parseExtractionJobStatus(QStringView text) {
    return enumFromText(kExtractionJobStatus, text);
}
QString storedName(DocumentQualityState value) {
    return enumText(kDocumentQualityState, value);
}
QString textForm(DocumentQualityState value) {
    return QStringLiteral("DocumentQualityState.") + enumText(kDocumentQualityStateNames, value);
}
std::optional<DocumentQualityState> parseDocumentQualityState(QStringView text) {
    return enumFromText(kDocumentQualityState, text);
}
QString storedName(DocumentPageProcessingState value) {
    return enumText(kDocumentPageProcessingState, value);
}
QString textForm(DocumentPageProcessingState value) {
    return QStringLiteral("DocumentPageProcessingState.") +
           enumText(kDocumentPageProcessingStateNames, value);
}
std::optional<DocumentPageProcessingState> parseDocumentPageProcessingState(QStringView text) {
    return enumFromText(kDocumentPageProcessingState, text);
}
QString storedName(DocumentProcessingTimingBucket value) {
    return enumText(kDocumentProcessingTimingBucket, value);
}
QString textForm(DocumentProcessingTimingBucket value) {
    return QStringLiteral("DocumentProcessingTimingBucket.") +
           enumText(kDocumentProcessingTimingBucketNames, value);
}
std::optional<DocumentProcessingTimingBucket> parseDocumentProcessingTimingBucket(
    QStringView text) {
    return enumFromText(kDocumentProcessingTimingBucket, text);
}
QString storedName(CandidateIssueState value) {
    return enumText(kCandidateIssueState, value);
}
QString textForm(CandidateIssueState value) {
    return QStringLiteral("CandidateIssueState.") + enumText(kCandidateIssueStateNames, value);
}
std::optional<CandidateIssueState> parseCandidateIssueState(QStringView text) {
    return enumFromText(kCandidateIssueState, text);
}
QString storedName(CandidateReviewState value) {
    return enumText(kCandidateReviewState, value);
}
QString textForm(CandidateReviewState value) {
    return QStringLiteral("CandidateReviewState.") + enumText(kCandidateReviewStateNames, value);
}
std::optional<CandidateReviewState> parseCandidateReviewState(QStringView text) {
    return enumFromText(kCandidateReviewState, text);
}
QString storedName(PersistedCandidateValueType value) {
    return enumText(kPersistedCandidateValueType, value);
}
QString textForm(PersistedCandidateValueType value) {
    return QStringLiteral("PersistedCandidateValueType.") +
           enumText(kPersistedCandidateValueTypeNames, value);
}
std::optional<PersistedCandidateValueType> parsePersistedCandidateValueType(QStringView text) {
    return enumFromText(kPersistedCandidateValueType, text);
}
QString storedName(PersistedCandidateProvenanceKind value) {
    return enumText(kPersistedCandidateProvenanceKind, value);
}
QString textForm(PersistedCandidateProvenanceKind value) {
    return QStringLiteral("PersistedCandidateProvenanceKind.") +
           enumText(kPersistedCandidateProvenanceKindNames, value);
}
std::optional<PersistedCandidateProvenanceKind> parsePersistedCandidateProvenanceKind(
    QStringView text) {
    return enumFromText(kPersistedCandidateProvenanceKind, text);
}
QString storedName(PersistedCandidateDisposition value) {
    return enumText(kPersistedCandidateDisposition, value);
}
QString textForm(PersistedCandidateDisposition value) {
    return QStringLiteral("PersistedCandidateDisposition.") +
           enumText(kPersistedCandidateDispositionNames, value);
}
std::optional<PersistedCandidateDisposition> parsePersistedCandidateDisposition(QStringView text) {
    return enumFromText(kPersistedCandidateDisposition, text);
}
QString storedName(DocumentConfirmationRecordIntent value) {
    return enumText(kDocumentConfirmationRecordIntent, value);
}
QString textForm(DocumentConfirmationRecordIntent value) {
    return QStringLiteral("DocumentConfirmationRecordIntent.") +
           enumText(kDocumentConfirmationRecordIntentNames, value);
}
std::optional<DocumentConfirmationRecordIntent> parseDocumentConfirmationRecordIntent(
    QStringView text) {
    return enumFromText(kDocumentConfirmationRecordIntent, text);
}
QString storedName(DocumentConfirmationState value) {
    return enumText(kDocumentConfirmationState, value);
}
QString textForm(DocumentConfirmationState value) {
    return QStringLiteral("DocumentConfirmationState.") +
           enumText(kDocumentConfirmationStateNames, value);
}
std::optional<DocumentConfirmationState> parseDocumentConfirmationState(QStringView text) {
    return enumFromText(kDocumentConfirmationState, text);
}
QString storedName(DocumentRecordKind value) {
    return enumText(kDocumentRecordKind, value);
}
QString textForm(DocumentRecordKind value) {
    return QStringLiteral("DocumentRecordKind.") + enumText(kDocumentRecordKindNames, value);
}
std::optional<DocumentRecordKind> parseDocumentRecordKind(QStringView text) {
    return enumFromText(kDocumentRecordKind, text);
}
QString storedName(DocumentReminderState value) {
    return enumText(kDocumentReminderState, value);
}
QString textForm(DocumentReminderState value) {
    return QStringLiteral("DocumentReminderState.") + enumText(kDocumentReminderStateNames, value);
}
std::optional<DocumentReminderState> parseDocumentReminderState(QStringView text) {
    return enumFromText(kDocumentReminderState, text);
}
QString storedName(DocumentMappingKind value) {
    return enumText(kDocumentMappingKind, value);
}
QString textForm(DocumentMappingKind value) {
    return QStringLiteral("DocumentMappingKind.") + enumText(kDocumentMappingKindNames, value);
}
std::optional<DocumentMappingKind> parseDocumentMappingKind(QStringView text) {
    return enumFromText(kDocumentMappingKind, text);
}
QString storedName(DocumentMappingStatus value) {
    return enumText(kDocumentMappingStatus, value);
}
QString textForm(DocumentMappingStatus value) {
    return QStringLiteral("DocumentMappingStatus.") + enumText(kDocumentMappingStatusNames, value);
}
std::optional<DocumentMappingStatus> parseDocumentMappingStatus(QStringView text) {
    return enumFromText(kDocumentMappingStatus, text);
}

}  // namespace corvel::domain
