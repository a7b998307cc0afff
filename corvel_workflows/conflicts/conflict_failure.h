#pragma once

#include "corvel_sync_protocol/canonical/protocol_format_error.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_workflows/conflicts/conflict_integrity.h"
#include "corvel_workflows/conflicts/invalid_aggregate.h"

#include <expected>
#include <variant>

namespace corvel::workflows {

// Everything a history domain or a resolution may fail with. Each kind stays apart so that the
// resolver can catch exactly the refusals it handles and pass every other failure on unchanged.
using ConflictFailure =
    std::variant<InvalidAggregate, ConflictIntegrity, sync::SyncFailure, sync::ProtocolFormatError>;

template <typename T>
using DomainResult = std::expected<T, ConflictFailure>;
using DomainCheck = std::expected<void, ConflictFailure>;

inline std::unexpected<ConflictFailure> invalidAggregate() {
    return std::unexpected(ConflictFailure(InvalidAggregate{}));
}

inline std::unexpected<ConflictFailure> conflictIntegrity(QString operationId, QString code) {
    return std::unexpected(
        ConflictFailure(ConflictIntegrity{std::move(operationId), std::move(code)}));
}

inline bool isInvalidAggregate(const ConflictFailure& failure) {
    return std::holds_alternative<InvalidAggregate>(failure);
}

// The failure's code as callers compare it: the integrity, sync or format code; empty for an
// InvalidAggregate, which carries none.
QString conflictFailureCode(const ConflictFailure& failure);

}  // namespace corvel::workflows
