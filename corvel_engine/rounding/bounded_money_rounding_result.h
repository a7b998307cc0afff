#pragma once

#include "corvel_engine/rounding/rounded_money_result.h"

namespace corvel::engine {

// A selected part of an amount and the part not selected; the two add up to the source.
class BoundedMoneyRoundingResult {
public:
    BoundedMoneyRoundingResult(RoundedMoneyResult rounded, Money nonSelectedRemainder)
        : rounded_(std::move(rounded)), nonSelectedRemainder_(std::move(nonSelectedRemainder)) {}

    const RoundedMoneyResult& rounded() const { return rounded_; }
    const Money& nonSelectedRemainder() const { return nonSelectedRemainder_; }

    // Flattened: {"source", "factor", "rounded", "non_selected_remainder", "trace",
    //  "calculation_version"}
    base::JsonObject toJson() const;
    // "BoundedMoneyRoundingResult(currencyCode: <code>)": no amount.
    QString toString() const;

private:
    RoundedMoneyResult rounded_;
    Money nonSelectedRemainder_;
};

}  // namespace corvel::engine
