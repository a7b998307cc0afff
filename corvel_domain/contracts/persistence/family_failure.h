#pragma once

#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvel::domain {

namespace detail {

// A database failure becomes the family's `persistence` kind, or its `cancelled` kind when the
// family has one and the database layer classified the error as cancelled.
template <typename Kind>
Kind familyKindFor(const PersistenceFailure& failure) {
    if constexpr (requires { Kind::cancelled; }) {
        if (failure.kind() == PersistenceFailureKind::cancelled) {
            return Kind::cancelled;
        }
    }
    return Kind::persistence;
}

}  // namespace detail

// Failure record of the families that carry kind, code and retryable flag.
template <typename Kind>
class FamilyFailure {
public:
    FamilyFailure(Kind kind, QString code, bool retryable)
        : kind_(kind), code_(std::move(code)), retryable_(retryable) {}

    static FamilyFailure fromPersistenceFailure(const PersistenceFailure& failure) {
        return FamilyFailure(detail::familyKindFor<Kind>(failure), failure.code(),
                             failure.retryable());
    }

    Kind kind() const { return kind_; }
    const QString& code() const { return code_; }
    bool retryable() const { return retryable_; }

    friend bool operator==(const FamilyFailure&, const FamilyFailure&) = default;

private:
    Kind kind_;
    QString code_;
    bool retryable_;
};

// Failure record of the families that also keep the classified database failure as cause.
template <typename Kind>
class FamilyFailureWithCause {
public:
    FamilyFailureWithCause(Kind kind, QString code, bool retryable,
                           std::optional<PersistenceFailure> cause = std::nullopt)
        : kind_(kind), code_(std::move(code)), retryable_(retryable), cause_(std::move(cause)) {}

    static FamilyFailureWithCause fromPersistenceFailure(const PersistenceFailure& failure) {
        return FamilyFailureWithCause(detail::familyKindFor<Kind>(failure), failure.code(),
                                      failure.retryable(), failure);
    }

    Kind kind() const { return kind_; }
    const QString& code() const { return code_; }
    bool retryable() const { return retryable_; }
    // Present when the rejection came from a database error.
    const std::optional<PersistenceFailure>& cause() const { return cause_; }

    friend bool operator==(const FamilyFailureWithCause&, const FamilyFailureWithCause&) = default;

private:
    Kind kind_;
    QString code_;
    bool retryable_;
    std::optional<PersistenceFailure> cause_;
};

}  // namespace corvel::domain
