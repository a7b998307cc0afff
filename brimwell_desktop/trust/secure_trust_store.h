#pragma once

#include "brimwell_desktop/trust/trust_failure.h"
#include "corvel_domain/security/secret_bytes.h"

#include <QByteArrayView>

#include <optional>

namespace brimwell::desktop::trust {

// A store of one byte value of 1 to 1,048,576 bytes, changed only by
// compare-and-exchange of the whole value. The value may hold key material, so
// reads answer it in a buffer that wipes itself.
class SecureTrustStore {
public:
    static constexpr qsizetype limit = 1048576;

    virtual ~SecureTrustStore() = default;

    // The stored value, or nullopt when nothing is stored.
    virtual TrustResult<std::optional<corvel::domain::SecretBytes>> read() = 0;
    // Replaces the value in one atomic step when it equals `expected` (nullopt:
    // nothing stored) and answers true; answers false and changes nothing when
    // it differs.
    virtual TrustResult<bool> compareExchange(std::optional<QByteArrayView> expected,
                                              QByteArrayView replacement) = 0;
};

}  // namespace brimwell::desktop::trust
