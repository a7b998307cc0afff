#include "corvel_domain/reimbursements/reimbursement_intents.h"

#include "corvel_domain/expenses/expense_choices.h"

namespace corvel::domain {

namespace {

std::optional<QString> intentValueOf(const MetadataEntries& metadata, const char* key) {
    return metadataValue(metadata, QString::fromLatin1(key));
}

bool intentHasValue(const MetadataEntries& metadata, const char* key, const char* expected) {
    return intentValueOf(metadata, key) == QLatin1String(expected);
}

std::optional<std::int64_t> revisionOf(const MetadataEntries& metadata, const char* key) {
    const auto text = intentValueOf(metadata, key);
    const auto value = text ? parseCanonicalInt64(*text) : std::nullopt;
    return value && *value >= 1 ? value : std::nullopt;
}

std::optional<bool> flagOf(const MetadataEntries& metadata) {
    const auto text = intentValueOf(metadata, "cost_reimbursement");
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

base::EnumTextTable enumTextTable(ExpenseReimbursementDefaultCategory) {
    static constexpr base::EnumTextEntry texts[]{
        {ExpenseReimbursementDefaultCategory::expenses, "expenses"},
        {ExpenseReimbursementDefaultCategory::utilities, "utilities"},
    };
    return {"ExpenseReimbursementDefaultCategory", texts};
}

std::expected<ExpenseReimbursementIntent, DomainError> ExpenseReimbursementIntent::create(
    std::int64_t intentRevision, std::int64_t sourceRevision, bool needsReimbursement) {
    if (intentRevision < 1 || sourceRevision < 1) {
        return std::unexpected(
            DomainError::format(QStringLiteral("expense_reimbursement_invalid")));
    }
    return ExpenseReimbursementIntent(intentRevision, sourceRevision, needsReimbursement);
}

std::expected<ExpenseReimbursementIntent, DomainError> ExpenseReimbursementIntent::decode(
    const MetadataEntries& metadata) {
    const auto intent = revisionOf(metadata, "intent_revision");
    const auto source = revisionOf(metadata, "source_revision");
    const auto flag = flagOf(metadata);
    if (metadata.size() != 5 || !metadataKeysDistinct(metadata) ||
        !intentHasValue(metadata, "operation", "expense_reimbursement_intent") ||
        !intentHasValue(metadata, "schema_version", "1") || !intent || !source || !flag) {
        return std::unexpected(
            DomainError::format(QStringLiteral("expense_reimbursement_invalid")));
    }
    return ExpenseReimbursementIntent(*intent, *source, *flag);
}

SafeAuditMetadata ExpenseReimbursementIntent::metadata() const {
    return safeMetadataOf({
        {QStringLiteral("operation"), QStringLiteral("expense_reimbursement_intent")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("intent_revision"), int64Text(intentRevision_)},
        {QStringLiteral("source_revision"), int64Text(sourceRevision_)},
        {QStringLiteral("cost_reimbursement"), flagText(needsReimbursement_)},
    });
}

std::expected<RecurringReimbursementIntent, DomainError> RecurringReimbursementIntent::create(
    std::int64_t sourceRevision, bool needsReimbursement) {
    if (sourceRevision < 1) {
        return std::unexpected(
            DomainError::format(QStringLiteral("recurring_reimbursement_invalid")));
    }
    return RecurringReimbursementIntent(sourceRevision, needsReimbursement);
}

std::expected<RecurringReimbursementIntent, DomainError> RecurringReimbursementIntent::decode(
    const MetadataEntries& metadata) {
    const auto source = revisionOf(metadata, "source_revision");
    const auto flag = flagOf(metadata);
    if (metadata.size() != 4 || !metadataKeysDistinct(metadata) ||
        !intentHasValue(metadata, "operation", "recurring_reimbursement_intent") ||
        !intentHasValue(metadata, "schema_version", "1") || !source || !flag) {
        return std::unexpected(
            DomainError::format(QStringLiteral("recurring_reimbursement_invalid")));
    }
    return RecurringReimbursementIntent(*source, *flag);
}

SafeAuditMetadata RecurringReimbursementIntent::metadata() const {
    return safeMetadataOf({
        {QStringLiteral("operation"), QStringLiteral("recurring_reimbursement_intent")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("source_revision"), int64Text(sourceRevision_)},
        {QStringLiteral("cost_reimbursement"), flagText(needsReimbursement_)},
    });
}

std::expected<ExpenseReimbursementDefault, DomainError> ExpenseReimbursementDefault::create(
    std::int64_t preferenceRevision, bool needsReimbursement,
    ExpenseReimbursementDefaultCategory category, std::optional<ExpenseTargetKind> targetKind,
    std::optional<DomainId> targetId) {
    const bool targetFits = targetKind.has_value() == targetId.has_value() &&
                            (!targetKind || *targetKind == ExpenseTargetKind::property ||
                             *targetKind == ExpenseTargetKind::propertyGroup);
    const bool categoryFits = category == ExpenseReimbursementDefaultCategory::expenses ||
                              targetKind == ExpenseTargetKind::propertyGroup;
    if (preferenceRevision < 1 || !targetFits || !categoryFits) {
        return std::unexpected(
            DomainError::format(QStringLiteral("expense_reimbursement_default_invalid")));
    }
    return ExpenseReimbursementDefault(preferenceRevision, needsReimbursement, category, targetKind,
                                       std::move(targetId));
}

std::expected<ExpenseReimbursementDefault, DomainError> ExpenseReimbursementDefault::decode(
    const MetadataEntries& metadata) {
    const auto invalid = std::unexpected(
        DomainError::format(QStringLiteral("expense_reimbursement_default_invalid")));
    const auto schema = intentValueOf(metadata, "schema_version");
    if (!metadataKeysDistinct(metadata) ||
        !intentHasValue(metadata, "operation", "expense_reimbursement_default") || !schema) {
        return invalid;
    }
    int expectedKeys = 0;
    if (*schema == QLatin1String("1")) {
        expectedKeys = 4;
    } else if (*schema == QLatin1String("2")) {
        expectedKeys = 6;
    } else if (*schema == QLatin1String("3")) {
        expectedKeys = 7;
    }
    if (expectedKeys == 0 || metadata.size() != expectedKeys) {
        return invalid;
    }
    const bool utilities = expectedKeys == 7;
    if (utilities && (!intentHasValue(metadata, "cost_default_category", "utilities") ||
                      !intentHasValue(metadata, "target_kind", "propertyGroup"))) {
        return invalid;
    }
    std::optional<ExpenseTargetKind> targetKind;
    std::optional<DomainId> targetId;
    if (expectedKeys > 4) {
        const auto idText = intentValueOf(metadata, "target_id");
        targetId = idText ? DomainId::tryParse(*idText) : std::nullopt;
        const auto kindText = intentValueOf(metadata, "target_kind");
        targetKind = kindText ? expenseTargetKindFromName(*kindText) : std::nullopt;
        if (!targetId || (targetKind != ExpenseTargetKind::property &&
                          targetKind != ExpenseTargetKind::propertyGroup)) {
            return invalid;
        }
    }
    const auto revision = revisionOf(metadata, "preference_revision");
    const auto flag = flagOf(metadata);
    if (!revision || !flag) {
        return invalid;
    }
    return ExpenseReimbursementDefault(*revision, *flag,
                                       utilities ? ExpenseReimbursementDefaultCategory::utilities
                                                 : ExpenseReimbursementDefaultCategory::expenses,
                                       targetKind, targetId);
}

SafeAuditMetadata ExpenseReimbursementDefault::metadata() const {
    const bool utilities = category_ == ExpenseReimbursementDefaultCategory::utilities;
    MetadataEntries entries{
        {QStringLiteral("operation"), QStringLiteral("expense_reimbursement_default")},
        {QStringLiteral("schema_version"),
         utilities ? QStringLiteral("3")
                   : (targetKind_ ? QStringLiteral("2") : QStringLiteral("1"))},
        {QStringLiteral("preference_revision"), int64Text(preferenceRevision_)},
        {QStringLiteral("cost_reimbursement"), flagText(needsReimbursement_)},
    };
    if (targetKind_) {
        entries.append({QStringLiteral("target_kind"), base::enumText(*targetKind_)});
        entries.append({QStringLiteral("target_id"), targetId_->text()});
    }
    if (utilities) {
        entries.append({QStringLiteral("cost_default_category"), base::enumText(category_)});
    }
    return safeMetadataOf(entries);
}

}  // namespace corvel::domain
