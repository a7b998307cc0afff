#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel::domain {

class MortgageMonthlyRentalShare;

// True for a percentage of one to three digits with up to four decimals, 0..100 inclusive.
bool isValidCostPercentage(const QString& percentage);

// One dated period of a share, both days inclusive, with its own undated choice.
class MortgageRentalSharePeriod {
public:
    MortgageRentalSharePeriod(LocalDate start, LocalDate end, MortgageMonthlyRentalShare choice);

    const LocalDate& start() const { return start_; }
    const LocalDate& end() const { return end_; }
    const MortgageMonthlyRentalShare& choice() const { return *choice_; }

    base::JsonObject toJson() const;
    static record_json::Read<MortgageRentalSharePeriod> fromJson(const base::JsonObject& json);

private:
    LocalDate start_;
    LocalDate end_;
    std::shared_ptr<const MortgageMonthlyRentalShare> choice_;
};

// How the rented part of a mortgage cost is measured: one choice, or contiguous dated periods
// each with its own choice.
class MortgageMonthlyRentalShare {
public:
    static constexpr qsizetype maximumPeriods = 2400;

    explicit MortgageMonthlyRentalShare(MortgageRentalUseMethod method,
                                        std::optional<QString> percentage = std::nullopt,
                                        std::optional<QString> areaNumerator = std::nullopt,
                                        std::optional<QString> areaDenominator = std::nullopt,
                                        QList<MortgageRentalSharePeriod> periods = {});

    MortgageRentalUseMethod method() const { return method_; }
    const std::optional<QString>& percentage() const { return percentage_; }
    const std::optional<QString>& areaNumerator() const { return areaNumerator_; }
    const std::optional<QString>& areaDenominator() const { return areaDenominator_; }
    const QList<MortgageRentalSharePeriod>& periods() const { return periods_; }

    bool isValid() const;
    bool usesArea() const;
    bool usesNights() const;
    // The choice in force on the day: itself when undated, else the first period covering it.
    std::optional<MortgageMonthlyRentalShare> at(const LocalDate& day) const;
    // Undated: -1; dated: the index of the first period covering the day, nullopt for none.
    std::optional<qsizetype> periodIndexAt(const LocalDate& day) const;
    // The same choice without an area fraction, for the next statement.
    MortgageMonthlyRentalShare forNewStatement() const;

    base::JsonObject toJson() const;
    static record_json::Read<MortgageMonthlyRentalShare> fromJson(const base::JsonObject& json);

private:
    MortgageRentalUseMethod method_;
    std::optional<QString> percentage_;
    std::optional<QString> areaNumerator_;
    std::optional<QString> areaDenominator_;
    QList<MortgageRentalSharePeriod> periods_;
};

}  // namespace corvel::domain
