#pragma once

#include "corvel_engine/rounding/apportionment_share.h"
#include "corvel_engine/version/calculation_version.h"

#include <QList>

namespace corvel::engine {

// A split of an amount over weighted targets, with its full trace so that a
// stored split can be verified again.
class ApportionmentResult {
public:
    ApportionmentResult(Money source, base::BigInteger totalWeight,
                        std::int64_t remainingMinorUnitsDistributed,
                        QList<QString> remainderWinnerIds, QList<ApportionmentShare> shares,
                        CalculationVersion calculationVersion)
        : source_(std::move(source)),
          totalWeight_(std::move(totalWeight)),
          remainingMinorUnitsDistributed_(remainingMinorUnitsDistributed),
          remainderWinnerIds_(std::move(remainderWinnerIds)),
          shares_(std::move(shares)),
          calculationVersion_(std::move(calculationVersion)) {}

    const Money& source() const { return source_; }
    const base::BigInteger& totalWeight() const { return totalWeight_; }
    std::int64_t remainingMinorUnitsDistributed() const { return remainingMinorUnitsDistributed_; }
    // Largest remainder first.
    const QList<QString>& remainderWinnerIds() const { return remainderWinnerIds_; }
    // One per target, in canonical order (position, then stable id by code point).
    const QList<ApportionmentShare>& shares() const { return shares_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"source", "source_magnitude_minor_units", "total_weight",
    //  "remaining_minor_units_distributed", "remainder_winner_ids", "shares",
    //  "exact_signed_sum_minor_units", "currency_code", "calculation_version"}
    base::JsonObject toJson() const;
    // "ApportionmentResult(targetCount: <n>, currencyCode: <code>)": no amount.
    QString toString() const;

private:
    Money source_;
    base::BigInteger totalWeight_;
    std::int64_t remainingMinorUnitsDistributed_;
    QList<QString> remainderWinnerIds_;
    QList<ApportionmentShare> shares_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
