#pragma once

#include "corvel_data/tables/sql_value.h"

#include <concepts>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvel::data {

// One slot of a companion: absent (the default), or present with a value. For a nullable
// column T is an optional, and a present empty optional (`= std::nullopt`) writes NULL, which
// is not the same as leaving the slot absent.
template <class T>
class ColumnSlot {
public:
    ColumnSlot() = default;
    template <class U>
    requires std::constructible_from<T, U&&> ColumnSlot(U&& value)
        : value_(std::in_place, std::forward<U>(value)) {}

    bool isPresent() const { return value_.has_value(); }
    // Throws std::logic_error for an absent slot.
    const T& value() const {
        if (!value_) {
            throw std::logic_error("absent column slot");
        }
        return *value_;
    }
    // nullopt when absent, else the stored form of the value.
    std::optional<SqlValue> sqlSlot() const {
        if (!value_) {
            return std::nullopt;
        }
        return sqlValue(*value_);
    }

private:
    std::optional<T> value_;
};

}  // namespace corvel::data
