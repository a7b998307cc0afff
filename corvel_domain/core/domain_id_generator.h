#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvel::domain {

// Hands out version-7 ids (48-bit UTC millisecond timestamp, 74 random bits) that strictly
// increase, also within one millisecond and when the clock steps back. Owned by one service or
// workspace and used from one thread; never shared, never persisted.
class DomainIdGenerator {
public:
    using Clock = std::function<Instant()>;
    // Returns `count` values, each meant to be a byte 0..255.
    using RandomByteSource = std::function<QList<int>(int count)>;

    // An empty clock means the system clock; an empty source means the secure random source.
    explicit DomainIdGenerator(Clock clock = {}, RandomByteSource randomBytes = {});

    // Throws StateError "UUIDv7 timestamp is outside the supported range." for a clock before
    // 1970 or at or after 2^48 ms, and "Random byte source returned invalid data." for a bad
    // answer of the byte source; the generator's state is then unchanged.
    DomainId next();

private:
    Clock clock_;
    RandomByteSource randomBytes_;
    std::optional<std::int64_t> lastTimestamp_;
    // The 74 random bits of the last id, split at bit 62 (the UUID's rand_a and rand_b).
    std::uint16_t lastRandomHigh_ = 0;
    std::uint64_t lastRandomLow_ = 0;
};

}  // namespace corvel::domain
