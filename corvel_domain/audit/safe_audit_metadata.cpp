#include "corvel_domain/audit/safe_audit_metadata.h"

#include <QLatin1String>
#include <QSet>

#include <array>

namespace corvel::domain {

namespace {

constexpr qsizetype maximumEntries = 12;
constexpr qsizetype maximumValueLength = 80;

constexpr std::array<const char*, 33> allowedKeys{
    "operation",
    "reason_code",
    "record_count",
    "result",
    "retry_count",
    "schema_version",
    "allocation_version",
    "member_count",
    "method",
    "new_fingerprint",
    "prior_fingerprint",
    "source_link_count",
    "stage_b_count",
    "scope_kind",
    "source_kind",
    "source_revision",
    "intent_revision",
    "preference_revision",
    "target_kind",
    "target_id",
    "cost_effective_from",
    "cost_effective_to",
    "cost_area_numerator",
    "cost_area_denominator",
    "cost_percentage",
    "cost_reimbursement",
    "cost_default_category",
    "cost_principal",
    "payment_revision",
    "expense_total_minor",
    "payment_currency",
    "paid_minor",
    "overlap_restore_lifecycle",
};

bool isAllowedKey(const QString& key) {
    for (const char* allowed : allowedKeys) {
        if (key == QLatin1String(allowed)) {
            return true;
        }
    }
    return false;
}

bool isSafeEntry(const QString& key, const QString& value) {
    if (!isAllowedKey(key)) {
        return false;
    }
    if (key == QLatin1String("cost_default_category") && value != QLatin1String("expenses") &&
        value != QLatin1String("utilities")) {
        return false;
    }
    if (value.isEmpty() || value.size() > maximumValueLength) {
        return false;
    }
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'/' || u == u'\r' || u == u'\n') {
            return false;
        }
    }
    const QString lowered = value.toLower();
    return !lowered.contains(QLatin1String("secret")) &&
           !lowered.contains(QLatin1String("token")) && !lowered.contains(QLatin1String("select "));
}

}  // namespace

std::optional<SafeAuditMetadata> SafeAuditMetadata::tryCreate(const QList<Entry>& entries) {
    if (entries.size() > maximumEntries) {
        return std::nullopt;
    }
    QSet<QString> seen;
    for (const auto& [key, value] : entries) {
        if (!isSafeEntry(key, value) || seen.contains(key)) {
            return std::nullopt;
        }
        seen.insert(key);
    }
    return SafeAuditMetadata(entries);
}

std::optional<QString> SafeAuditMetadata::value(const QString& key) const {
    for (const auto& [entryKey, entryValue] : entries_) {
        if (entryKey == key) {
            return entryValue;
        }
    }
    return std::nullopt;
}

}  // namespace corvel::domain
