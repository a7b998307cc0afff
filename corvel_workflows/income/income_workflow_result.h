#pragma once

#include "corvel_workflows/income/income_workflow_code.h"
#include "corvel_workflows/income/income_workflow_failure.h"

#include <utility>
#include <variant>

namespace corvel::workflows {

// What happened and its payload. An outcome without payload carries an empty list, never a
// missing value.
template <typename T>
class IncomeWorkflowSuccess {
public:
    IncomeWorkflowSuccess(IncomeWorkflowCode code, T value)
        : code_(code), value_(std::move(value)) {}

    IncomeWorkflowCode code() const { return code_; }
    const T& value() const { return value_; }

private:
    IncomeWorkflowCode code_;
    T value_;
};

template <typename T>
class IncomeWorkflowRejected {
public:
    explicit IncomeWorkflowRejected(IncomeWorkflowFailure failure) : failure_(std::move(failure)) {}

    const IncomeWorkflowFailure& failure() const { return failure_; }

private:
    IncomeWorkflowFailure failure_;
};

// The answer of every income workflow operation: expected refusals are rejections with a
// stable code, never exceptions.
template <typename T>
class IncomeWorkflowResult {
public:
    using Success = IncomeWorkflowSuccess<T>;
    using Rejected = IncomeWorkflowRejected<T>;

    IncomeWorkflowResult(Success success) : case_(std::move(success)) {}
    IncomeWorkflowResult(Rejected rejected) : case_(std::move(rejected)) {}

    bool isSuccess() const { return std::holds_alternative<Success>(case_); }
    bool isRejected() const { return !isSuccess(); }

    // nullptr when the result holds the other case.
    const Success* success() const { return std::get_if<Success>(&case_); }
    const Rejected* rejected() const { return std::get_if<Rejected>(&case_); }

    const std::variant<Success, Rejected>& cases() const { return case_; }

private:
    std::variant<Success, Rejected> case_;
};

}  // namespace corvel::workflows
