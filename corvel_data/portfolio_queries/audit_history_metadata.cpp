#include "corvel_data/portfolio_queries/audit_history_metadata.h"

#include "corvel_base/json/json.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_id.h"

#include <QLatin1String>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>

namespace corvel::data {

namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

// A family's verdict: the minimized metadata, or nothing for a policy refusal.
using AuditPolicyVerdict = std::optional<AuditHistoryMetadata>;

QString auditPolicyKey(const char* key) {
    return QString::fromLatin1(key);
}

const QString* auditPolicyText(const JsonObject& metadata, const char* key) {
    const JsonValue* value = metadata.find(auditPolicyKey(key));
    return value == nullptr ? nullptr : value->toString();
}

bool auditPolicyTextIs(const JsonObject& metadata, const char* key, const char* expected) {
    const QString* text = auditPolicyText(metadata, key);
    return text != nullptr && *text == QLatin1String(expected);
}

std::optional<std::int64_t> auditPolicyInteger(const JsonObject& metadata, const char* key) {
    const JsonValue* value = metadata.find(auditPolicyKey(key));
    return value == nullptr ? std::nullopt : value->toInteger();
}

bool auditPolicyOneOf(const QString& text, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&text](const char* candidate) { return text == QLatin1String(candidate); });
}

// True when the object's keys are exactly the given set.
bool exactAuditKeys(const JsonObject& metadata, std::initializer_list<const char*> keys) {
    if (metadata.size() != static_cast<qsizetype>(keys.size())) {
        return false;
    }
    return std::all_of(keys.begin(), keys.end(), [&metadata](const char* key) {
        return metadata.contains(auditPolicyKey(key));
    });
}

// Exactly 64 lower-case hexadecimal digits.
bool auditSha256(const JsonValue* value) {
    static const QRegularExpression digest(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    const QString* text = value == nullptr ? nullptr : value->toString();
    return text != nullptr && digest.match(*text).hasMatch();
}

bool auditSha256(const JsonObject& metadata, const char* key) {
    return auditSha256(metadata.find(auditPolicyKey(key)));
}

// --- Lifecycle vocabulary ---

bool isLifecycleAuditKind(const QString& kind) {
    return auditPolicyOneOf(kind, {"property", "propertyGroup", "expenseCategory", "dashboard",
                                   "dateTag", "localMetricTarget", "documentMapping"});
}

bool isLifecycleAuditOperation(const QString& operation) {
    return auditPolicyOneOf(operation, {"archive", "restore", "hardDelete", "remap", "reassign"});
}

bool isLifecycleAuditAction(const QString& action) {
    return auditPolicyOneOf(
        action, {"lifecyclePreviewed", "lifecycleCommitSucceeded", "lifecycleCommitRejected"});
}

bool lifecycleAuditRestoreSupported(const QString& kind) {
    return kind != QLatin1String("dateTag") && kind != QLatin1String("localMetricTarget");
}

bool lifecycleAuditSuccessSupported(const QString& kind, const QString& operation) {
    if (operation == QLatin1String("archive")) {
        return true;
    }
    if (operation == QLatin1String("restore")) {
        return lifecycleAuditRestoreSupported(kind);
    }
    if (operation == QLatin1String("hardDelete")) {
        return auditPolicyOneOf(kind, {"propertyGroup", "dashboard", "expenseCategory"});
    }
    if (operation == QLatin1String("remap")) {
        return kind == QLatin1String("expenseCategory");
    }
    if (operation == QLatin1String("reassign")) {
        return auditPolicyOneOf(kind, {"property", "propertyGroup"});
    }
    return false;
}

bool isReassignableAuditKind(const QString& kind) {
    return auditPolicyOneOf(kind, {"property", "propertyGroup"});
}

bool validLifecycleAuditRejection(const QString& kind, const QString& operation,
                                  const QString& reason) {
    if (auditPolicyOneOf(reason, {"lifecycle_idempotency_conflict", "lifecycle_preview_stale",
                                  "lifecycle_entity_not_found", "lifecycle_commit_failed"})) {
        return true;
    }
    if (operation == QLatin1String("archive")) {
        return reason == QLatin1String("entity_already_archived");
    }
    if (operation == QLatin1String("restore")) {
        return reason == QLatin1String("entity_not_archived") ||
               reason == QLatin1String(lifecycleAuditRestoreSupported(kind)
                                           ? "restore_conflict"
                                           : "restore_not_supported");
    }
    if (operation == QLatin1String("hardDelete")) {
        if (kind == QLatin1String("propertyGroup")) {
            return reason == QLatin1String("surviving_references");
        }
        if (auditPolicyOneOf(kind, {"dashboard", "expenseCategory"})) {
            return auditPolicyOneOf(reason, {"surviving_references", "hard_delete_policy_denied"});
        }
        return reason == QLatin1String("hard_delete_policy_denied");
    }
    if (operation == QLatin1String("remap")) {
        return reason == QLatin1String(kind == QLatin1String("expenseCategory")
                                           ? "replacement_invalid"
                                           : "remap_kind_invalid");
    }
    if (operation == QLatin1String("reassign")) {
        return reason == QLatin1String(isReassignableAuditKind(kind) ? "replacement_invalid"
                                                                     : "reassignment_kind_invalid");
    }
    return false;
}

// At most two texts in strictly ascending order, then the operation's own rule.
bool validLifecycleAuditCodes(const QString& kind, const QString& operation,
                              std::int64_t referenceCount, const JsonValue* codesValue) {
    const JsonArray* list = codesValue == nullptr ? nullptr : codesValue->toArray();
    if (list == nullptr || list->size() > 2) {
        return false;
    }
    QStringList codes;
    for (const JsonValue& code : *list) {
        const QString* text = code.toString();
        if (text == nullptr || (!codes.isEmpty() && !(codes.back() < *text))) {
            return false;
        }
        codes.append(*text);
    }
    const auto onlyFrom = [&codes](std::initializer_list<const char*> allowed) {
        return std::all_of(codes.cbegin(), codes.cend(), [&allowed](const QString& code) {
            return auditPolicyOneOf(code, allowed);
        });
    };
    const auto has = [&codes](const char* code) { return codes.contains(QLatin1String(code)); };
    if (operation == QLatin1String("archive")) {
        return codes.isEmpty() ||
               (codes.size() == 1 && codes.front() == QLatin1String("entity_already_archived"));
    }
    if (operation == QLatin1String("restore")) {
        if (lifecycleAuditRestoreSupported(kind)) {
            return codes.isEmpty() ||
                   (codes.size() == 1 &&
                    auditPolicyOneOf(codes.front(), {"entity_not_archived", "restore_conflict"}));
        }
        return codes.size() == 1 &&
               auditPolicyOneOf(codes.front(), {"entity_not_archived", "restore_not_supported"});
    }
    if (operation == QLatin1String("hardDelete")) {
        if (!onlyFrom({"hard_delete_policy_denied", "surviving_references"}) ||
            has("surviving_references") != (referenceCount > 0)) {
            return false;
        }
        if (kind == QLatin1String("propertyGroup")) {
            return !has("hard_delete_policy_denied");
        }
        if (auditPolicyOneOf(kind, {"dashboard", "expenseCategory"})) {
            return true;
        }
        return has("hard_delete_policy_denied");
    }
    if (operation == QLatin1String("remap")) {
        return onlyFrom({"remap_kind_invalid", "replacement_invalid"}) &&
               has("remap_kind_invalid") != (kind == QLatin1String("expenseCategory"));
    }
    if (operation == QLatin1String("reassign")) {
        return onlyFrom({"reassignment_kind_invalid", "replacement_invalid"}) &&
               has("reassignment_kind_invalid") != isReassignableAuditKind(kind);
    }
    return false;
}

// The short form: fingerprint and operation (and the idempotency hash of a successful commit).
AuditPolicyVerdict minimizedLifecycleAuditMetadata(const AuditHistoryEventFacts& event,
                                                   const JsonObject& metadata) {
    const QString prefix = QStringLiteral("lifecycle_");
    if (!event.entityType.startsWith(prefix)) {
        return std::nullopt;
    }
    const QString kind = event.entityType.mid(prefix.size());
    const QString* operation = auditPolicyText(metadata, "operation");
    if (!isLifecycleAuditKind(kind) || event.actorKind != QLatin1String("user") ||
        !isLifecycleAuditAction(event.actionKind) || operation == nullptr ||
        !isLifecycleAuditOperation(*operation) || !auditSha256(metadata, "fingerprint")) {
        return std::nullopt;
    }
    AuditHistoryMetadata minimized{
        {QStringLiteral("fingerprint"), *auditPolicyText(metadata, "fingerprint")},
        {QStringLiteral("operation"), *operation},
    };
    if (event.actionKind == QLatin1String("lifecycleCommitSucceeded")) {
        if (!auditSha256(metadata, "idempotency_hash") ||
            !lifecycleAuditSuccessSupported(kind, *operation)) {
            return std::nullopt;
        }
        minimized.append(
            {QStringLiteral("idempotency_hash"), *auditPolicyText(metadata, "idempotency_hash")});
    }
    return minimized;
}

AuditPolicyVerdict lifecycleAuditMetadata(const AuditHistoryEventFacts& event,
                                          const JsonObject& metadata) {
    const bool success = event.actionKind == QLatin1String("lifecycleCommitSucceeded");
    if (success ? exactAuditKeys(metadata, {"fingerprint", "operation", "idempotency_hash"})
                : exactAuditKeys(metadata, {"fingerprint", "operation"})) {
        return minimizedLifecycleAuditMetadata(event, metadata);
    }
    const QString* kind = auditPolicyText(metadata, "entity_kind");
    const QString* operation = auditPolicyText(metadata, "operation");
    if (event.actorKind != QLatin1String("user") || kind == nullptr ||
        !isLifecycleAuditKind(*kind) || event.entityType != QStringLiteral("lifecycle_") + *kind ||
        operation == nullptr || !isLifecycleAuditOperation(*operation) ||
        !auditSha256(metadata, "fingerprint")) {
        return std::nullopt;
    }
    AuditHistoryMetadata minimized{
        {QStringLiteral("entity_kind"), *kind},
        {QStringLiteral("fingerprint"), *auditPolicyText(metadata, "fingerprint")},
        {QStringLiteral("operation"), *operation},
    };
    if (event.actionKind == QLatin1String("lifecyclePreviewed")) {
        const auto references = auditPolicyInteger(metadata, "reference_count");
        if (!exactAuditKeys(metadata, {"blocking_codes", "entity_kind", "fingerprint", "operation",
                                       "reference_count"}) ||
            !references || *references < 0) {
            return std::nullopt;
        }
        const JsonValue* codes = metadata.find(QStringLiteral("blocking_codes"));
        if (!validLifecycleAuditCodes(*kind, *operation, *references, codes)) {
            return std::nullopt;
        }
        minimized.append(
            {QStringLiteral("blocking_codes"), QString::fromUtf8(base::writeCompactJson(*codes))});
        minimized.append({QStringLiteral("reference_count"), QString::number(*references)});
        return minimized;
    }
    if (success) {
        const auto mutated = auditPolicyInteger(metadata, "mutated_count");
        if (!exactAuditKeys(metadata, {"entity_kind", "fingerprint", "idempotency_hash",
                                       "mutated_count", "operation", "replacement_id"}) ||
            !mutated || *mutated < 0 || !auditSha256(metadata, "idempotency_hash") ||
            !lifecycleAuditSuccessSupported(*kind, *operation)) {
            return std::nullopt;
        }
        const JsonValue* replacement = metadata.find(QStringLiteral("replacement_id"));
        QString replacementText = QStringLiteral("null");
        if (auditPolicyOneOf(*operation, {"remap", "reassign"})) {
            const QString* id = replacement->toString();
            if (id == nullptr || id->size() != 36 || !domain::DomainId::tryParse(*id) ||
                *id == event.entityId) {
                return std::nullopt;
            }
            replacementText = *id;
        } else if (!replacement->isNull()) {
            return std::nullopt;
        }
        minimized.append(
            {QStringLiteral("idempotency_hash"), *auditPolicyText(metadata, "idempotency_hash")});
        minimized.append({QStringLiteral("mutated_count"), QString::number(*mutated)});
        minimized.append({QStringLiteral("replacement_id"), replacementText});
        return minimized;
    }
    if (event.actionKind == QLatin1String("lifecycleCommitRejected")) {
        const QString* reason = auditPolicyText(metadata, "reason_code");
        if (!exactAuditKeys(metadata, {"entity_kind", "fingerprint", "operation", "reason_code"}) ||
            reason == nullptr || !validLifecycleAuditRejection(*kind, *operation, *reason)) {
            return std::nullopt;
        }
        minimized.append({QStringLiteral("reason_code"), *reason});
        return minimized;
    }
    return std::nullopt;
}

// --- Recurring costs, rented-night overrides and the reimbursement intent ---

// Unused slots of the lists are null.
struct RecurringAuditRule {
    const char* actionKind;
    const char* entityType;
    std::array<const char*, 2> operations;
    std::array<const char*, 3> statuses;
};

template <std::size_t N>
bool recurringAuditListed(const QString& text, const std::array<const char*, N>& list) {
    return std::any_of(list.begin(), list.end(), [&text](const char* candidate) {
        return candidate != nullptr && text == QLatin1String(candidate);
    });
}

AuditPolicyVerdict recurringAuditMetadata(const AuditHistoryEventFacts& event,
                                          const JsonObject& metadata) {
    static constexpr RecurringAuditRule rules[] = {
        {"recurringTemplateCreated", "recurring_template", {"create_template"}, {}},
        {"recurringTemplateUpdated", "recurring_template", {"update_template"}, {}},
        {"recurringTemplateArchived", "recurring_template", {"archive_template"}, {}},
        {"recurringTemplateRestored", "recurring_template", {"restore_template"}, {}},
        {"recurringOccurrenceDraftUpdated",
         "recurring_occurrence_draft",
         {"confirm_amount_override", "update_occurrence_draft"},
         {}},
        {"recurringOccurrenceCreated",
         "recurring_occurrence",
         {"generate_occurrence"},
         {"pendingConfirmation", "blockedReview", "confirmed"}},
        {"recurringOccurrenceConfirmed",
         "recurring_occurrence",
         {"confirm_occurrence"},
         {"confirmed"}},
        {"recurringOccurrenceUnskipped",
         "recurring_occurrence",
         {"unskip_occurrence"},
         {"pendingConfirmation"}},
        {"recurringOccurrenceSkipped", "recurring_occurrence", {"skip_occurrence"}, {"skipped"}},
        {"recurringOccurrenceCancelled",
         "recurring_occurrence",
         {"cancel_occurrence"},
         {"cancelled"}},
        {"recurringAllocationsLinked", "recurring_occurrence", {"link_allocations"}, {"confirmed"}},
    };
    const auto rule = std::find_if(
        std::begin(rules), std::end(rules), [&event](const RecurringAuditRule& candidate) {
            return event.actionKind == QLatin1String(candidate.actionKind);
        });
    if (rule == std::end(rules)) {
        return std::nullopt;
    }
    const QString* operation = auditPolicyText(metadata, "operation");
    if (event.actorKind != QLatin1String("user") ||
        event.entityType != QLatin1String(rule->entityType) || operation == nullptr ||
        !recurringAuditListed(*operation, rule->operations) ||
        !auditPolicyTextIs(metadata, "record_count", "1")) {
        return std::nullopt;
    }
    AuditHistoryMetadata minimized{{QStringLiteral("operation"), *operation},
                                   {QStringLiteral("record_count"), QStringLiteral("1")}};
    if (exactAuditKeys(metadata, {"operation", "record_count"})) {
        return minimized;
    }
    const QString* status = auditPolicyText(metadata, "status");
    if (!exactAuditKeys(metadata, {"operation", "record_count", "status"}) || status == nullptr ||
        !recurringAuditListed(*status, rule->statuses)) {
        return std::nullopt;
    }
    minimized.append({QStringLiteral("status"), *status});
    return minimized;
}

AuditPolicyVerdict nightOverrideAuditMetadata(const AuditHistoryEventFacts& event,
                                              const JsonObject& metadata) {
    QString operation;
    if (event.actionKind == QLatin1String("rented_night_create")) {
        operation = QStringLiteral("create");
    } else if (event.actionKind == QLatin1String("rented_night_replace")) {
        operation = QStringLiteral("replace");
    } else if (event.actionKind == QLatin1String("rented_night_end")) {
        operation = QStringLiteral("end");
    } else {
        return std::nullopt;
    }
    const auto version = auditPolicyInteger(metadata, "version");
    const bool shortForm = exactAuditKeys(metadata, {"operation", "version"});
    const bool longForm =
        exactAuditKeys(metadata, {"operation", "version", "explicitly_confirmed"});
    if (event.actorKind != QLatin1String("user") ||
        event.entityType != QLatin1String("rented_night_override") ||
        !auditPolicyTextIs(metadata, "operation", operation.toLatin1().constData()) ||
        (!shortForm && !longForm) || !version ||
        (operation == QLatin1String("create") ? *version != 1 : *version < 2)) {
        return std::nullopt;
    }
    AuditHistoryMetadata minimized{{QStringLiteral("operation"), operation},
                                   {QStringLiteral("version"), QString::number(*version)}};
    if (longForm) {
        const JsonValue* confirmed = metadata.find(QStringLiteral("explicitly_confirmed"));
        if (confirmed->toBool() != std::optional(true)) {
            return std::nullopt;
        }
        minimized.append({QStringLiteral("explicitly_confirmed"), QStringLiteral("true")});
    }
    return minimized;
}

AuditPolicyVerdict recurringReimbursementAuditMetadata(const AuditHistoryEventFacts& event,
                                                       const JsonObject& metadata) {
    static const QRegularExpression positiveDecimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]*")));
    const QString* revision = auditPolicyText(metadata, "source_revision");
    const QString* reimbursement = auditPolicyText(metadata, "cost_reimbursement");
    bool revisionFits = false;
    if (revision != nullptr && positiveDecimal.match(*revision).hasMatch()) {
        revision->toLongLong(&revisionFits);
    }
    if (event.actorKind != QLatin1String("user") ||
        event.actionKind != QLatin1String("settingsUpdated") ||
        event.entityType != QLatin1String("recurring_reimbursement_intent") ||
        event.entityId != event.correlationId ||
        !exactAuditKeys(metadata,
                        {"operation", "schema_version", "source_revision", "cost_reimbursement"}) ||
        !auditPolicyTextIs(metadata, "operation", "recurring_reimbursement_intent") ||
        !auditPolicyTextIs(metadata, "schema_version", "1") || !revisionFits ||
        reimbursement == nullptr || !auditPolicyOneOf(*reimbursement, {"true", "false"})) {
        return std::nullopt;
    }
    return AuditHistoryMetadata{
        {QStringLiteral("operation"), QStringLiteral("recurring_reimbursement_intent")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("source_revision"), *revision},
        {QStringLiteral("cost_reimbursement"), *reimbursement},
    };
}

}  // namespace

std::expected<AuditHistoryMetadata, CorruptPortfolioMetadata> auditHistoryMetadata(
    const AuditHistoryEventFacts& event, const JsonValue& metadata) {
    const JsonObject* object = metadata.toObject();
    if (object == nullptr) {
        return std::unexpected(CorruptPortfolioMetadata(QStringLiteral("audit_metadata_shape")));
    }
    const auto decided = [](AuditPolicyVerdict verdict)
        -> std::expected<AuditHistoryMetadata, CorruptPortfolioMetadata> {
        if (!verdict) {
            return std::unexpected(
                CorruptPortfolioMetadata(QStringLiteral("audit_metadata_policy")));
        }
        return std::move(*verdict);
    };
    if (event.entityType == QLatin1String("recurring_reimbursement_intent") ||
        auditPolicyTextIs(*object, "operation", "recurring_reimbursement_intent")) {
        return decided(recurringReimbursementAuditMetadata(event, *object));
    }
    if (event.entityType.startsWith(QLatin1String("recurring_")) ||
        event.actionKind.startsWith(QLatin1String("recurring"))) {
        return decided(recurringAuditMetadata(event, *object));
    }
    if (event.entityType == QLatin1String("rented_night_override") ||
        event.actionKind.startsWith(QLatin1String("rented_night_"))) {
        return decided(nightOverrideAuditMetadata(event, *object));
    }
    if (event.entityType.startsWith(QLatin1String("lifecycle_")) ||
        event.actionKind.startsWith(QLatin1String("lifecycle"))) {
        return decided(lifecycleAuditMetadata(event, *object));
    }
    QList<domain::SafeAuditMetadata::Entry> entries;
    for (const auto& [key, value] : object->members()) {
        const QString* text = value.toString();
        if (text == nullptr) {
            return std::unexpected(
                CorruptPortfolioMetadata(QStringLiteral("audit_metadata_value")));
        }
        entries.append({key, *text});
    }
    auto accepted = domain::SafeAuditMetadata::tryCreate(entries);
    if (!accepted) {
        return std::unexpected(CorruptPortfolioMetadata(QStringLiteral("audit_metadata_policy")));
    }
    return accepted->entries();
}

}  // namespace corvel::data
