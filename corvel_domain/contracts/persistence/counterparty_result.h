#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvel::domain {

enum class CounterpartyFailureCode {
    invalidInput,
    notFound,
    conflict,
    staleVersion,
    referenced,
    unavailable,
    persistence,
};

// What a counterparty rejection holds: a code, a message and an optional detail.
class CounterpartyFailure {
public:
    CounterpartyFailure(CounterpartyFailureCode code, QString message,
                        std::optional<QString> detail = std::nullopt)
        : code_(code), message_(std::move(message)), detail_(std::move(detail)) {}

    CounterpartyFailureCode code() const { return code_; }
    const QString& message() const { return message_; }
    const std::optional<QString>& detail() const { return detail_; }

    friend bool operator==(const CounterpartyFailure&, const CounterpartyFailure&) = default;

private:
    CounterpartyFailureCode code_;
    QString message_;
    std::optional<QString> detail_;
};

template <typename T>
using CounterpartySuccess = FamilySuccess<T, CounterpartyFailure>;
template <typename T>
using CounterpartyRejected = FamilyRejected<T, CounterpartyFailure>;
template <typename T>
using CounterpartyResult = FamilyResult<T, CounterpartyFailure>;

}  // namespace corvel::domain
