#include "corvel_engine/contracts/exact_comparison_value.h"

#include <stdexcept>

namespace corvel::engine {

int ExactComparisonValue::compareTo(const ExactComparisonValue& other) const {
    if (unit_ != other.unit_ || currencyCode_ != other.currencyCode_ ||
        normalization_ != other.normalization_) {
        throw std::logic_error("incomparable_exact_financial_values");
    }
    return exactValue_.compareTo(other.exactValue_);
}

base::JsonObject ExactComparisonValue::toJson() const {
    return base::JsonObject{{"unit", base::enumText(unit_)},
                            {"currency_code", currencyCode_ ? base::JsonValue(currencyCode_->text())
                                                            : base::JsonValue()},
                            {"normalization", base::enumText(normalization_)},
                            {"exact_value", exactValue_.toJson()},
                            {"money_minor_unit_basis", currencyCode_.has_value()}};
}

}  // namespace corvel::engine
