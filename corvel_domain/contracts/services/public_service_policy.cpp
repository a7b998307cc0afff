#include "corvel_domain/contracts/services/public_service_policy.h"

namespace corvel::domain {

bool PublicServicePolicy::configured(const PublicServiceSettings& settings) {
    return settings.appKey().use([](QByteArrayView key) {
        if (key.size() != 43) {
            return false;
        }
        for (const char c : key) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok) {
                return false;
            }
        }
        return true;
    });
}

}  // namespace corvel::domain
