#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QStringView>

#include <cstdint>

namespace corvel::sync {

// The value viewed as a map; "expected_object" for anything else.
ProtocolResult<CanonicalMap> object(const CanonicalValue& value);

// The map holds exactly the keys of the text (keys separated by spaces; empty
// items are dropped); else "unknown_or_missing_field".
ProtocolCheck exactKeys(const CanonicalMap& map, QStringView keys);

// Text "0" or 1 to 20 digits without a leading zero ("invalid_unsigned_decimal")
// of at most 2^64 - 1, and at least 1 when positive ("unsigned_range").
ProtocolResult<std::uint64_t> unsignedDecimal(const CanonicalValue& value, bool positive = false);

// Text matching ^(0|-?[1-9][0-9]{0,18})$ ("invalid_signed_decimal") within the
// signed 64-bit range ("signed_range").
ProtocolResult<std::int64_t> signedDecimal(const CanonicalValue& value);

// Unpadded base64url text of exactly `length` bytes that re-encodes to the same
// text; returns the bytes. Else "invalid_token".
ProtocolResult<QByteArray> tokenBytes(const CanonicalValue& value, qsizetype length);

// 64 lower-case hexadecimal digits; else "invalid_digest".
ProtocolCheck hexDigest(const CanonicalValue& value);

}  // namespace corvel::sync
