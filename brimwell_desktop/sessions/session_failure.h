#pragma once

#include "brimwell_desktop/trust/checked_trust_result.h"
#include "brimwell_desktop/trust/trust_failure.h"
#include "corvel_sync_protocol/canonical/protocol_format_error.h"

#include <QString>

#include <expected>
#include <utility>

namespace brimwell::desktop::sessions {

// What a step of the session code failed with. Callers that map failures (a
// session's failure code, the connector's choice of trying the next address)
// need to know the kind: a trust failure and a protocol format failure carry the
// code they compare; a time-out, a socket error and a failed TLS handshake carry
// a message; an invalid argument names the argument.
struct SessionFailure {
    enum class Kind { trust, protocol, timeout, socket, tlsHandshake, invalidArgument };
    Kind kind = Kind::trust;
    QString code;

    bool isTrust() const { return kind == Kind::trust; }
    bool isTrust(const char* expected) const {
        return kind == Kind::trust && code == QLatin1StringView(expected);
    }
    trust::TrustFailure toTrust() const { return {code}; }

    friend bool operator==(const SessionFailure&, const SessionFailure&) = default;
};

template <typename T>
using SessionResult = std::expected<T, SessionFailure>;

inline std::unexpected<SessionFailure> sessionFailure(const char* code) {
    return std::unexpected(SessionFailure{SessionFailure::Kind::trust, QString::fromLatin1(code)});
}
inline std::unexpected<SessionFailure> sessionFailure(trust::TrustFailure failure) {
    return std::unexpected(SessionFailure{SessionFailure::Kind::trust, std::move(failure.code)});
}
inline std::unexpected<SessionFailure> sessionFailure(corvel::sync::ProtocolFormatError failure) {
    return std::unexpected(SessionFailure{SessionFailure::Kind::protocol, std::move(failure.code)});
}
inline std::unexpected<SessionFailure> sessionFailure(const trust::CheckedTrustFailure& failure) {
    return std::unexpected(SessionFailure{trust::isProtocolFailure(failure)
                                              ? SessionFailure::Kind::protocol
                                              : SessionFailure::Kind::trust,
                                          trust::failureCode(failure)});
}
inline std::unexpected<SessionFailure> sessionFailure(SessionFailure failure) {
    return std::unexpected(std::move(failure));
}
inline std::unexpected<SessionFailure> sessionFailure(SessionFailure::Kind kind, QString code) {
    return std::unexpected(SessionFailure{kind, std::move(code)});
}

}  // namespace brimwell::desktop::sessions

// Inside a coroutine: returns the failure of an expected-like result from it.
#define BRIMWELL_SESSION_CO_TRY(expression)                                    \
    do {                                                                       \
        if (auto&& brimwellSessionTry_ = (expression); !brimwellSessionTry_) { \
            co_return ::brimwell::desktop::sessions::sessionFailure(           \
                std::move(brimwellSessionTry_).error());                       \
        }                                                                      \
    } while (false)
