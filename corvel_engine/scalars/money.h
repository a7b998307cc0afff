#pragma once

#include "corvel_engine/scalars/currency_code.h"

#include "corvel_base/numbers/big_integer.h"

#include <cstdint>

namespace corvel::engine {

// An exact amount: a signed 64-bit count of minor units and its currency.
// Anything that could leave the 64-bit range is computed in arbitrary precision
// and brought back through ScalarBounds::toSigned64.
class Money {
public:
    // Always a success.
    static ScalarResult<Money> fromMinorUnits(const CurrencyCode& currency,
                                              std::int64_t minorUnits);
    // `overflow` under the operation when outside the signed 64-bit range.
    static ScalarResult<Money> fromBigIntMinorUnits(
        const CurrencyCode& currency, const base::BigInteger& minorUnits,
        const QString& operation = QStringLiteral("money_create"));
    // Operation "money_major_unit_parse": at most the currency's minor digits.
    static ScalarResult<Money> parseMajorUnits(const QString& text, const CurrencyCode& currency);
    // Operation "money_deserialize": {"minor_units": decimal text, "currency_code": text}.
    static ScalarResult<Money> fromJson(const base::JsonObject& json);

    std::int64_t minorUnits() const { return minorUnits_; }
    base::BigInteger bigMinorUnits() const;
    const CurrencyCode& currencyCode() const { return currencyCode_; }

    ScalarResult<Money> add(const Money& other) const;       // "money_add"
    ScalarResult<Money> subtract(const Money& other) const;  // "money_subtract"
    ScalarResult<Money> negate() const;                      // "money_negate"

    // "USD -1,234.56"
    QString format(bool useGrouping = true) const;
    // {"minor_units": decimal text, "currency_code": text}
    base::JsonObject toJson() const;
    // "Money(currencyCode: USD)": never the amount.
    QString toString() const;

    friend bool operator==(const Money&, const Money&) = default;

private:
    Money(std::int64_t minorUnits, CurrencyCode currency)
        : minorUnits_(minorUnits), currencyCode_(std::move(currency)) {}

    std::int64_t minorUnits_;
    CurrencyCode currencyCode_;
};

size_t qHash(const Money& money, size_t seed = 0);

}  // namespace corvel::engine
