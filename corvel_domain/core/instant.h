#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <expected>

namespace corvel::domain {

// A moment in UTC with microsecond precision, limited to the years 0000..9999 so that its
// ISO-8601 text always has a four-digit year and reads back to the same value.
class Instant {
public:
    // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59.999999Z.
    static constexpr std::int64_t minimumMicroseconds = -62167219200000000;
    static constexpr std::int64_t maximumMicroseconds = 253402300799999999;

    // Throws ArgumentError ("microseconds") outside the supported years.
    static Instant fromMicrosecondsSinceEpoch(std::int64_t microseconds);
    static Instant now();

    // Strict ISO-8601 extended form: "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1 to 6
    // digits, then "Z" or an offset "+HH:MM" / "-HH:MM" (converted to UTC). Anything else,
    // including a missing zone, is the format error "Invalid UTC instant.".
    static std::expected<Instant, DomainError> parse(QStringView text);

    std::int64_t microsecondsSinceEpoch() const { return microseconds_; }

    // "YYYY-MM-DDTHH:MM:SS.mmmZ", or six fraction digits when the microseconds are not zero.
    QString toCanonicalText() const;

    friend bool operator==(const Instant&, const Instant&) = default;
    friend auto operator<=>(const Instant&, const Instant&) = default;

private:
    explicit Instant(std::int64_t microseconds) : microseconds_(microseconds) {}

    std::int64_t microseconds_;
};

}  // namespace corvel::domain
