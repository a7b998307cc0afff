#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/vocabulary/comparison_vocabulary.h"
#include "corvel_engine/vocabulary/metric_unit.h"

#include <optional>

namespace corvel::engine {

// One exact value of a period comparison; money is counted in minor units.
class ExactComparisonValue {
public:
    ExactComparisonValue(ExactRatio exactValue, MetricUnit unit,
                         std::optional<CurrencyCode> currencyCode,
                         ComparisonNormalizationKind normalization)
        : exactValue_(std::move(exactValue)),
          unit_(unit),
          currencyCode_(std::move(currencyCode)),
          normalization_(normalization) {}

    const ExactRatio& exactValue() const { return exactValue_; }
    MetricUnit unit() const { return unit_; }
    const std::optional<CurrencyCode>& currencyCode() const { return currencyCode_; }
    ComparisonNormalizationKind normalization() const { return normalization_; }

    // Negative, zero or positive. Only values of the same unit, currency and
    // normalisation compare; anything else is a caller's fault and raises
    // std::logic_error "incomparable_exact_financial_values".
    int compareTo(const ExactComparisonValue& other) const;

    // {"unit", "currency_code", "normalization", "exact_value",
    //  "money_minor_unit_basis"}
    base::JsonObject toJson() const;

    friend bool operator==(const ExactComparisonValue&, const ExactComparisonValue&) = default;

private:
    ExactRatio exactValue_;
    MetricUnit unit_;
    std::optional<CurrencyCode> currencyCode_;
    ComparisonNormalizationKind normalization_;
};

}  // namespace corvel::engine
