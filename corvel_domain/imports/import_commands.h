#pragma once

#include "corvel_domain/contracts/persistence/import_persistence_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/imports/import_enums.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace corvel::domain {

struct ImportMutationContext {
    DomainId portfolioId;
    Instant occurredAt;
};

// One sanitized row of a previewed file.
struct SanitizedImportRowPlan {
    int rowIndex = 0;
    QString rowFingerprint{};
    QString sanitizedRowIdentity{};
    QString sourceListingKey{};
    // The user's decision for a row that duplicates a committed one.
    ImportDuplicateDecision duplicateDecision = ImportDuplicateDecision::none;
    // The listing mapping the preview chose; the stored row keeps it only while it still holds.
    std::optional<DomainId> mappingId{};
    std::optional<QString> localStartDate{};
    std::optional<QString> localEndExclusiveDate{};
    std::optional<QString> currencyCode{};
    std::optional<qint64> grossAmountMinor{};
    std::optional<qint64> platformFeeMinor{};
    // The profile's nightly source, ":" and its version.
    std::optional<QString> nightlySourceVersion{};
};

struct CreateImportPreviewCommand {
    ImportMutationContext context;
    QString sourceProfileId{};
    QString sourceProfileVersion{};
    // False: the profile may not be persisted, and the preview is refused.
    bool profileSupported = false;
    QString fileHash{};
    ImportDuplicateDecision fileDuplicateDecision = ImportDuplicateDecision::none;
    // "preview-" followed by the preview fingerprint.
    QString idempotencyKey{};
    QList<SanitizedImportRowPlan> rows{};
    // The file may be stored again to add bookings an earlier import of it skipped.
    bool canAddPreviouslySkippedBookings = false;
};

struct CommitImportBatchCommand {
    ImportMutationContext context;
    DomainId batchId;
    // "commit-" followed by the preview id.
    QString commitIdempotencyKey{};
    bool replaceExisting = false;
};

// Undoes a committed batch, accepting for each listed created record the authority token the
// user saw.
class RollbackImportBatchCommand {
public:
    // A key outside 1..120 characters is the invalidInput rejection
    // "import_rollback_idempotency_invalid".
    static ImportPersistenceResult<RollbackImportBatchCommand> create(
        ImportMutationContext context, DomainId batchId, QString idempotencyKey,
        QMap<DomainId, QString> acceptedAuthorityTokens = {});

    const ImportMutationContext& context() const { return context_; }
    const DomainId& batchId() const { return batchId_; }
    const QString& idempotencyKey() const { return idempotencyKey_; }
    const QMap<DomainId, QString>& acceptedAuthorityTokens() const {
        return acceptedAuthorityTokens_;
    }

private:
    RollbackImportBatchCommand(ImportMutationContext context, DomainId batchId,
                               QString idempotencyKey, QMap<DomainId, QString> accepted)
        : context_(std::move(context)),
          batchId_(std::move(batchId)),
          idempotencyKey_(std::move(idempotencyKey)),
          acceptedAuthorityTokens_(std::move(accepted)) {}

    ImportMutationContext context_;
    DomainId batchId_;
    QString idempotencyKey_{};
    QMap<DomainId, QString> acceptedAuthorityTokens_{};
};

struct SaveImportListingMappingCommand {
    static constexpr auto kGuidedImportProvenance = "guided-import-property-platform-confirmed";

    ImportMutationContext context;
    QString sourceProfileId{};
    QString sourceListingKey{};
    // Required; a command without one is refused.
    std::optional<DomainId> propertyId{};
    ImportMappingState state = ImportMappingState::confirmed;
    bool userConfirmed = true;
    QString sourceProvenance = QString::fromLatin1(kGuidedImportProvenance);
    // Given together, to replace that version of an active mapping.
    std::optional<DomainId> expectedMappingId{};
    std::optional<qint64> expectedVersion{};
};

struct SetImportListingMappingArchiveCommand {
    ImportMutationContext context;
    DomainId mappingId;
    // Only archiving is supported: false is refused.
    bool archived = true;
};

}  // namespace corvel::domain
