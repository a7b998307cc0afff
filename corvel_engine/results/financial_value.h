#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/vocabulary/metric_unit.h"

#include "corvel_base/numbers/big_integer.h"

#include <cstdint>
#include <variant>

namespace corvel::engine {

// A money amount as a metric value.
class MoneyFinancialValue {
public:
    explicit MoneyFinancialValue(Money money) : money_(std::move(money)) {}

    const Money& money() const { return money_; }
    static MetricUnit unit() { return MetricUnit::money; }
    bool isZero() const { return money_.minorUnits() == 0; }

    // {"unit": "money", "money"}
    base::JsonObject toJson() const;

    friend bool operator==(const MoneyFinancialValue&, const MoneyFinancialValue&) = default;

private:
    Money money_;
};

// An exact ratio as a metric value.
class RatioFinancialValue {
public:
    explicit RatioFinancialValue(ExactRatio ratio) : ratio_(std::move(ratio)) {}

    const ExactRatio& ratio() const { return ratio_; }
    static MetricUnit unit() { return MetricUnit::ratio; }
    bool isZero() const { return ratio_.numerator() == 0; }

    // {"unit": "ratio", "ratio"}
    base::JsonObject toJson() const;

    friend bool operator==(const RatioFinancialValue&, const RatioFinancialValue&) = default;

private:
    ExactRatio ratio_;
};

// A signed 64-bit count as a metric value.
class CountFinancialValue {
public:
    // invalidResult under "count_financial_value_create" outside the signed 64-bit range.
    static FinanceContractResult<CountFinancialValue> create(const base::BigInteger& count);
    explicit CountFinancialValue(std::int64_t count) : count_(count) {}

    std::int64_t count() const { return count_; }
    static MetricUnit unit() { return MetricUnit::count; }
    bool isZero() const { return count_ == 0; }

    // {"unit": "count", "count": decimal text}
    base::JsonObject toJson() const;

    friend bool operator==(const CountFinancialValue&, const CountFinancialValue&) = default;

private:
    std::int64_t count_;
};

// Money over a count of nights or stays. The quotient is never computed here:
// the numerator and the count are kept so that no rounding enters a result.
class MoneyPerCountFinancialValue {
public:
    // invalidResult under "money_per_count_financial_value_create" unless the
    // unit is money per night or per stay and 1 <= denominator <= 2^63 - 1.
    static FinanceContractResult<MoneyPerCountFinancialValue> create(
        const base::BigInteger& denominatorCount, const Money& moneyNumerator, MetricUnit unit);

    const Money& moneyNumerator() const { return moneyNumerator_; }
    std::int64_t denominatorCount() const { return denominatorCount_; }
    MetricUnit unit() const { return unit_; }
    bool isZero() const { return moneyNumerator_.minorUnits() == 0; }

    // {"unit", "money_numerator", "denominator_count": decimal text}
    base::JsonObject toJson() const;

    friend bool operator==(const MoneyPerCountFinancialValue&,
                           const MoneyPerCountFinancialValue&) = default;

private:
    MoneyPerCountFinancialValue(Money moneyNumerator, std::int64_t denominatorCount,
                                MetricUnit unit)
        : moneyNumerator_(std::move(moneyNumerator)),
          denominatorCount_(denominatorCount),
          unit_(unit) {}

    Money moneyNumerator_;
    std::int64_t denominatorCount_;
    MetricUnit unit_;
};

// The value a metric result carries: exactly one of the four kinds.
class FinancialValue {
public:
    using Kind = std::variant<MoneyFinancialValue, RatioFinancialValue, CountFinancialValue,
                              MoneyPerCountFinancialValue>;

    FinancialValue(MoneyFinancialValue value) : kind_(std::move(value)) {}
    FinancialValue(RatioFinancialValue value) : kind_(std::move(value)) {}
    FinancialValue(CountFinancialValue value) : kind_(std::move(value)) {}
    FinancialValue(MoneyPerCountFinancialValue value) : kind_(std::move(value)) {}

    const Kind& kind() const { return kind_; }
    MetricUnit unit() const;
    // Money or a money numerator of 0 minor units, a count of 0, a ratio of 0.
    bool isZero() const;

    // nullptr when the value is of another kind.
    const MoneyFinancialValue* asMoney() const { return std::get_if<MoneyFinancialValue>(&kind_); }
    const RatioFinancialValue* asRatio() const { return std::get_if<RatioFinancialValue>(&kind_); }
    const CountFinancialValue* asCount() const { return std::get_if<CountFinancialValue>(&kind_); }
    const MoneyPerCountFinancialValue* asMoneyPerCount() const {
        return std::get_if<MoneyPerCountFinancialValue>(&kind_);
    }

    // The kind's JSON form; its first key is always "unit".
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialValue&, const FinancialValue&) = default;

private:
    Kind kind_;
};

}  // namespace corvel::engine
