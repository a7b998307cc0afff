#include "corvel_data/replica/expense_audit_projection_v1.h"

#include "corvel_domain/expenses/expense_choices.h"
#include "corvel_domain/reimbursements/reimbursement_intents.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QStringList>

#include <optional>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

// The counters of each choice type that a replicated copy may have moved on.
std::optional<QStringList> auditRevisionKeys(const QString& entityType) {
    if (entityType == u"expense_payment_details") {
        return QStringList{QStringLiteral("payment_revision"), QStringLiteral("source_revision")};
    }
    if (entityType == u"expense_reimbursement_default") {
        return QStringList{QStringLiteral("preference_revision")};
    }
    if (entityType == u"expense_reimbursement_intent") {
        return QStringList{QStringLiteral("intent_revision"), QStringLiteral("source_revision")};
    }
    return std::nullopt;
}

std::optional<QString> auditText(const CanonicalMap& map, const char* key) {
    const CanonicalValue* value = map.find(QLatin1String(key));
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

// The event's metadata object when it is flat, of texts only, and its type's reader accepts it.
std::optional<base::JsonObject> auditMetadata(const CanonicalMap& event) {
    const std::optional<QString> type = auditText(event, "entity_type");
    const std::optional<QString> text = auditText(event, "metadata_json");
    if (!type || !text) {
        return std::nullopt;
    }
    base::JsonReadOptions options;
    options.maxDepth = sync::kCanonicalMaxDepth;
    options.maxBytes = sync::kCanonicalMaxBytes;
    const auto read = base::readJson(text->toUtf8(), options);
    const base::JsonObject* object = read ? read->toObject() : nullptr;
    if (object == nullptr) {
        return std::nullopt;
    }
    domain::MetadataEntries entries;
    for (const auto& [key, value] : object->members()) {
        const QString* member = value.toString();
        if (member == nullptr) {
            return std::nullopt;
        }
        entries.append({key, *member});
    }
    bool accepted = false;
    if (*type == u"expense_payment_details") {
        accepted = domain::ExpensePaymentDetails::decode(entries).has_value();
    } else if (*type == u"expense_reimbursement_default") {
        accepted = domain::ExpenseReimbursementDefault::decode(entries).has_value();
    } else if (*type == u"expense_reimbursement_intent") {
        accepted = domain::ExpenseReimbursementIntent::decode(entries).has_value();
    }
    return accepted ? std::optional(*object) : std::nullopt;
}

}  // namespace

bool ExpenseAuditProjectionV1::sameOriginal(const CanonicalMap& local,
                                            const CanonicalMap& replicated) {
    const std::optional<QString> type = auditText(local, "entity_type");
    const std::optional<QStringList> revisionKeys = type ? auditRevisionKeys(*type) : std::nullopt;
    const std::optional<QString> entityId = auditText(local, "entity_id");
    if (!revisionKeys || auditText(local, "action_kind") != QStringLiteral("settingsUpdated") ||
        !entityId || auditText(local, "correlation_id") != *entityId) {
        return false;
    }
    std::optional<base::JsonObject> localMetadata = auditMetadata(local);
    const std::optional<base::JsonObject> replicatedMetadata = auditMetadata(replicated);
    if (!localMetadata || !replicatedMetadata) {
        return false;
    }
    for (const QString& key : *revisionKeys) {
        localMetadata->insert(key, replicatedMetadata->value(key));
    }
    CanonicalMap adjusted = local;
    adjusted.insert(QStringLiteral("metadata_json"),
                    QString::fromUtf8(base::writeSortedJson(*localMetadata)));
    const auto localDigest = sync::contentDigest(u"expense_audit_original", adjusted);
    const auto replicatedDigest = sync::contentDigest(u"expense_audit_original", replicated);
    return localDigest && replicatedDigest && *localDigest == *replicatedDigest;
}

}  // namespace corvel::data
