#include "corvel_domain/mortgage/mortgage_annual_rental_share.h"

namespace corvel::domain {

using namespace record_json;

std::optional<std::pair<LocalDate, LocalDate>> parseDateRange(const QString& range) {
    const QStringList parts = range.split(u'/');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto start = LocalDate::parse(parts[0]);
    const auto end = LocalDate::parse(parts[1]);
    if (!start || !end) {
        return std::nullopt;
    }
    return std::pair(*start, *end);
}

bool MortgageAnnualRentalShare::isValid() const {
    if (!choice_.isValid() || choice_.areaNumerator() || choice_.areaDenominator()) {
        return false;
    }
    if (areas_.size() > maximumAreas) {
        return false;
    }
    if (!choice_.usesArea() && choice_.periods().isEmpty() && !areas_.isEmpty()) {
        return false;
    }
    for (auto it = areas_.cbegin(); it != areas_.cend(); ++it) {
        const auto range = parseDateRange(it.key());
        if (!range || range->first.isAfter(range->second)) {
            return false;
        }
        const MortgageMonthlyRentalShare& area = it.value();
        if (!area.isValid() || !area.periods().isEmpty()) {
            return false;
        }
        const std::optional<qsizetype> startIndex = choice_.periodIndexAt(range->first);
        if (!startIndex || choice_.periodIndexAt(range->second) != startIndex) {
            return false;
        }
        const MortgageMonthlyRentalShare inForce = *choice_.at(range->first);
        if (area.method() != inForce.method() || area.percentage() != inForce.percentage()) {
            return false;
        }
    }
    return true;
}

base::JsonObject MortgageAnnualRentalShare::toJson() const {
    base::JsonObject areas;
    for (auto it = areas_.cbegin(); it != areas_.cend(); ++it) {
        areas.insert(it.key(), it.value().toJson());
    }
    return base::JsonObject{
        {QStringLiteral("choice"), choice_.toJson()},
        {QStringLiteral("areas"), areas},
    };
}

Read<MortgageAnnualRentalShare> MortgageAnnualRentalShare::fromJson(const base::JsonObject& json) {
    CORVEL_READ(choiceJson, requireObject(json, QStringLiteral("choice")));
    CORVEL_READ(areasJson, requireObject(json, QStringLiteral("areas")));
    CORVEL_READ(choice, MortgageMonthlyRentalShare::fromJson(*choiceJson));
    QMap<QString, MortgageMonthlyRentalShare> areas;
    for (const auto& [range, value] : areasJson->members()) {
        if (value.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(area, MortgageMonthlyRentalShare::fromJson(*value.toObject()));
        areas.insert(range, std::move(area));
    }
    MortgageAnnualRentalShare share(std::move(choice), std::move(areas));
    if (!share.isValid()) {
        return std::unexpected(DomainError::format(QStringLiteral("Invalid yearly rental share")));
    }
    return share;
}

}  // namespace corvel::domain
