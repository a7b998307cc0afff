#include "corvel_domain/reimbursements/year_end_check.h"

#include "corvel_domain/expenses/record_text_rules.h"
#include "corvel_domain/reimbursements/reimbursement_source.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace corvel::domain {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

namespace {

DomainError yearEndError(const char* message) {
    return DomainError::format(QString::fromLatin1(message));
}

#define YEAR_END_TRY(var, expr)              \
    auto var = (expr);                       \
    if (!var) {                              \
        return std::unexpected(var.error()); \
    }

std::expected<DomainId, DomainError> yearEndId(const JsonObject& object, const char* key) {
    YEAR_END_TRY(text, jsonText(object, QString::fromLatin1(key)));
    return DomainId::parse(*text);
}

std::expected<std::int64_t, DomainError> yearEndAmount(const JsonObject& object, const char* key) {
    const QString name = QString::fromLatin1(key);
    YEAR_END_TRY(text, jsonText(object, name));
    const auto value = parseCanonicalInt64(*text);
    if (!value) {
        return std::unexpected(jsonTypeError(name));
    }
    return *value;
}

std::expected<Instant, DomainError> yearEndInstant(const JsonObject& object, const char* key) {
    YEAR_END_TRY(text, jsonText(object, QString::fromLatin1(key)));
    return Instant::parse(*text);
}

std::expected<const JsonArray*, DomainError> yearEndArray(const JsonObject& object,
                                                          const char* key) {
    const JsonValue* value = object.find(QString::fromLatin1(key));
    if (value == nullptr || !value->isArray()) {
        return std::unexpected(jsonTypeError(QString::fromLatin1(key)));
    }
    return value->toArray();
}

// The signed amounts whose exact sum is the balance.
QList<std::int64_t> yearEndBalanceTerms(const YearEndCheckFields& f) {
    QList<std::int64_t> terms{f.costsMinor, f.closingEscrowMinor, -f.openingEscrowMinor,
                              -f.repaidMinor, -f.openingCreditMinor};
    for (const YearEndTransfer& transfer : f.transfers) {
        bool positive = transfer.kind == YearEndTransferKind::returned;
        if (transfer.reversesId) {
            positive = !positive;
        }
        terms.append(positive ? transfer.amountMinor : -transfer.amountMinor);
    }
    return terms;
}

bool yearEndLabelBlank(const QString& label) {
    return label.trimmed().isEmpty();
}

}  // namespace

QString YearEndKey::value() const {
    return portfolio.text() + u'/' + property.text() + u'/' + QString::number(year) + u'/' +
           currency;
}

JsonObject YearEndKey::toJson() const {
    return JsonObject{{QStringLiteral("portfolio"), portfolio.text()},
                      {QStringLiteral("property"), property.text()},
                      {QStringLiteral("year"), year},
                      {QStringLiteral("currency"), currency}};
}

std::expected<YearEndKey, DomainError> YearEndKey::fromJson(const JsonObject& object) {
    YEAR_END_TRY(portfolio, yearEndId(object, "portfolio"));
    YEAR_END_TRY(property, yearEndId(object, "property"));
    YEAR_END_TRY(year, jsonInteger(object, QStringLiteral("year")));
    YEAR_END_TRY(currency, jsonText(object, QStringLiteral("currency")));
    return YearEndKey{
        .portfolio = *portfolio, .property = *property, .year = *year, .currency = *currency};
}

JsonObject YearEndTransfer::toJson() const {
    JsonObject object{
        {QStringLiteral("id"), id.text()},
        {QStringLiteral("kind"), kind == YearEndTransferKind::reimbursement
                                     ? QStringLiteral("reimbursement")
                                     : QStringLiteral("returned")},
        {QStringLiteral("amount"), int64Text(amountMinor)},
        {QStringLiteral("at"), at.toCanonicalText()},
    };
    if (reversesId) {
        object.insert(QStringLiteral("reverses_id"), reversesId->text());
    }
    return object;
}

std::expected<YearEndTransfer, DomainError> YearEndTransfer::fromJson(const JsonObject& object) {
    YEAR_END_TRY(id, yearEndId(object, "id"));
    YEAR_END_TRY(kindText, jsonText(object, QStringLiteral("kind")));
    if (*kindText != u"reimbursement" && *kindText != u"returned") {
        return std::unexpected(jsonTypeError(QStringLiteral("kind")));
    }
    YEAR_END_TRY(amount, yearEndAmount(object, "amount"));
    YEAR_END_TRY(at, yearEndInstant(object, "at"));
    YEAR_END_TRY(reverses, jsonOptionalText(object, QStringLiteral("reverses_id")));
    std::optional<DomainId> reversesId;
    if (*reverses) {
        YEAR_END_TRY(parsed, DomainId::parse(**reverses));
        reversesId = *parsed;
    }
    return YearEndTransfer{.id = *id,
                           .kind = *kindText == u"reimbursement"
                                       ? YearEndTransferKind::reimbursement
                                       : YearEndTransferKind::returned,
                           .amountMinor = *amount,
                           .at = *at,
                           .reversesId = reversesId};
}

std::expected<YearEndCheck, DomainError> YearEndCheck::create(YearEndCheckFields fields) {
    const auto invalid = [] {
        return std::unexpected(yearEndError("Invalid year-end reimbursement check"));
    };
    if (fields.key.year < 1900 || fields.key.year > 9998 ||
        !isCurrencyCodeText(fields.key.currency) || fields.version < 1) {
        return invalid();
    }
    if (!isLowerHex64(fields.sourceFingerprint) || yearEndLabelBlank(fields.propertyLabel)) {
        return invalid();
    }
    for (const std::int64_t amount :
         {fields.costsMinor, fields.repaidMinor, fields.openingEscrowMinor,
          fields.closingEscrowMinor, fields.openingCreditMinor}) {
        if (amount < 0) {
            return invalid();
        }
    }
    QSet<QString> ids;
    for (const YearEndTransfer& transfer : fields.transfers) {
        if (transfer.amountMinor < 1) {
            return invalid();
        }
        if (ids.contains(transfer.id.text())) {
            return invalid();
        }
        ids.insert(transfer.id.text());
    }
    // Amounts are never negative here, so every term of the balance can be negated safely.
    const auto balance = reimbursementSum(yearEndBalanceTerms(fields));
    if (!balance) {
        return std::unexpected(yearEndError("Reimbursement amount exceeds supported range"));
    }
    if (fields.carryCredit && *balance >= 0) {
        return invalid();
    }
    QList<std::int64_t> transferAmounts;
    for (const YearEndTransfer& transfer : fields.transfers) {
        transferAmounts.append(transfer.amountMinor);
    }
    if (!reimbursementSum({fields.costsMinor, fields.closingEscrowMinor}) ||
        !reimbursementSum(
            {fields.openingEscrowMinor, fields.repaidMinor, fields.openingCreditMinor}) ||
        !reimbursementSum(transferAmounts)) {
        return std::unexpected(yearEndError("Reimbursement amount exceeds supported range"));
    }
    QSet<QString> reversed;
    for (qsizetype index = 0; index < fields.transfers.size(); ++index) {
        const YearEndTransfer& transfer = fields.transfers.at(index);
        if (!transfer.reversesId) {
            continue;
        }
        const auto earlier =
            std::find_if(fields.transfers.cbegin(), fields.transfers.cbegin() + index,
                         [&](const YearEndTransfer& t) { return t.id == *transfer.reversesId; });
        if (earlier == fields.transfers.cbegin() + index || earlier->reversesId ||
            earlier->amountMinor != transfer.amountMinor || earlier->kind != transfer.kind ||
            reversed.contains(transfer.reversesId->text())) {
            return std::unexpected(yearEndError("Invalid year-end transfer reversal"));
        }
        reversed.insert(transfer.reversesId->text());
    }
    std::sort(fields.coveredKeys.begin(), fields.coveredKeys.end());
    fields.coveredKeys.erase(std::unique(fields.coveredKeys.begin(), fields.coveredKeys.end()),
                             fields.coveredKeys.end());
    return YearEndCheck(std::move(fields));
}

std::expected<YearEndCheck, DomainError> YearEndCheck::fromJson(const JsonObject& o) {
    const JsonValue* schema = o.find(QStringLiteral("schema_version"));
    if (schema == nullptr || schema->toInteger() != 1) {
        return std::unexpected(yearEndError("Unsupported year-end check"));
    }
    const JsonValue* keyValue = o.find(QStringLiteral("key"));
    if (keyValue == nullptr || !keyValue->isObject()) {
        return std::unexpected(jsonTypeError(QStringLiteral("key")));
    }
    YEAR_END_TRY(key, YearEndKey::fromJson(*keyValue->toObject()));
    YEAR_END_TRY(version, jsonInteger(o, QStringLiteral("version")));
    YEAR_END_TRY(operationId, yearEndId(o, "operation_id"));
    YEAR_END_TRY(fingerprint, jsonText(o, QStringLiteral("source_fingerprint")));
    YEAR_END_TRY(label, jsonText(o, QStringLiteral("property_label")));
    YEAR_END_TRY(costs, yearEndAmount(o, "costs"));
    YEAR_END_TRY(repaid, yearEndAmount(o, "repaid"));
    YEAR_END_TRY(opening, yearEndAmount(o, "opening_escrow"));
    YEAR_END_TRY(closing, yearEndAmount(o, "closing_escrow"));
    YEAR_END_TRY(credit, yearEndAmount(o, "opening_credit"));
    YEAR_END_TRY(coveredValues, yearEndArray(o, "covered_keys"));
    QStringList covered;
    for (const JsonValue& value : **coveredValues) {
        const QString* text = value.toString();
        if (text == nullptr) {
            return std::unexpected(jsonTypeError(QStringLiteral("covered_keys")));
        }
        covered.append(*text);
    }
    YEAR_END_TRY(transferValues, yearEndArray(o, "transfers"));
    QList<YearEndTransfer> transfers;
    for (const JsonValue& value : **transferValues) {
        const JsonObject* object = value.toObject();
        if (object == nullptr) {
            return std::unexpected(jsonTypeError(QStringLiteral("transfers")));
        }
        YEAR_END_TRY(transfer, YearEndTransfer::fromJson(*object));
        transfers.append(*transfer);
    }
    YEAR_END_TRY(carry, jsonBool(o, QStringLiteral("carry_credit")));
    YEAR_END_TRY(reviewedAt, yearEndInstant(o, "reviewed_at"));
    return create(YearEndCheckFields{.key = *key,
                                     .version = *version,
                                     .operationId = *operationId,
                                     .sourceFingerprint = *fingerprint,
                                     .propertyLabel = *label,
                                     .costsMinor = *costs,
                                     .repaidMinor = *repaid,
                                     .openingEscrowMinor = *opening,
                                     .closingEscrowMinor = *closing,
                                     .openingCreditMinor = *credit,
                                     .coveredKeys = covered,
                                     .transfers = transfers,
                                     .carryCredit = *carry,
                                     .reviewedAt = *reviewedAt});
}

#undef YEAR_END_TRY

std::int64_t YearEndCheck::balanceMinor() const {
    const auto balance = reimbursementSum(yearEndBalanceTerms(f_));
    if (!balance) {
        throw std::logic_error("year-end balance outside the range its factory checked");
    }
    return *balance;
}

std::optional<YearEndTransfer> YearEndCheck::lastActiveTransfer() const {
    QSet<QString> reversed;
    for (const YearEndTransfer& transfer : f_.transfers) {
        if (transfer.reversesId) {
            reversed.insert(transfer.reversesId->text());
        }
    }
    for (auto it = f_.transfers.crbegin(); it != f_.transfers.crend(); ++it) {
        if (!it->reversesId && !reversed.contains(it->id.text())) {
            return *it;
        }
    }
    return std::nullopt;
}

JsonObject YearEndCheck::toJson() const {
    JsonArray covered;
    for (const QString& key : f_.coveredKeys) {
        covered.append(key);
    }
    JsonArray transfers;
    for (const YearEndTransfer& transfer : f_.transfers) {
        transfers.append(transfer.toJson());
    }
    return JsonObject{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("key"), f_.key.toJson()},
        {QStringLiteral("version"), f_.version},
        {QStringLiteral("operation_id"), f_.operationId.text()},
        {QStringLiteral("source_fingerprint"), f_.sourceFingerprint},
        {QStringLiteral("property_label"), f_.propertyLabel},
        {QStringLiteral("costs"), int64Text(f_.costsMinor)},
        {QStringLiteral("repaid"), int64Text(f_.repaidMinor)},
        {QStringLiteral("opening_escrow"), int64Text(f_.openingEscrowMinor)},
        {QStringLiteral("closing_escrow"), int64Text(f_.closingEscrowMinor)},
        {QStringLiteral("opening_credit"), int64Text(f_.openingCreditMinor)},
        {QStringLiteral("covered_keys"), covered},
        {QStringLiteral("transfers"), transfers},
        {QStringLiteral("carry_credit"), f_.carryCredit},
        {QStringLiteral("reviewed_at"), f_.reviewedAt.toCanonicalText()},
    };
}

}  // namespace corvel::domain
