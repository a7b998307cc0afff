#include "corvel_domain/expenses/expense_choices.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <algorithm>

namespace corvel::domain {

using base::JsonArray;
using base::JsonValue;

namespace {

constexpr std::int64_t maximumPaymentTotal = 100'000'000'000;

std::optional<std::int64_t> positiveInteger(const MetadataEntries& metadata, const char* key) {
    const auto text = metadataValue(metadata, QString::fromLatin1(key));
    if (!text) {
        return std::nullopt;
    }
    const auto value = parseCanonicalInt64(*text);
    if (!value || *value < 1) {
        return std::nullopt;
    }
    return value;
}

bool hasValue(const MetadataEntries& metadata, const char* key, const char* expected) {
    return metadataValue(metadata, QString::fromLatin1(key)) == QLatin1String(expected);
}

}  // namespace

SafeAuditMetadata safeMetadataOf(const MetadataEntries& entries) {
    auto metadata = SafeAuditMetadata::tryCreate(entries);
    if (!metadata) {
        throw StateError(QStringLiteral("Audit metadata was refused by the audit policy."));
    }
    return *metadata;
}

QString expenseFullCostFingerprint(const ExpenseRecord& expense) {
    QList<DomainId> ids = expense.target.ids();
    std::sort(ids.begin(), ids.end());
    JsonArray idTexts;
    for (const DomainId& id : ids) {
        idTexts.append(id.text());
    }
    const JsonArray fields{
        expense.id.text(),
        expense.portfolioId.text(),
        expense.categoryId.text(),
        expense.originalAmountMinor,
        expense.originalCurrencyCode,
        expense.expenseDate.text(),
        base::enumText(expense.target.kind()),
        expense.target.id() ? JsonValue(expense.target.id()->text()) : JsonValue(),
        idTexts,
        expense.receiptSelectionJson ? JsonValue(*expense.receiptSelectionJson) : JsonValue(),
    };
    return base::Sha256::hexDigest(base::writeCompactJson(fields));
}

ExpenseFullCost::ExpenseFullCost(std::int64_t sourceRevision, QString newFingerprint,
                                 bool entirelyRental)
    : sourceRevision_(sourceRevision),
      newFingerprint_(std::move(newFingerprint)),
      entirelyRental_(entirelyRental) {
    if (sourceRevision_ < 1) {
        throw ArgumentError(QStringLiteral("sourceRevision"),
                            QStringLiteral("Must be at least 1."));
    }
    if (!isLowerHex64(newFingerprint_)) {
        throw ArgumentError(QStringLiteral("newFingerprint"),
                            QStringLiteral("Must be 64 lower-case hexadecimal digits."));
    }
}

ExpenseFullCost ExpenseFullCost::fromRecord(const ExpenseRecord& expense, bool entirelyRental) {
    return ExpenseFullCost(expense.authorityRevision, expenseFullCostFingerprint(expense),
                           entirelyRental);
}

std::expected<ExpenseFullCost, DomainError> ExpenseFullCost::decode(
    const MetadataEntries& metadata) {
    const auto invalid = [] {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid full expense amount confirmation")));
    };
    if (metadata.size() != 4 || !metadataKeysDistinct(metadata)) {
        return invalid();
    }
    const bool schema1 = hasValue(metadata, "schema_version", "1") &&
                         hasValue(metadata, "method", "full_rental_cost");
    const bool schema2 = hasValue(metadata, "schema_version", "2") &&
                         hasValue(metadata, "method", "property_cost_settings");
    const auto fingerprint = metadataValue(metadata, u"new_fingerprint");
    const auto revision = positiveInteger(metadata, "source_revision");
    if (!(schema1 || schema2) || !fingerprint || !isLowerHex64(*fingerprint) || !revision) {
        return invalid();
    }
    return ExpenseFullCost(*revision, *fingerprint, schema1);
}

bool ExpenseFullCost::appliesTo(const ExpenseRecord& expense) const {
    return sourceRevision_ == expense.authorityRevision &&
           newFingerprint_ == expenseFullCostFingerprint(expense) &&
           expense.reviewState == ExpenseReviewState::confirmed && !expense.archivedAt.has_value();
}

SafeAuditMetadata ExpenseFullCost::metadata() const {
    return safeMetadataOf({
        {QStringLiteral("schema_version"),
         entirelyRental_ ? QStringLiteral("1") : QStringLiteral("2")},
        {QStringLiteral("source_revision"), int64Text(sourceRevision_)},
        {QStringLiteral("method"), entirelyRental_ ? QStringLiteral("full_rental_cost")
                                                   : QStringLiteral("property_cost_settings")},
        {QStringLiteral("new_fingerprint"), newFingerprint_},
    });
}

ExpensePaymentDetails::ExpensePaymentDetails(std::int64_t revision, std::int64_t sourceRevision,
                                             std::int64_t expenseTotalMinor, QString currencyCode,
                                             std::optional<std::int64_t> paidMinor)
    : revision_(revision),
      sourceRevision_(sourceRevision),
      expenseTotalMinor_(expenseTotalMinor),
      currencyCode_(std::move(currencyCode)),
      paidMinor_(paidMinor) {}

std::expected<ExpensePaymentDetails, DomainError> ExpensePaymentDetails::create(
    std::int64_t revision, std::int64_t sourceRevision, std::int64_t expenseTotalMinor,
    QString currencyCode, std::optional<std::int64_t> paidMinor) {
    const bool valid = revision >= 1 && sourceRevision >= 1 && expenseTotalMinor >= 1 &&
                       expenseTotalMinor <= maximumPaymentTotal &&
                       isCurrencyCodeText(currencyCode) &&
                       (!paidMinor || (*paidMinor >= 0 && *paidMinor <= expenseTotalMinor));
    if (!valid) {
        return std::unexpected(
            DomainError::format(QStringLiteral("expense_payment_details_invalid")));
    }
    return ExpensePaymentDetails(revision, sourceRevision, expenseTotalMinor,
                                 std::move(currencyCode), paidMinor);
}

std::expected<ExpensePaymentDetails, DomainError> ExpensePaymentDetails::decode(
    const MetadataEntries& metadata) {
    const auto invalid =
        std::unexpected(DomainError::format(QStringLiteral("expense_payment_details_invalid")));
    if (metadata.size() != 7 || !metadataKeysDistinct(metadata) ||
        !hasValue(metadata, "operation", "expense_payment_details") ||
        !hasValue(metadata, "schema_version", "1")) {
        return invalid;
    }
    const auto integer = [&](const char* key) {
        const auto text = metadataValue(metadata, QString::fromLatin1(key));
        return text ? parseCanonicalInt64(*text) : std::nullopt;
    };
    const auto revision = integer("payment_revision");
    const auto sourceRevision = integer("source_revision");
    const auto total = integer("expense_total_minor");
    const auto currency = metadataValue(metadata, u"payment_currency");
    const auto paidText = metadataValue(metadata, u"paid_minor");
    if (!revision || !sourceRevision || !total || !currency || !paidText) {
        return invalid;
    }
    std::optional<std::int64_t> paid;
    if (*paidText != QLatin1String("unknown")) {
        paid = parseCanonicalInt64(*paidText);
        if (!paid) {
            return invalid;
        }
    }
    return create(*revision, *sourceRevision, *total, *currency, paid);
}

std::optional<std::int64_t> ExpensePaymentDetails::remainingMinor() const {
    if (!paidMinor_) {
        return std::nullopt;
    }
    return expenseTotalMinor_ - *paidMinor_;
}

SafeAuditMetadata ExpensePaymentDetails::metadata() const {
    return safeMetadataOf({
        {QStringLiteral("operation"), QStringLiteral("expense_payment_details")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("payment_revision"), int64Text(revision_)},
        {QStringLiteral("source_revision"), int64Text(sourceRevision_)},
        {QStringLiteral("expense_total_minor"), int64Text(expenseTotalMinor_)},
        {QStringLiteral("payment_currency"), currencyCode_},
        {QStringLiteral("paid_minor"),
         paidMinor_ ? int64Text(*paidMinor_) : QStringLiteral("unknown")},
    });
}

std::expected<ExpenseReceiptGroupCommit, DomainError> ExpenseReceiptGroupCommit::create(
    std::int64_t recordCount, QString newFingerprint) {
    if (recordCount < 2 || recordCount > 20 || !isLowerHex64(newFingerprint)) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid receipt group commit.")));
    }
    return ExpenseReceiptGroupCommit(recordCount, std::move(newFingerprint));
}

std::expected<ExpenseReceiptGroupCommit, DomainError> ExpenseReceiptGroupCommit::decode(
    const MetadataEntries& metadata) {
    const auto count = metadataValue(metadata, u"record_count");
    const auto countValue = count ? parseCanonicalInt64(*count) : std::nullopt;
    const auto fingerprint = metadataValue(metadata, u"new_fingerprint");
    if (metadata.size() != 4 || !metadataKeysDistinct(metadata) ||
        !hasValue(metadata, "schema_version", "1") ||
        !hasValue(metadata, "operation", "receipt_category_split") || !countValue || !fingerprint) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Unsupported receipt group commit.")));
    }
    return create(*countValue, *fingerprint);
}

SafeAuditMetadata ExpenseReceiptGroupCommit::metadata() const {
    return safeMetadataOf({
        {QStringLiteral("operation"), QStringLiteral("receipt_category_split")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("record_count"), int64Text(recordCount_)},
        {QStringLiteral("new_fingerprint"), newFingerprint_},
    });
}

}  // namespace corvel::domain
