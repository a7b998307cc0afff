#pragma once

#include "corvel_engine/time/temporal_failure.h"

#include <QString>

namespace corvel::engine {

// When a user confirmed or entered something: a UTC timestamp text, kept exactly
// as written. Two texts of the same moment are different instants.
class UtcAuditInstant {
public:
    // "YYYY-MM-DDTHH:MM:SS", an optional fraction of exactly three or six digits,
    // then "Z"; the date must exist and the time lie within 00:00:00..23:59:59.
    // Anything else is `invalidUtcAuditInstant` under "utc_audit_instant_parse".
    static TemporalResult<UtcAuditInstant> parse(const QString& text);

    const QString& text() const { return text_; }
    // The text itself.
    const QString& toJson() const { return text_; }

    friend bool operator==(const UtcAuditInstant&, const UtcAuditInstant&) = default;

private:
    explicit UtcAuditInstant(QString text) : text_(std::move(text)) {}
    QString text_;
};

size_t qHash(const UtcAuditInstant& instant, size_t seed = 0);

}  // namespace corvel::engine
