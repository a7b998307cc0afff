#include "corvel_domain/income/income_payout_breakdown.h"

#include "corvel_domain/core/local_date.h"
#include "corvel_domain/expenses/record_text_rules.h"

#include <QRegularExpression>

#include "corvel_base/numbers/big_integer.h"

namespace corvel::domain {

using base::JsonObject;
using base::JsonValue;

namespace {

QString basisOf(const JsonObject& provenance) {
    const JsonValue* basis = provenance.find(QStringLiteral("basis"));
    return basis != nullptr && basis->isString() ? *basis->toString() : QString();
}

bool isPayoutNumberOne(const JsonValue* value) {
    if (value == nullptr) {
        return false;
    }
    if (value->isInteger()) {
        return *value->toInteger() == 1;
    }
    return value->isReal() && *value->toReal() == 1.0;
}

std::expected<std::optional<DomainId>, DomainError> optionalPayoutId(const JsonObject& object,
                                                                     const QString& key) {
    const auto text = jsonOptionalText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!*text) {
        return std::optional<DomainId>();
    }
    const auto id = DomainId::parse(**text);
    if (!id) {
        return std::unexpected(id.error());
    }
    return std::optional<DomainId>(*id);
}

}  // namespace

bool isIncomeRatePercentText(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,2}(?:\\.[0-9]{1,6})?")));
    // Two integer digits can never reach 100, so the pattern alone keeps the value below it.
    return pattern.match(text).hasMatch();
}

bool IncomePayoutBreakdown::valid() const {
    if (payoutMinor <= 0 || grossMinor < payoutMinor || feeMinor < 0) {
        return false;
    }
    const base::BigInteger difference =
        base::BigInteger(std::to_string(grossMinor)) - base::BigInteger(std::to_string(feeMinor));
    if (difference != base::BigInteger(std::to_string(payoutMinor)) ||
        !isCurrencyCodeText(currency)) {
        return false;
    }
    if (userEntered()) {
        return !importBatchId && !importRowFingerprint;
    }
    if (!platformId || !LocalDate::parse(bookingDate) || !isIncomeRatePercentText(ratePercent)) {
        return false;
    }
    const QString basis = basisOf(provenance);
    const bool fingerprintOk = importRowFingerprint && isLowerHex64(*importRowFingerprint);
    if (basis == QLatin1String("estimated_from_net_payout")) {
        return importBatchId ? fingerprintOk : !importRowFingerprint;
    }
    if (basis == QLatin1String("documented_csv")) {
        return importBatchId && fingerprintOk;
    }
    return false;
}

bool IncomePayoutBreakdown::userEntered() const {
    return basisOf(provenance) == QLatin1String("user_entered_fee");
}

bool IncomePayoutBreakdown::estimated() const {
    return !importBatchId && !userEntered();
}

IncomePayoutBreakdown IncomePayoutBreakdown::documented(std::int64_t gross, std::int64_t fee,
                                                        DomainId batchId,
                                                        QString rowFingerprint) const {
    IncomePayoutBreakdown next = *this;
    next.grossMinor = gross;
    next.feeMinor = fee;
    next.importBatchId = std::move(batchId);
    next.importRowFingerprint = std::move(rowFingerprint);
    return next;
}

JsonObject IncomePayoutBreakdown::toJson() const {
    return JsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("platform_id"), platformId ? JsonValue(platformId->text()) : JsonValue()},
        {QStringLiteral("payout_minor"), payoutMinor},
        {QStringLiteral("gross_minor"), grossMinor},
        {QStringLiteral("fee_minor"), feeMinor},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("booking_date"), bookingDate},
        {QStringLiteral("rate_percent"), ratePercent},
        {QStringLiteral("original_estimate"), provenance},
        {QStringLiteral("import_batch_id"),
         importBatchId ? JsonValue(importBatchId->text()) : JsonValue()},
        {QStringLiteral("import_row_fingerprint"),
         importRowFingerprint ? JsonValue(*importRowFingerprint) : JsonValue()}};
}

std::expected<IncomePayoutBreakdown, DomainError> IncomePayoutBreakdown::fromJson(
    const JsonObject& o) {
    if (!isPayoutNumberOne(o.find(QStringLiteral("version")))) {
        return std::unexpected(DomainError::format(QStringLiteral("payout_breakdown_version")));
    }
    const auto platform = optionalPayoutId(o, QStringLiteral("platform_id"));
    if (!platform) {
        return std::unexpected(platform.error());
    }
    const auto payout = jsonInteger(o, QStringLiteral("payout_minor"));
    const auto gross = jsonInteger(o, QStringLiteral("gross_minor"));
    const auto fee = jsonInteger(o, QStringLiteral("fee_minor"));
    const auto currency = jsonText(o, QStringLiteral("currency"));
    const auto date = jsonText(o, QStringLiteral("booking_date"));
    const auto rate = jsonText(o, QStringLiteral("rate_percent"));
    for (const auto* read : {&payout, &gross, &fee}) {
        if (!*read) {
            return std::unexpected(read->error());
        }
    }
    for (const auto* read : {&currency, &date, &rate}) {
        if (!*read) {
            return std::unexpected(read->error());
        }
    }
    const JsonValue* estimate = o.find(QStringLiteral("original_estimate"));
    if (estimate == nullptr || !estimate->isObject()) {
        return std::unexpected(jsonTypeError(QStringLiteral("original_estimate")));
    }
    const auto batch = optionalPayoutId(o, QStringLiteral("import_batch_id"));
    if (!batch) {
        return std::unexpected(batch.error());
    }
    const auto row = jsonOptionalText(o, QStringLiteral("import_row_fingerprint"));
    if (!row) {
        return std::unexpected(row.error());
    }
    IncomePayoutBreakdown breakdown{.platformId = *platform,
                                    .payoutMinor = *payout,
                                    .grossMinor = *gross,
                                    .feeMinor = *fee,
                                    .currency = *currency,
                                    .bookingDate = *date,
                                    .ratePercent = *rate,
                                    .provenance = *estimate->toObject(),
                                    .importBatchId = *batch,
                                    .importRowFingerprint = *row};
    if (!breakdown.valid()) {
        return std::unexpected(DomainError::format(QStringLiteral("payout_breakdown_invalid")));
    }
    return breakdown;
}

}  // namespace corvel::domain
