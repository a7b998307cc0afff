#pragma once

#include "corvel_engine/scalars/currency_code.h"

namespace corvel::engine {

// A cataloged currency and the number of decimal places of one major unit.
class CurrencyMetadata {
public:
    CurrencyMetadata(CurrencyCode currency, int minorDigits)
        : currency_(std::move(currency)), minorDigits_(minorDigits) {}

    const CurrencyCode& currency() const { return currency_; }
    int minorDigits() const { return minorDigits_; }

    // {"currency_code", "minor_digits"}
    base::JsonObject toJson() const;

    friend bool operator==(const CurrencyMetadata&, const CurrencyMetadata&) = default;

private:
    CurrencyCode currency_;
    int minorDigits_;
};

}  // namespace corvel::engine
