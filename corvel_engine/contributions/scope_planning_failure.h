#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/contribution_vocabulary.h"

#include <QString>

#include <expected>

namespace corvel::engine {

// Why a scope projection or committed target snapshot was refused.
class ScopePlanningFailure {
public:
    ScopePlanningFailure(ScopePlanningFailureCode code, QString operation)
        : code_(code), operation_(std::move(operation)) {}

    ScopePlanningFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }

    // {"code", "operation", "safe_context": {}}
    base::JsonObject toJson() const;

    friend bool operator==(const ScopePlanningFailure&, const ScopePlanningFailure&) = default;

private:
    ScopePlanningFailureCode code_;
    QString operation_;
};

// ScopePlanSuccess (the record) or ScopePlanRejected (the failure).
template <typename T>
using ScopePlanResult = std::expected<T, ScopePlanningFailure>;

inline std::unexpected<ScopePlanningFailure> scopePlanRejected(const char* operation) {
    return std::unexpected(ScopePlanningFailure(ScopePlanningFailureCode::invalidContribution,
                                                QString::fromLatin1(operation)));
}

}  // namespace corvel::engine
