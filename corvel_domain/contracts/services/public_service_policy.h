#pragma once

#include "corvel_domain/security/secret_bytes.h"

namespace corvel::domain {

// The online services' app key, a setting of the installation handed in by the composition
// root. It is held as secret bytes so it is never printed or logged.
class PublicServiceSettings {
public:
    explicit PublicServiceSettings(const QString& appKey)
        : appKey_(SecretBytes::fromUtf8(appKey)) {}
    const SecretBytes& appKey() const { return appKey_; }

private:
    SecretBytes appKey_;
};

class PublicServicePolicy {
public:
    // True when the app key is 43 base64url characters; only then are the OCR and feedback
    // services offered.
    static bool configured(const PublicServiceSettings& settings);
};

}  // namespace corvel::domain
