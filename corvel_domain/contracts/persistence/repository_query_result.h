#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvel::domain {

// invalidInput: a bad period or a scope without properties; invalidCursor: a cursor that does
// not belong to the query; persistence: the database failed or holds rows that do not decode.
enum class RepositoryQueryFailureKind { invalidCursor, invalidInput, persistence };

// Why a bounded query was refused: a kind, a snake_case code and, for a database failure, the
// classified failure the code was taken from.
class RepositoryQueryFailure {
public:
    RepositoryQueryFailure(RepositoryQueryFailureKind kind, QString code,
                           std::optional<PersistenceFailure> cause = std::nullopt)
        : kind_(kind), code_(std::move(code)), cause_(std::move(cause)) {}

    static RepositoryQueryFailure fromPersistenceFailure(const PersistenceFailure& failure) {
        return RepositoryQueryFailure(RepositoryQueryFailureKind::persistence, failure.code(),
                                      failure);
    }

    RepositoryQueryFailureKind kind() const { return kind_; }
    const QString& code() const { return code_; }
    const std::optional<PersistenceFailure>& cause() const { return cause_; }

    friend bool operator==(const RepositoryQueryFailure&, const RepositoryQueryFailure&) = default;

private:
    RepositoryQueryFailureKind kind_;
    QString code_;
    std::optional<PersistenceFailure> cause_;
};

template <typename T>
using RepositoryQuerySuccess = FamilySuccess<T, RepositoryQueryFailure>;
template <typename T>
using RepositoryQueryRejected = FamilyRejected<T, RepositoryQueryFailure>;
template <typename T>
using RepositoryQueryResult = FamilyResult<T, RepositoryQueryFailure>;

}  // namespace corvel::domain
