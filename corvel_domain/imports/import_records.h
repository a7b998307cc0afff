#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/imports/import_enums.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// One imported file.
class ImportBatchRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString sourceProfileId{};
        QString sourceProfileVersion{};
        QString fileHash{};
        ImportDuplicateDecision duplicateDecision = ImportDuplicateDecision::none;
        ImportPreviewStatus previewStatus = ImportPreviewStatus::ready;
        ImportCommitStatus commitStatus = ImportCommitStatus::pending;
        ImportRollbackStatus rollbackStatus = ImportRollbackStatus::notRequested;
        QString idempotencyKey{};
        std::optional<QString> commitIdempotencyKey{};
        std::optional<QString> rollbackIdempotencyKey{};
        std::optional<QString> safeFailureCode{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> committedAt{};
        std::optional<Instant> rolledBackAt{};
    };
    // Profile id at most 80 characters, its version 40, file hash 64 lower-case hex digits,
    // keys 1 to 120.
    static std::expected<ImportBatchRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit ImportBatchRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class ImportRowRecord {
public:
    struct Fields {
        DomainId id;
        DomainId batchId;
        int rowIndex = 0;
        QString rowFingerprint{};
        QString sanitizedRowIdentity{};
        QString sourceListingKey{};
        std::optional<DomainId> mappingId{};
        std::optional<DomainId> propertyId{};
        ImportDuplicateDecision duplicateDecision = ImportDuplicateDecision::none;
        ImportRowStatus status = ImportRowStatus::ready;
        std::optional<QString> safeFailureCode{};
        std::optional<QString> localStartDate{};
        std::optional<QString> localEndExclusiveDate{};
        std::optional<QString> currencyCode{};
        std::optional<qint64> grossAmountMinor{};
        std::optional<qint64> platformFeeMinor{};
        std::optional<QString> nightlySourceVersion{};
        Instant createdAt;
        Instant updatedAt;
    };
    // Row index from 0, fingerprint 64 lower-case hex digits, identity and listing key at most
    // 160 characters, nightly source version 80, dates "YYYY-MM-DD".
    static std::expected<ImportRowRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit ImportRowRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class ImportListingMappingRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString sourceProfileId{};
        QString sourceListingKey{};
        std::optional<DomainId> propertyId{};
        ImportMappingState mappingState = ImportMappingState::confirmed;
        ImportMappingStatus status = ImportMappingStatus::active;
        bool userConfirmed = false;
        qint64 version = 1;
        QString sourceProvenance{};
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };
    static std::expected<ImportListingMappingRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit ImportListingMappingRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class ImportRecordLinkRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        DomainId batchId;
        DomainId rowId;
        ImportCreatedRecordKind recordKind = ImportCreatedRecordKind::stay;
        DomainId recordId;
        QString authorityTokenAtCommit{};
        QString idempotencyKey{};
        Instant createdAt;
        std::optional<Instant> rolledBackAt{};
    };
    static std::expected<ImportRecordLinkRecord, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit ImportRecordLinkRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

struct ImportPreviewRecord {
    ImportBatchRecord batch;
    QList<ImportRowRecord> rows{};
};

struct ImportCommitRecord {
    ImportBatchRecord batch;
    QList<ImportRecordLinkRecord> recordLinks{};
    bool replayed = false;
};

// One per created record that is gone or whose authority token changed since the commit
// (and was not accepted by the caller).
struct ImportRollbackConflict {};

struct ImportRollbackRecord {
    ImportBatchRecord batch;
    QList<ImportRollbackConflict> conflicts{};
    bool replayed = false;
};

struct ImportCreatedRecordReference {
    DomainId importRowId;
    ImportCreatedRecordKind recordKind;
    DomainId recordId;
    QString authorityToken{};
};

}  // namespace corvel::domain
