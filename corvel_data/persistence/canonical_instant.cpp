#include "corvel_data/persistence/canonical_instant.h"

namespace corvel::data {

QString canonicalInstant(const domain::Instant& instant) {
    // Instant is held in UTC and limited to four-digit years, so its canonical text is already
    // the stored form.
    return instant.toCanonicalText();
}

std::expected<domain::Instant, domain::DomainError> readStoredInstant(QStringView text) {
    return domain::Instant::parse(text);
}

}  // namespace corvel::data
