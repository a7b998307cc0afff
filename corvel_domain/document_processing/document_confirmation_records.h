#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/document_processing/document_extraction_enums.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// The stored confirmation of one candidate value.
class DocumentConfirmationRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        DomainId jobId;
        DomainId candidateId;
        QString confirmedNormalizedValue{};
        std::optional<DomainId> mappingId{};
        std::optional<QString> mappingSnapshotJson{};
        DocumentConfirmationState state = DocumentConfirmationState::confirmed;
        QString idempotencyKey{};
        Instant confirmedAt;
        std::optional<Instant> postedAt{};
    };
    // Value at most 2,000 characters; key 1 to 120 characters.
    static std::expected<DocumentConfirmationRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentConfirmationRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentRecordLinkRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        DomainId confirmationId;
        DocumentRecordKind recordKind = DocumentRecordKind::expense;
        DomainId recordId;
        QString idempotencyKey{};
        Instant createdAt;
    };
    static std::expected<DocumentRecordLinkRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentRecordLinkRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentReminderRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        QString dueDate{};
        DocumentReminderState state = DocumentReminderState::pending;
        QString idempotencyKey{};
        DomainId auditCorrelationId;
        Instant createdAt;
        Instant updatedAt;
    };
    // The due date must be a "YYYY-MM-DD" date.
    static std::expected<DocumentReminderRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentReminderRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentConfirmationBatchDecisionRecord {
public:
    struct Fields {
        DomainId id;
        DomainId batchId;
        DomainId candidateId;
        PersistedCandidateDisposition expectedDisposition =
            PersistedCandidateDisposition::unresolved;
        PersistedCandidateDisposition finalDisposition = PersistedCandidateDisposition::unresolved;
        std::optional<QString> finalNormalizedValue{};
        std::optional<DomainId> confirmationId{};
        Instant createdAt;
    };
    static std::expected<DocumentConfirmationBatchDecisionRecord, DomainError> create(
        Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentConfirmationBatchDecisionRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentConfirmationBatchIntentRecord {
public:
    struct Fields {
        DomainId id;
        DomainId batchId;
        DomainId intentId;
        std::optional<DomainId> candidateId{};
        DocumentConfirmationRecordIntent intent = DocumentConfirmationRecordIntent::expense;
        QString componentRoleId{};
        std::optional<QString> categoryId{};
        QString componentDuplicateKey{};
        std::optional<DocumentRecordKind> recordKind{};
        std::optional<DomainId> recordId{};
        std::optional<DomainId> recordLinkId{};
        Instant createdAt;
    };
    // Role and category at most 120 characters, duplicate key at most 160.
    static std::expected<DocumentConfirmationBatchIntentRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentConfirmationBatchIntentRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DocumentConfirmationBatchRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId attachmentId;
        DomainId attachmentRevisionId;
        DomainId jobId;
        qint64 jobVersion = 1;
        QString profileId{};
        QString profileVersion{};
        QString sourceHash{};
        QString targetKind{};
        QString targetSnapshotJson{};
        QString targetFingerprint{};
        QString reviewFingerprint{};
        bool statementOnlyRetained = false;
        QString idempotencyKey{};
        DomainId auditCorrelationId;
        QList<DocumentConfirmationBatchDecisionRecord> decisions{};
        QList<DocumentConfirmationBatchIntentRecord> intents{};
        Instant createdAt;
    };
    // The lists are copied: later changes of the caller's lists do not reach the record.
    static std::expected<DocumentConfirmationBatchRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DocumentConfirmationBatchRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

}  // namespace corvel::domain
