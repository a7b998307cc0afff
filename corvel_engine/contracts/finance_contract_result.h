#pragma once

#include "corvel_engine/contracts/finance_contract_failure.h"

#include <expected>

namespace corvel::engine {

// The two-case answer of every contract factory and catalog lookup: the
// value (FinanceContractSuccess) or one FinanceContractFailure
// (FinanceContractRejected). A factory that passes on a lookup's rejection
// wraps the same failure: `return std::unexpected(lookup.error());`.
template <typename T>
using FinanceContractResult = std::expected<T, FinanceContractFailure>;

inline std::unexpected<FinanceContractFailure> financeContractRejected(
    FinanceContractFailureCode code, const char* operation) {
    return std::unexpected(FinanceContractFailure(code, QString::fromLatin1(operation)));
}

}  // namespace corvel::engine
