#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"

#include "corvel_base/text/enum_text.h"

#include <QRegularExpression>

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kEntityKinds[]{
    {LifecycleEntityKind::property, "property"},
    {LifecycleEntityKind::propertyGroup, "propertyGroup"},
    {LifecycleEntityKind::expenseCategory, "expenseCategory"},
    {LifecycleEntityKind::dashboard, "dashboard"},
    {LifecycleEntityKind::dateTag, "dateTag"},
    {LifecycleEntityKind::localMetricTarget, "localMetricTarget"},
    {LifecycleEntityKind::documentMapping, "documentMapping"},
};
constexpr base::EnumTextEntry kOperationKinds[]{
    {LifecycleOperationKind::archive, "archive"},
    {LifecycleOperationKind::restore, "restore"},
    {LifecycleOperationKind::hardDelete, "hardDelete"},
    {LifecycleOperationKind::remap, "remap"},
    {LifecycleOperationKind::reassign, "reassign"},
};

const QString kSurvivingReferences = QStringLiteral("surviving_references");

bool isFingerprint(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

bool isSnakeCase(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9]*(_[a-z0-9]+)*")));
    return pattern.match(text).hasMatch();
}

bool replacementFits(LifecycleOperationKind operation, const DomainId& entityId,
                     const std::optional<DomainId>& replacementId) {
    if (lifecycleOperationNeedsReplacement(operation) != replacementId.has_value()) {
        return false;
    }
    return !replacementId || *replacementId != entityId;
}

LifecycleFailure failure(LifecycleFailureKind kind, const char* code) {
    return LifecycleFailure(kind, QString::fromLatin1(code), false);
}

}  // namespace

base::EnumTextTable enumTextTable(LifecycleEntityKind) {
    return {"LifecycleEntityKind", kEntityKinds};
}

base::EnumTextTable enumTextTable(LifecycleOperationKind) {
    return {"LifecycleOperationKind", kOperationKinds};
}

QString lifecycleEntityKindName(LifecycleEntityKind kind) {
    return base::enumText(kind);
}
std::optional<LifecycleEntityKind> lifecycleEntityKindFromName(QStringView name) {
    return base::parseEnumText<LifecycleEntityKind>(name);
}
QString lifecycleOperationKindName(LifecycleOperationKind kind) {
    return base::enumText(kind);
}
std::optional<LifecycleOperationKind> lifecycleOperationKindFromName(QStringView name) {
    return base::parseEnumText<LifecycleOperationKind>(name);
}
bool lifecycleOperationNeedsReplacement(LifecycleOperationKind kind) {
    return kind == LifecycleOperationKind::remap || kind == LifecycleOperationKind::reassign;
}

std::expected<LifecycleImpact, DomainError> LifecycleImpact::create(QString relation,
                                                                    QStringList stableIds) {
    static const QRegularExpression tableColumn(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]*\\.[a-z][a-z0-9_]*")));
    if (relation != entityRelation && !tableColumn.match(relation).hasMatch()) {
        return std::unexpected(DomainError::argument(
            QStringLiteral("relation"), QStringLiteral("Must be \"entity\" or \"table.column\"."),
            relation));
    }
    for (const QString& id : stableIds) {
        if (id.isEmpty()) {
            return std::unexpected(DomainError::argument(QStringLiteral("stableIds"),
                                                         QStringLiteral("Ids must not be empty.")));
        }
    }
    return LifecycleImpact(std::move(relation), std::move(stableIds));
}

LifecyclePreviewCommand::LifecyclePreviewCommand(DomainId portfolioId,
                                                 LifecycleEntityKind entityKind, DomainId entityId,
                                                 LifecycleOperationKind operation,
                                                 std::optional<DomainId> replacementId,
                                                 DomainId correlationId,
                                                 std::optional<Instant> expectedState)
    : portfolioId_(std::move(portfolioId)),
      entityKind_(entityKind),
      entityId_(std::move(entityId)),
      operation_(operation),
      replacementId_(std::move(replacementId)),
      correlationId_(std::move(correlationId)),
      expectedState_(expectedState) {}

LifecycleResult<LifecyclePreviewCommand> LifecyclePreviewCommand::create(
    DomainId portfolioId, LifecycleEntityKind entityKind, DomainId entityId,
    LifecycleOperationKind operation, std::optional<DomainId> replacementId, DomainId correlationId,
    std::optional<Instant> expectedState) {
    if (!replacementFits(operation, entityId, replacementId)) {
        return LifecycleRejected<LifecyclePreviewCommand>(lifecycle_failures::previewInvalid());
    }
    return LifecycleSuccess<LifecyclePreviewCommand>(
        LifecyclePreviewCommand(std::move(portfolioId), entityKind, std::move(entityId), operation,
                                std::move(replacementId), std::move(correlationId), expectedState));
}

std::expected<LifecycleImpactPreview, DomainError> LifecycleImpactPreview::create(Fields fields) {
    const auto refuse = [](const char* name, const char* message) {
        return std::unexpected(
            DomainError::argument(QString::fromLatin1(name), QString::fromLatin1(message)));
    };
    if (!replacementFits(fields.operation, fields.entityId, fields.replacementId)) {
        return refuse("replacementId", "Required by remap and reassign only, and not the entity.");
    }
    if (fields.policyVersion != policyVersionV1) {
        return refuse("policyVersion", "Unsupported lifecycle policy version.");
    }
    if (fields.impacts.isEmpty() ||
        fields.impacts.first().relation() != LifecycleImpact::entityRelation ||
        fields.impacts.first().stableIds() != QStringList{fields.entityId.text()}) {
        return refuse("impacts", "The first impact must be the entity itself.");
    }
    for (qsizetype i = 1; i < fields.impacts.size(); ++i) {
        if (fields.impacts[i].relation() == LifecycleImpact::entityRelation) {
            return refuse("impacts", "Only the first impact may be the entity itself.");
        }
    }
    for (const QString& code : fields.blockingCodes) {
        if (!isSnakeCase(code)) {
            return refuse("blockingCodes", "Blocking codes must be snake_case.");
        }
    }
    if (!isFingerprint(fields.fingerprint)) {
        return refuse("fingerprint", "Must be 64 lower-case hexadecimal digits.");
    }
    return LifecycleImpactPreview(std::move(fields));
}

qsizetype LifecycleImpactPreview::referencedRecordCount() const {
    qsizetype total = 0;
    for (const LifecycleImpact& impact : fields_.impacts) {
        if (impact.relation() != LifecycleImpact::entityRelation) {
            total += impact.count();
        }
    }
    return total;
}

LifecycleResult<LifecycleCommitCommand> LifecycleCommitCommand::create(
    LifecycleImpactPreview preview, QString idempotencyKey, DomainId correlationId,
    Instant occurredAt) {
    using Rejected = LifecycleRejected<LifecycleCommitCommand>;
    if (idempotencyKey.isEmpty() || idempotencyKey.size() > 128) {
        return Rejected(lifecycle_failures::commitInvalid());
    }
    const QStringList& codes = preview.fields().blockingCodes;
    if (!codes.isEmpty()) {
        return Rejected(lifecycle_failures::blocked(
            codes.contains(kSurvivingReferences) ? kSurvivingReferences : codes.first()));
    }
    return LifecycleSuccess<LifecycleCommitCommand>(LifecycleCommitCommand(
        std::move(preview), std::move(idempotencyKey), std::move(correlationId), occurredAt));
}

std::optional<LifecycleFailure> LifecycleCommitCommand::checkFresh(
    const QString& currentFingerprint) const {
    if (currentFingerprint != preview_.fields().fingerprint) {
        return lifecycle_failures::previewStale();
    }
    return std::nullopt;
}

std::optional<LifecycleFailure> LifecycleCommitCommand::checkReplayOf(
    const LifecycleCommitCommand& stored) const {
    if (stored.idempotencyKey_ != idempotencyKey_) {
        return std::nullopt;
    }
    const auto& mine = preview_.fields();
    const auto& theirs = stored.preview_.fields();
    const bool same =
        mine.portfolioId == theirs.portfolioId && mine.entityKind == theirs.entityKind &&
        mine.entityId == theirs.entityId && mine.operation == theirs.operation &&
        mine.replacementId == theirs.replacementId && mine.fingerprint == theirs.fingerprint;
    if (!same) {
        return lifecycle_failures::idempotencyConflict();
    }
    return std::nullopt;
}

std::expected<LifecycleCommitRecord, DomainError> LifecycleCommitRecord::create(
    LifecycleEntityKind entityKind, DomainId entityId, LifecycleOperationKind operation,
    std::optional<DomainId> replacementId, QString fingerprint, qint64 mutatedCount, bool applied) {
    if (!isFingerprint(fingerprint)) {
        return std::unexpected(
            DomainError::argument(QStringLiteral("fingerprint"),
                                  QStringLiteral("Must be 64 lower-case hexadecimal digits.")));
    }
    if (mutatedCount < 0) {
        return std::unexpected(DomainError::argument(QStringLiteral("mutatedCount"),
                                                     QStringLiteral("Must not be negative.")));
    }
    return LifecycleCommitRecord(entityKind, std::move(entityId), operation,
                                 std::move(replacementId), std::move(fingerprint), mutatedCount,
                                 applied);
}

namespace lifecycle_failures {

LifecycleFailure entityNotFound() {
    return failure(LifecycleFailureKind::notFound, "lifecycle_entity_not_found");
}
LifecycleFailure previewInvalid() {
    return failure(LifecycleFailureKind::invalidInput, "lifecycle_preview_invalid");
}
LifecycleFailure commitInvalid() {
    return failure(LifecycleFailureKind::invalidInput, "lifecycle_commit_invalid");
}
LifecycleFailure previewStale() {
    // The owner can preview again and confirm what is there now.
    return LifecycleFailure(LifecycleFailureKind::stalePreview,
                            QStringLiteral("lifecycle_preview_stale"), true);
}
LifecycleFailure idempotencyConflict() {
    return failure(LifecycleFailureKind::conflict, "lifecycle_idempotency_conflict");
}
LifecycleFailure blocked(const QString& blockingCode) {
    return LifecycleFailure(blockingCode == kSurvivingReferences
                                ? LifecycleFailureKind::referencesRemain
                                : LifecycleFailureKind::conflict,
                            blockingCode, false);
}
LifecycleFailure fromPersistence(const PersistenceFailure& cause) {
    return LifecycleFailure(cause.kind() == PersistenceFailureKind::cancelled
                                ? LifecycleFailureKind::cancelled
                                : LifecycleFailureKind::persistence,
                            QStringLiteral("lifecycle_persistence_failed"), cause.retryable());
}

}  // namespace lifecycle_failures

}  // namespace corvel::domain
