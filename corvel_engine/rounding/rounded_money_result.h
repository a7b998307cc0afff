#pragma once

#include "corvel_engine/rounding/rational_rounding_trace.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/version/calculation_version.h"

namespace corvel::engine {

// An amount multiplied by an exact factor and rounded half away from zero.
class RoundedMoneyResult {
public:
    RoundedMoneyResult(Money source, ExactRatio factor, Money rounded, RationalRoundingTrace trace,
                       CalculationVersion calculationVersion)
        : source_(std::move(source)),
          factor_(std::move(factor)),
          rounded_(std::move(rounded)),
          trace_(std::move(trace)),
          calculationVersion_(std::move(calculationVersion)) {}

    const Money& source() const { return source_; }
    const ExactRatio& factor() const { return factor_; }
    const Money& rounded() const { return rounded_; }
    const RationalRoundingTrace& trace() const { return trace_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"source", "factor", "rounded", "trace", "calculation_version"}
    base::JsonObject toJson() const;
    // "RoundedMoneyResult(currencyCode: <code>)": no amount.
    QString toString() const;

private:
    Money source_;
    ExactRatio factor_;
    Money rounded_;
    RationalRoundingTrace trace_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
