#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <QString>

#include <utility>

namespace corvel::domain {

// Answers of the rental-use repository: a code and a retryable flag, no kind. The rental-use
// calculations answer with corvel::engine::RentalUseResult instead.
class RentalUseFailure {
public:
    RentalUseFailure(QString code, bool retryable)
        : code_(std::move(code)), retryable_(retryable) {}

    static RentalUseFailure fromPersistenceFailure(const PersistenceFailure& failure) {
        return RentalUseFailure(failure.code(), failure.retryable());
    }

    const QString& code() const { return code_; }
    bool retryable() const { return retryable_; }

    friend bool operator==(const RentalUseFailure&, const RentalUseFailure&) = default;

private:
    QString code_;
    bool retryable_;
};

template <typename T>
using RentalUseSuccess = FamilySuccess<T, RentalUseFailure>;
template <typename T>
using RentalUseRejected = FamilyRejected<T, RentalUseFailure>;
template <typename T>
using RentalUseResult = FamilyResult<T, RentalUseFailure>;

}  // namespace corvel::domain
