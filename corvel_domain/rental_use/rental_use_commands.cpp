#include "corvel_domain/rental_use/rental_use_commands.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace corvel::domain {

namespace {

bool trimmedLengthIn(const QString& text, qsizetype minimum, qsizetype maximum) {
    const qsizetype length = text.trimmed().size();
    return length >= minimum && length <= maximum;
}

bool isBasisPoints(int value) {
    return value >= 0 && value <= 10000;
}

bool usesNights(RentalUseMethod method) {
    return method == RentalUseMethod::rentedNightRatio || method == RentalUseMethod::areaNight;
}

bool nightsAreDistinctWithin(const QList<RentalUseSourceNightInput>& nights,
                             const EffectiveDatePeriod& period) {
    QSet<LocalDate> seen;
    for (const RentalUseSourceNightInput& night : nights) {
        if (seen.contains(night.night) || !period.contains(night.night)) {
            return false;
        }
        seen.insert(night.night);
    }
    return true;
}

}  // namespace

bool rentalUsePreviewInputValid(const PreviewRentalUseResultCommand& c) {
    static const QRegularExpression currencyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    if (c.envelope_contract_version != rentalUseEnvelopeContractVersion ||
        !trimmedLengthIn(c.calculation_version, 1, 80) ||
        !trimmedLengthIn(c.idempotency_key, 1, 128) || !c.servicePeriod.endExclusive() ||
        !c.denominatorPeriod.endExclusive()) {
        return false;
    }
    if (c.total_area_milliunits <= 0 || c.rental_area_milliunits < 0 ||
        c.rental_area_milliunits > c.total_area_milliunits ||
        (c.area_unit != QLatin1String("squareFeet") &&
         c.area_unit != QLatin1String("squareMeters")) ||
        !currencyPattern.match(c.currency_code).hasMatch()) {
        return false;
    }
    // Both parts are at least zero, so their sum is compared without overflow.
    if (c.basis_minor < 0 || c.result_minor < 0 || c.remainder_minor < 0 ||
        c.result_minor > c.basis_minor || c.remainder_minor != c.basis_minor - c.result_minor) {
        return false;
    }
    if (!isBasisPoints(c.derived_percentage_basis_points) ||
        !isBasisPoints(c.selected_percentage_basis_points)) {
        return false;
    }
    if (!c.override_percentage_basis_points) {
        if (c.override_reason ||
            c.selected_percentage_basis_points != c.derived_percentage_basis_points) {
            return false;
        }
    } else if (!isBasisPoints(*c.override_percentage_basis_points) ||
               *c.override_percentage_basis_points != c.selected_percentage_basis_points ||
               !c.override_reason || !trimmedLengthIn(*c.override_reason, 1, 500)) {
        return false;
    }
    if (usesNights(c.method)) {
        if (!c.derived_unique_rented_nights || !c.denominator_days ||
            *c.derived_unique_rented_nights < 0 ||
            *c.derived_unique_rented_nights > *c.denominator_days || *c.denominator_days < 1 ||
            c.sourceNights.size() != *c.derived_unique_rented_nights ||
            !nightsAreDistinctWithin(c.sourceNights, c.denominatorPeriod)) {
            return false;
        }
    } else if (c.derived_unique_rented_nights || c.denominator_days || !c.sourceNights.isEmpty()) {
        return false;
    }
    if (c.datedEvidence && !nightsAreDistinctWithin(c.sourceNights, c.servicePeriod)) {
        return false;
    }
    if (c.method == RentalUseMethod::fullNoReduction &&
        (c.selected_percentage_basis_points != 10000 || c.override_percentage_basis_points ||
         c.result_minor != c.basis_minor || c.remainder_minor != 0)) {
        return false;
    }
    return true;
}

bool rentedNightOverrideInputValid(const PersistRentedNightOverrideCommand& c) {
    const int denominator = c.denominatorNightCount;
    const auto withinDenominator = [denominator](int count) {
        return count >= 0 && count <= denominator;
    };
    if (denominator < 1 || (c.derivedNightCount && !withinDenominator(*c.derivedNightCount))) {
        return false;
    }
    const bool creating = c.operation == RentedNightOverrideOperation::create;
    if (c.expectedVersion < 0 || creating != (c.expectedVersion == 0)) {
        return false;
    }
    if (c.operation == RentedNightOverrideOperation::end) {
        return !c.overrideNightCount.has_value();
    }
    return c.overrideNightCount && withinDenominator(*c.overrideNightCount);
}

}  // namespace corvel::domain
