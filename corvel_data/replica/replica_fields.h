#pragma once

#include "corvel_domain/core/instant.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QStringView>

#include <cstdint>

namespace corvel::data {

// The strict readers that every replica value decoder shares. Each refuses anything but the one
// text its writer makes, with a format failure of an empty code: the family decoder that calls
// it turns every failure into its own code.

// A canonical instant text: UTC, milliseconds always, microseconds only when not zero, and a
// trailing "Z" ("2024-01-02T03:04:05.000Z", "2024-01-02T03:04:05.123456Z").
sync::ProtocolResult<domain::Instant> scopeInstant(const sync::CanonicalValue& value);

// A counter as decimal text without sign or leading zero ("0" or "[1-9][0-9]*") that fits a
// signed 64-bit integer and is at least `minimum`.
sync::ProtocolResult<std::int64_t> scopeCounter(const sync::CanonicalValue& value,
                                                std::int64_t minimum);

// The value map holds exactly "codec_version" and the space-separated `names`
// ("unknown_or_missing_field" otherwise), and its "codec_version" is the text "1".
sync::ProtocolCheck valueKeys(const sync::CanonicalMap& map, QStringView names);

}  // namespace corvel::data
