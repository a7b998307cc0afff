#pragma once

#include "corvel_domain/core/domain_error.h"

#include <utility>
#include <variant>

namespace corvel::domain {

// The two cases shared by every result family. Each family names them after itself
// (ExpenseSuccess, ExpenseRejected, ExpenseResult) through aliases over its failure record;
// a value type of "nothing" is std::monostate.
template <typename T, typename Failure>
class FamilySuccess {
public:
    explicit FamilySuccess(T value) : value_(std::move(value)) {}
    const T& value() const { return value_; }

private:
    T value_;
};

template <typename T, typename Failure>
class FamilyRejected {
public:
    // The default only serves families whose rejection carries no detail.
    explicit FamilyRejected(Failure failure = Failure()) : failure_(std::move(failure)) {}
    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

template <typename T, typename Failure>
class FamilyResult {
public:
    using Success = FamilySuccess<T, Failure>;
    using Rejected = FamilyRejected<T, Failure>;

    FamilyResult(Success success) : case_(std::move(success)) {}
    FamilyResult(Rejected rejected) : case_(std::move(rejected)) {}

    bool isSuccess() const { return std::holds_alternative<Success>(case_); }
    bool isRejected() const { return !isSuccess(); }

    // nullptr when the result holds the other case.
    const Success* success() const { return std::get_if<Success>(&case_); }
    const Rejected* rejected() const { return std::get_if<Rejected>(&case_); }

    // Reading the wrong case is a programming error and throws StateError.
    const T& value() const {
        if (const Success* held = success()) {
            return held->value();
        }
        throw StateError(QStringLiteral("The result is a rejection, not a success."));
    }
    const Failure& failure() const {
        if (const Rejected* held = rejected()) {
            return held->failure();
        }
        throw StateError(QStringLiteral("The result is a success, not a rejection."));
    }

    const std::variant<Success, Rejected>& cases() const { return case_; }

private:
    std::variant<Success, Rejected> case_;
};

}  // namespace corvel::domain
