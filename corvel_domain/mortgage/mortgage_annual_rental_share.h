#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"

#include <QMap>
#include <QString>

namespace corvel::domain {

// The rental-share choice of one yearly cost amount, with the area fractions that apply in
// sub-ranges ("start/end") of the covered dates.
class MortgageAnnualRentalShare {
public:
    static constexpr qsizetype maximumAreas = 2400;

    MortgageAnnualRentalShare(MortgageMonthlyRentalShare choice,
                              QMap<QString, MortgageMonthlyRentalShare> areas = {})
        : choice_(std::move(choice)), areas_(std::move(areas)) {}

    const MortgageMonthlyRentalShare& choice() const { return choice_; }
    // Keyed by range text, in code-unit order.
    const QMap<QString, MortgageMonthlyRentalShare>& areas() const { return areas_; }

    bool isValid() const;

    base::JsonObject toJson() const;
    static record_json::Read<MortgageAnnualRentalShare> fromJson(const base::JsonObject& json);

private:
    MortgageMonthlyRentalShare choice_;
    QMap<QString, MortgageMonthlyRentalShare> areas_;
};

// The start and end of a "start/end" range text, or nullopt when it is not two dates.
std::optional<std::pair<LocalDate, LocalDate>> parseDateRange(const QString& range);

}  // namespace corvel::domain
