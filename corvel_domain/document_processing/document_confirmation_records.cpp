#include "corvel_domain/document_processing/document_confirmation_records.h"

#include "corvel_domain/document_processing/record_checks.h"
#include "corvel_domain/core/local_date.h"

namespace corvel::domain {

using record_checks::Checks;

namespace {

constexpr qsizetype kMaxValue = 2000;
constexpr qsizetype kMaxConfirmationKey = 120;

}  // namespace

std::expected<DocumentConfirmationRecord, DomainError> DocumentConfirmationRecord::create(
    Fields fields) {
    return Checks()
        .maxLength("confirmedNormalizedValue", fields.confirmedNormalizedValue, kMaxValue)
        .key("idempotencyKey", fields.idempotencyKey, kMaxConfirmationKey)
        .finish(DocumentConfirmationRecord(std::move(fields)));
}

std::expected<DocumentRecordLinkRecord, DomainError> DocumentRecordLinkRecord::create(
    Fields fields) {
    return Checks()
        .key("idempotencyKey", fields.idempotencyKey, kMaxConfirmationKey)
        .finish(DocumentRecordLinkRecord(std::move(fields)));
}

std::expected<DocumentReminderRecord, DomainError> DocumentReminderRecord::create(Fields fields) {
    return Checks()
        .require("dueDate", LocalDate::parse(fields.dueDate).has_value(),
                 QStringLiteral("Invalid date."))
        .key("idempotencyKey", fields.idempotencyKey, kMaxConfirmationKey)
        .finish(DocumentReminderRecord(std::move(fields)));
}

std::expected<DocumentConfirmationBatchDecisionRecord, DomainError>
DocumentConfirmationBatchDecisionRecord::create(Fields fields) {
    return Checks()
        .maxLength("finalNormalizedValue", fields.finalNormalizedValue, kMaxValue)
        .finish(DocumentConfirmationBatchDecisionRecord(std::move(fields)));
}

std::expected<DocumentConfirmationBatchIntentRecord, DomainError>
DocumentConfirmationBatchIntentRecord::create(Fields fields) {
    return Checks()
        .maxLength("componentRoleId", fields.componentRoleId, 120)
        .maxLength("categoryId", fields.categoryId, 120)
        .maxLength("componentDuplicateKey", fields.componentDuplicateKey, 160)
        .finish(DocumentConfirmationBatchIntentRecord(std::move(fields)));
}

std::expected<DocumentConfirmationBatchRecord, DomainError> DocumentConfirmationBatchRecord::create(
    Fields fields) {
    return Checks()
        .key("idempotencyKey", fields.idempotencyKey, kMaxConfirmationKey)
        .atLeast("jobVersion", fields.jobVersion, 1)
        .finish(DocumentConfirmationBatchRecord(std::move(fields)));
}

}  // namespace corvel::domain
