#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/contracts/persistence/lifecycle_result.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

enum class LifecycleEntityKind {
    property,
    propertyGroup,
    expenseCategory,
    dashboard,
    dateTag,
    localMetricTarget,
    documentMapping
};

// remap and reassign move the entity's references to a replacement entity.
enum class LifecycleOperationKind { archive, restore, hardDelete, remap, reassign };

QString lifecycleEntityKindName(LifecycleEntityKind kind);
std::optional<LifecycleEntityKind> lifecycleEntityKindFromName(QStringView name);
QString lifecycleOperationKindName(LifecycleOperationKind kind);
std::optional<LifecycleOperationKind> lifecycleOperationKindFromName(QStringView name);
bool lifecycleOperationNeedsReplacement(LifecycleOperationKind kind);

// The records that refer to the entity through one relation: "entity" for the entity itself,
// otherwise "table.column".
class LifecycleImpact {
public:
    static inline const QString entityRelation = QStringLiteral("entity");

    // Refuses a relation that is neither "entity" nor "table.column" and empty ids.
    static std::expected<LifecycleImpact, DomainError> create(QString relation,
                                                              QStringList stableIds);

    const QString& relation() const { return relation_; }
    const QStringList& stableIds() const { return stableIds_; }
    qsizetype count() const { return stableIds_.size(); }

    friend bool operator==(const LifecycleImpact&, const LifecycleImpact&) = default;

private:
    LifecycleImpact(QString relation, QStringList stableIds)
        : relation_(std::move(relation)), stableIds_(std::move(stableIds)) {}

    QString relation_;
    QStringList stableIds_;
};

class LifecyclePreviewCommand {
public:
    // Refused with invalidInput "lifecycle_preview_invalid" when remap or reassign lacks a
    // replacement, another operation carries one, or the replacement is the entity itself.
    static LifecycleResult<LifecyclePreviewCommand> create(
        DomainId portfolioId, LifecycleEntityKind entityKind, DomainId entityId,
        LifecycleOperationKind operation, std::optional<DomainId> replacementId,
        DomainId correlationId, std::optional<Instant> expectedState);

    const DomainId& portfolioId() const { return portfolioId_; }
    LifecycleEntityKind entityKind() const { return entityKind_; }
    const DomainId& entityId() const { return entityId_; }
    LifecycleOperationKind operation() const { return operation_; }
    const std::optional<DomainId>& replacementId() const { return replacementId_; }
    const DomainId& correlationId() const { return correlationId_; }
    // The entity's last update time as the caller saw it.
    const std::optional<Instant>& expectedState() const { return expectedState_; }

private:
    LifecyclePreviewCommand(DomainId portfolioId, LifecycleEntityKind entityKind, DomainId entityId,
                            LifecycleOperationKind operation, std::optional<DomainId> replacementId,
                            DomainId correlationId, std::optional<Instant> expectedState);

    DomainId portfolioId_;
    LifecycleEntityKind entityKind_;
    DomainId entityId_;
    LifecycleOperationKind operation_;
    std::optional<DomainId> replacementId_;
    DomainId correlationId_;
    std::optional<Instant> expectedState_;
};

class LifecycleImpactPreview {
public:
    static inline const QString policyVersionV1 = QStringLiteral("section04-lifecycle-v1");

    struct Fields {
        DomainId portfolioId;
        LifecycleEntityKind entityKind = LifecycleEntityKind::property;
        DomainId entityId;
        LifecycleOperationKind operation = LifecycleOperationKind::archive;
        std::optional<DomainId> replacementId{};
        QString policyVersion = policyVersionV1;
        QList<LifecycleImpact> impacts{};
        QStringList blockingCodes{};
        QString fingerprint{};
    };

    // The first impact must be the entity itself (relation "entity", exactly its own id) and no
    // later one may be; blocking codes are snake_case; the fingerprint is 64 lower-case hex
    // digits; the replacement follows the operation as in LifecyclePreviewCommand.
    static std::expected<LifecycleImpactPreview, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }
    // The referring records only; the entity's own impact is not counted.
    qsizetype referencedRecordCount() const;
    bool isBlocked() const { return !fields_.blockingCodes.isEmpty(); }

private:
    explicit LifecycleImpactPreview(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class LifecycleCommitCommand {
public:
    // Refuses a key outside 1..128 characters (invalidInput "lifecycle_commit_invalid") and a
    // blocked preview: "surviving_references" as referencesRemain, any other blocking code as
    // conflict under that code.
    static LifecycleResult<LifecycleCommitCommand> create(LifecycleImpactPreview preview,
                                                          QString idempotencyKey,
                                                          DomainId correlationId,
                                                          Instant occurredAt);

    const LifecycleImpactPreview& preview() const { return preview_; }
    const QString& idempotencyKey() const { return idempotencyKey_; }
    const DomainId& correlationId() const { return correlationId_; }
    const Instant& occurredAt() const { return occurredAt_; }

    // stalePreview "lifecycle_preview_stale" unless the fingerprint the repository computes now
    // equals the confirmed preview's.
    std::optional<LifecycleFailure> checkFresh(const QString& currentFingerprint) const;
    // conflict "lifecycle_idempotency_conflict" when a commit already stored under the same key
    // confirmed a different preview; a true replay (or another key) passes.
    std::optional<LifecycleFailure> checkReplayOf(const LifecycleCommitCommand& stored) const;

private:
    LifecycleCommitCommand(LifecycleImpactPreview preview, QString idempotencyKey,
                           DomainId correlationId, Instant occurredAt)
        : preview_(std::move(preview)),
          idempotencyKey_(std::move(idempotencyKey)),
          correlationId_(std::move(correlationId)),
          occurredAt_(occurredAt) {}

    LifecycleImpactPreview preview_;
    QString idempotencyKey_;
    DomainId correlationId_;
    Instant occurredAt_;
};

class LifecycleCommitRecord {
public:
    // Refuses a negative mutated count and a fingerprint that is not 64 lower-case hex digits.
    static std::expected<LifecycleCommitRecord, DomainError> create(
        LifecycleEntityKind entityKind, DomainId entityId, LifecycleOperationKind operation,
        std::optional<DomainId> replacementId, QString fingerprint, qint64 mutatedCount,
        bool applied);

    LifecycleEntityKind entityKind() const { return entityKind_; }
    const DomainId& entityId() const { return entityId_; }
    LifecycleOperationKind operation() const { return operation_; }
    const std::optional<DomainId>& replacementId() const { return replacementId_; }
    const QString& fingerprint() const { return fingerprint_; }
    qint64 mutatedCount() const { return mutatedCount_; }
    bool applied() const { return applied_; }

private:
    LifecycleCommitRecord(LifecycleEntityKind entityKind, DomainId entityId,
                          LifecycleOperationKind operation, std::optional<DomainId> replacementId,
                          QString fingerprint, qint64 mutatedCount, bool applied)
        : entityKind_(entityKind),
          entityId_(std::move(entityId)),
          operation_(operation),
          replacementId_(std::move(replacementId)),
          fingerprint_(std::move(fingerprint)),
          mutatedCount_(mutatedCount),
          applied_(applied) {}

    LifecycleEntityKind entityKind_;
    DomainId entityId_;
    LifecycleOperationKind operation_;
    std::optional<DomainId> replacementId_;
    QString fingerprint_;
    qint64 mutatedCount_;
    bool applied_;
};

// The refusals of the lifecycle repository, with their fixed codes.
namespace lifecycle_failures {
LifecycleFailure entityNotFound();
LifecycleFailure previewInvalid();
LifecycleFailure commitInvalid();
LifecycleFailure previewStale();
LifecycleFailure idempotencyConflict();
// surviving_references as referencesRemain, any other code as conflict under that code.
LifecycleFailure blocked(const QString& blockingCode);
// persistence, or cancelled when the database layer cancelled, with
// "lifecycle_persistence_failed" and the database failure's retryable flag.
LifecycleFailure fromPersistence(const PersistenceFailure& failure);
}  // namespace lifecycle_failures

base::EnumTextTable enumTextTable(LifecycleEntityKind);
base::EnumTextTable enumTextTable(LifecycleOperationKind);

}  // namespace corvel::domain
