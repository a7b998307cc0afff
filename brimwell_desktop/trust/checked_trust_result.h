#pragma once

#include "brimwell_desktop/trust/trust_failure.h"
#include "corvel_sync_protocol/canonical/protocol_format_error.h"

#include <expected>
#include <variant>

namespace brimwell::desktop::trust {

// The failure of a trust operation that also checks values against the wire
// protocol: a trust failure, or the protocol format failure of a value it was
// given. Callers tell them apart (a session maps the second to
// "protocol_rejected") and compare the code.
using CheckedTrustFailure = std::variant<TrustFailure, corvel::sync::ProtocolFormatError>;

template <typename T>
using CheckedTrustResult = std::expected<T, CheckedTrustFailure>;

inline const QString& failureCode(const CheckedTrustFailure& failure) {
    return std::visit([](const auto& held) -> const QString& { return held.code; }, failure);
}

inline bool isProtocolFailure(const CheckedTrustFailure& failure) {
    return std::holds_alternative<corvel::sync::ProtocolFormatError>(failure);
}

}  // namespace brimwell::desktop::trust

// Returns the failure of an expected from the enclosing function, whose result
// can hold it (a trust or protocol failure widens to CheckedTrustFailure).
#define BRIMWELL_TRUST_TRY(expression)                                     \
    do {                                                                   \
        if (auto&& brimwellTrustTry_ = (expression); !brimwellTrustTry_) { \
            return std::unexpected(brimwellTrustTry_.error());             \
        }                                                                  \
    } while (false)
