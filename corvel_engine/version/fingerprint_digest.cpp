#include "corvel_engine/version/fingerprint_digest.h"

#include "corvel_base/crypto/sha256.h"

namespace corvel::engine {

QString fingerprintDigest(QStringView text) {
    return base::Sha256::hexDigest(text.toUtf8());
}

QString compactJsonDigest(const base::JsonValue& value) {
    return base::Sha256::hexDigest(base::writeCompactJson(value));
}

}  // namespace corvel::engine
