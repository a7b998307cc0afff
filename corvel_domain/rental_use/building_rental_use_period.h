#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/rental_use/rental_use_factor.h"

#include <QString>

#include <cstdint>

namespace corvel::domain {

// One building period of a rental-use proof: the listing's amount before and after the
// reduction and the exact factor, as computed. Checked when a proof is read.
class BuildingRentalUsePeriod {
public:
    BuildingRentalUsePeriod(LocalDate start, LocalDate end, std::int64_t basisMinor,
                            std::int64_t resultMinor, QString factorNumerator,
                            QString factorDenominator)
        : start_(std::move(start)),
          end_(std::move(end)),
          basisMinor_(basisMinor),
          resultMinor_(resultMinor),
          factorNumerator_(std::move(factorNumerator)),
          factorDenominator_(std::move(factorDenominator)) {}

    BuildingRentalUsePeriod(LocalDate start, LocalDate end, std::int64_t basisMinor,
                            std::int64_t resultMinor, const RentalUseFactor& factor)
        : BuildingRentalUsePeriod(std::move(start), std::move(end), basisMinor, resultMinor,
                                  factor.numeratorText(), factor.denominatorText()) {}

    const LocalDate& start() const { return start_; }
    const LocalDate& end() const { return end_; }  // inclusive
    std::int64_t basisMinor() const { return basisMinor_; }
    std::int64_t resultMinor() const { return resultMinor_; }
    const QString& factorNumerator() const { return factorNumerator_; }
    const QString& factorDenominator() const { return factorDenominator_; }

    base::JsonObject toJson() const;
    // Reads the keys and their types only; the proof's reader checks the values.
    static record_json::Read<BuildingRentalUsePeriod> fromJson(const base::JsonObject& json);

private:
    LocalDate start_;
    LocalDate end_;
    std::int64_t basisMinor_;
    std::int64_t resultMinor_;
    QString factorNumerator_;
    QString factorDenominator_;
};

}  // namespace corvel::domain
