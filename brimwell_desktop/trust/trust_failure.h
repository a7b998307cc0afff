#pragma once

#include <QString>

#include <expected>

namespace brimwell::desktop::trust {

// The failure of the trust, pairing and session code: one snake_case code that
// callers compare ("peer_not_trusted", "trust_changed", ...).
struct TrustFailure {
    QString code;

    friend bool operator==(const TrustFailure&, const TrustFailure&) = default;
};

template <typename T>
using TrustResult = std::expected<T, TrustFailure>;

inline std::unexpected<TrustFailure> trustFailure(const char* code) {
    return std::unexpected(TrustFailure{QString::fromLatin1(code)});
}

}  // namespace brimwell::desktop::trust
