#include "corvel_domain/rental_use/building_rental_use_proof.h"

#include <QRegularExpression>

#include "corvel_base/numbers/big_integer.h"

namespace corvel::domain {

using namespace record_json;

namespace {

bool isFactorText(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,64}")));
    return pattern.match(text).hasMatch();
}

bool isConsistent(const BuildingRentalUsePeriod& period) {
    const base::BigInteger numerator(period.factorNumerator().toStdString(), 10);
    const base::BigInteger denominator(period.factorDenominator().toStdString(), 10);
    return !period.start().isAfter(period.end()) && period.basisMinor() >= 0 &&
           period.resultMinor() >= 0 && period.resultMinor() <= period.basisMinor() &&
           denominator != 0 && numerator <= denominator;
}

}  // namespace

base::JsonObject BuildingRentalUsePeriod::toJson() const {
    return base::JsonObject{
        {QStringLiteral("start"), start_.text()},
        {QStringLiteral("end"), end_.text()},
        {QStringLiteral("basis_minor"), basisMinor_},
        {QStringLiteral("result_minor"), resultMinor_},
        {QStringLiteral("factor_numerator"), factorNumerator_},
        {QStringLiteral("factor_denominator"), factorDenominator_},
    };
}

Read<BuildingRentalUsePeriod> BuildingRentalUsePeriod::fromJson(const base::JsonObject& json) {
    CORVEL_READ(start, requireDate(json, QStringLiteral("start")));
    CORVEL_READ(end, requireDate(json, QStringLiteral("end")));
    CORVEL_READ(basis, requireInteger(json, QStringLiteral("basis_minor")));
    CORVEL_READ(result, requireInteger(json, QStringLiteral("result_minor")));
    CORVEL_READ(numerator, requireText(json, QStringLiteral("factor_numerator")));
    CORVEL_READ(denominator, requireText(json, QStringLiteral("factor_denominator")));
    return BuildingRentalUsePeriod(std::move(start), std::move(end), basis, result,
                                   std::move(numerator), std::move(denominator));
}

base::JsonObject BuildingRentalUseProof::toJson() const {
    base::JsonArray periods;
    for (const BuildingRentalUsePeriod& period : periods_) {
        periods.append(period.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("building_fingerprint"), buildingFingerprint_},
        {QStringLiteral("periods"), periods},
    };
}

QByteArray BuildingRentalUseProof::toJsonText() const {
    return base::writeCompactJson(toJson());
}

Read<BuildingRentalUseProof> BuildingRentalUseProof::fromJson(const base::JsonObject& json) {
    static const QRegularExpression fingerprintPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    const base::JsonValue fingerprintValue = json.value(QStringLiteral("building_fingerprint"));
    const QString* fingerprint = fingerprintValue.toString();
    if (json.value(QStringLiteral("version")) != base::JsonValue(version) ||
        fingerprint == nullptr || !fingerprintPattern.match(*fingerprint).hasMatch()) {
        return std::unexpected(formatError("building_rental_proof_invalid"));
    }
    CORVEL_READ(periodArray, requireArray(json, QStringLiteral("periods")));
    QList<BuildingRentalUsePeriod> periods;
    for (const base::JsonValue& entry : *periodArray) {
        if (entry.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(period, BuildingRentalUsePeriod::fromJson(*entry.toObject()));
        periods.append(std::move(period));
    }
    if (periods.isEmpty() || periods.size() > maximumPeriods) {
        return std::unexpected(formatError("building_rental_periods_invalid"));
    }
    for (const BuildingRentalUsePeriod& period : periods) {
        if (!isFactorText(period.factorNumerator()) || !isFactorText(period.factorDenominator())) {
            return std::unexpected(formatError("building_rental_factor_invalid"));
        }
        if (!isConsistent(period)) {
            return std::unexpected(formatError("building_rental_period_invalid"));
        }
    }
    return BuildingRentalUseProof(*fingerprint, std::move(periods));
}

}  // namespace corvel::domain
