#include "corvel_data/lifecycle/sql_lifecycle_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/lifecycle/lifecycle_apply.h"
#include "corvel_data/lifecycle/lifecycle_scan.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"

#include <QRegularExpression>

namespace corvel::data {

namespace {

using base::JsonObject;
using base::JsonValue;
using domain::LifecycleCommitRecord;
using domain::LifecycleFailure;
using domain::LifecycleFailureKind;
using domain::LifecycleImpactPreview;
using persistence_raise::need;
namespace failures = domain::lifecycle_failures;

LifecycleFailure lifecycleFailureOfCurrentException() {
    return failures::fromPersistence(classifyPersistenceFailure(std::current_exception()));
}

bool lifecycleKeyValid(const QString& key) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._:-]{1,120}")));
    return pattern.match(key).hasMatch();
}

bool lifecycleFingerprintValid(const QString& fingerprint) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(fingerprint).hasMatch();
}

JsonValue optionalIdJson(const std::optional<domain::DomainId>& id) {
    return id ? JsonValue(id->text()) : JsonValue();
}

// The stored success of an earlier commit with the same key, if any.
std::optional<LifecycleCommitRecord> storedCommit(sqlite::Connection& connection,
                                                  const domain::DomainId& portfolioId,
                                                  const QString& keyHash) {
    auto statement = need(connection.query(
        "SELECT entity_id, metadata_json FROM audit_events WHERE portfolio_id = ? AND "
        "action_kind = 'lifecycleCommitSucceeded' AND json_extract(metadata_json, "
        "'$.idempotency_hash') = ? ORDER BY occurred_at, id LIMIT 1",
        portfolioId.text(), keyHash));
    std::optional<QString> entityId;
    QByteArray metadataText;
    need(statement.forEach([&](const sqlite::Statement& row) {
        entityId = row.columnText(0);
        metadataText = row.columnUtf8(1);
    }));
    if (!entityId) {
        return std::nullopt;
    }
    const auto metadata = base::readJson(metadataText);
    const JsonObject* object = metadata ? metadata->toObject() : nullptr;
    if (object == nullptr) {
        persistence_raise::raiseCorrupt("lifecycle_audit_invalid");
    }
    const JsonValue kindValue = object->value(QStringLiteral("entity_kind"));
    const JsonValue operationValue = object->value(QStringLiteral("operation"));
    const JsonValue replacementValue = object->value(QStringLiteral("replacement_id"));
    const JsonValue fingerprintValue = object->value(QStringLiteral("fingerprint"));
    const auto count = object->value(QStringLiteral("mutated_count")).toInteger();
    const QString* kindText = kindValue.toString();
    const QString* operationText = operationValue.toString();
    const QString* fingerprint = fingerprintValue.toString();
    const auto kind = kindText ? domain::lifecycleEntityKindFromName(*kindText) : std::nullopt;
    const auto operation =
        operationText ? domain::lifecycleOperationKindFromName(*operationText) : std::nullopt;
    const auto entity = domain::DomainId::tryParse(*entityId);
    std::optional<domain::DomainId> replacement;
    if (const QString* text = replacementValue.toString()) {
        replacement = domain::DomainId::tryParse(*text);
        if (!replacement) {
            persistence_raise::raiseCorrupt("lifecycle_audit_invalid");
        }
    } else if (!replacementValue.isNull()) {
        persistence_raise::raiseCorrupt("lifecycle_audit_invalid");
    }
    if (!kind || !operation || !entity || fingerprint == nullptr || !count) {
        persistence_raise::raiseCorrupt("lifecycle_audit_invalid");
    }
    auto record = LifecycleCommitRecord::create(*kind, *entity, *operation, replacement,
                                                *fingerprint, *count, false);
    if (!record) {
        persistence_raise::raiseCorrupt("lifecycle_audit_invalid");
    }
    return std::move(*record);
}

}  // namespace

domain::LifecycleResult<LifecycleImpactPreview> SqlLifecycleRepository::preview(
    const domain::LifecyclePreviewCommand& command) {
    using Rejected = domain::LifecycleRejected<LifecycleImpactPreview>;
    const auto& replacement = command.replacementId();
    if (domain::lifecycleOperationNeedsReplacement(command.operation()) !=
            replacement.has_value() ||
        (replacement && *replacement == command.entityId())) {
        return Rejected(failures::previewInvalid());
    }
    try {
        RepositoryWrite write = need(RepositoryWrite::begin(*connection_));
        LifecycleImpactPreview preview =
            lifecycle_scan::buildPreview(*connection_, command.portfolioId(), command.entityKind(),
                                         command.entityId(), command.operation(), replacement);
        base::JsonArray codes;
        for (const QString& code : preview.fields().blockingCodes) {
            codes.append(code);
        }
        lifecycle_scan::appendAudit(
            *connection_, *idGenerator_, command.portfolioId(), clock_(), "lifecyclePreviewed",
            command.entityKind(), command.entityId(), command.correlationId(),
            JsonObject{
                {QStringLiteral("blocking_codes"), codes},
                {QStringLiteral("entity_kind"),
                 domain::lifecycleEntityKindName(command.entityKind())},
                {QStringLiteral("fingerprint"), preview.fields().fingerprint},
                {QStringLiteral("operation"),
                 domain::lifecycleOperationKindName(command.operation())},
                {QStringLiteral("reference_count"),
                 static_cast<std::int64_t>(preview.referencedRecordCount())},
            });
        need(write.commit());
        return domain::LifecycleSuccess<LifecycleImpactPreview>(std::move(preview));
    } catch (const lifecycle_scan::RuleViolation& violation) {
        return Rejected(violation.failure);
    } catch (...) {
        return Rejected(lifecycleFailureOfCurrentException());
    }
}

domain::LifecycleResult<LifecycleCommitRecord> SqlLifecycleRepository::commit(
    const domain::LifecycleCommitCommand& command) {
    using Rejected = domain::LifecycleRejected<LifecycleCommitRecord>;
    const auto& presented = command.preview().fields();
    if (!lifecycleKeyValid(command.idempotencyKey()) ||
        !lifecycleFingerprintValid(presented.fingerprint)) {
        return Rejected(failures::commitInvalid());
    }
    const QString keyHash = base::Sha256::hexDigest(command.idempotencyKey().toUtf8());

    std::optional<LifecycleFailure> refusal;
    QString reason;
    {
        try {
            RepositoryWrite write = need(RepositoryWrite::begin(*connection_));
            if (auto stored = storedCommit(*connection_, presented.portfolioId, keyHash)) {
                if (stored->entityKind() == presented.entityKind &&
                    stored->entityId() == presented.entityId &&
                    stored->operation() == presented.operation &&
                    stored->replacementId() == presented.replacementId &&
                    stored->fingerprint() == presented.fingerprint) {
                    return domain::LifecycleSuccess<LifecycleCommitRecord>(std::move(*stored));
                }
                throw lifecycle_scan::RuleViolation{failures::idempotencyConflict()};
            }
            const LifecycleImpactPreview rebuilt = lifecycle_scan::buildPreview(
                *connection_, presented.portfolioId, presented.entityKind, presented.entityId,
                presented.operation, presented.replacementId);
            if (rebuilt.fields().fingerprint != presented.fingerprint) {
                throw lifecycle_scan::RuleViolation{failures::previewStale()};
            }
            if (!rebuilt.fields().blockingCodes.isEmpty()) {
                throw lifecycle_scan::RuleViolation{
                    failures::blocked(rebuilt.fields().blockingCodes.first())};
            }
            const std::int64_t mutated =
                lifecycle_apply::apply(*connection_, *idGenerator_, rebuilt, command.occurredAt());
            lifecycle_scan::appendAudit(
                *connection_, *idGenerator_, presented.portfolioId, command.occurredAt(),
                "lifecycleCommitSucceeded", presented.entityKind, presented.entityId,
                command.correlationId(),
                JsonObject{
                    {QStringLiteral("entity_kind"),
                     domain::lifecycleEntityKindName(presented.entityKind)},
                    {QStringLiteral("fingerprint"), presented.fingerprint},
                    {QStringLiteral("idempotency_hash"), keyHash},
                    {QStringLiteral("mutated_count"), mutated},
                    {QStringLiteral("operation"),
                     domain::lifecycleOperationKindName(presented.operation)},
                    {QStringLiteral("replacement_id"), optionalIdJson(presented.replacementId)},
                });
            need(write.commit());
            auto record = LifecycleCommitRecord::create(
                presented.entityKind, presented.entityId, presented.operation,
                presented.replacementId, presented.fingerprint, mutated, true);
            if (!record) {
                persistence_raise::raiseInternal("lifecycle commit record");
            }
            return domain::LifecycleSuccess<LifecycleCommitRecord>(std::move(*record));
        } catch (const lifecycle_scan::RuleViolation& violation) {
            refusal = violation.failure;
            reason = violation.failure.code();
        } catch (...) {
            refusal = lifecycleFailureOfCurrentException();
            reason = QStringLiteral("lifecycle_commit_failed");
        }
    }
    // The commit's own writes are rolled back by now. The refusal is recorded in the
    // transaction that encloses the call (so it is kept, and shared with other devices, together
    // with the caller's work or not at all), or in one of its own when there is none.
    if (refusal->kind() != LifecycleFailureKind::cancelled) {
        try {
            RepositoryWrite write = need(RepositoryWrite::begin(*connection_));
            lifecycle_scan::appendAudit(
                *connection_, *idGenerator_, presented.portfolioId, command.occurredAt(),
                "lifecycleCommitRejected", presented.entityKind, presented.entityId,
                command.correlationId(),
                JsonObject{
                    {QStringLiteral("entity_kind"),
                     domain::lifecycleEntityKindName(presented.entityKind)},
                    {QStringLiteral("fingerprint"), presented.fingerprint},
                    {QStringLiteral("operation"),
                     domain::lifecycleOperationKindName(presented.operation)},
                    {QStringLiteral("reason_code"), reason},
                });
            need(write.commit());
        } catch (...) {
            // The refusal itself is what the caller needs; a failed note of it changes nothing.
        }
    }
    return Rejected(*refusal);
}

}  // namespace corvel::data
