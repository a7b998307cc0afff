#pragma once

#include <QString>

#include <expected>
#include <utility>

namespace corvel::sync {

// The one failure of the canonical, digest and wire checks. The code is the
// whole message: snake_case ("noncanonical_json") or a prefix and a name
// ("unknown_type:" + type). Callers compare the code text.
struct ProtocolFormatError {
    QString code;

    friend bool operator==(const ProtocolFormatError&, const ProtocolFormatError&) = default;
};

template <typename T>
using ProtocolResult = std::expected<T, ProtocolFormatError>;
using ProtocolCheck = std::expected<void, ProtocolFormatError>;

inline std::unexpected<ProtocolFormatError> protocolFailure(QString code) {
    return std::unexpected(ProtocolFormatError{std::move(code)});
}

// The single check primitive of the protocol: every rule is one of these, so the
// first rule broken decides the code.
inline ProtocolCheck requireProtocol(bool condition, const char* code) {
    if (condition) {
        return {};
    }
    return protocolFailure(QString::fromLatin1(code));
}

inline ProtocolCheck requireProtocol(bool condition, const QString& code) {
    if (condition) {
        return {};
    }
    return protocolFailure(code);
}

}  // namespace corvel::sync

// Returns the failure of a ProtocolCheck / ProtocolResult from the enclosing
// function (whose result type must be constructible from std::unexpected).
#define CORVEL_PROTOCOL_TRY(expression)                                    \
    do {                                                                   \
        if (auto corvelProtocolTry_ = (expression); !corvelProtocolTry_) { \
            return std::unexpected(std::move(corvelProtocolTry_).error()); \
        }                                                                  \
    } while (false)
