#pragma once

#include "corvel_base/json/json.h"
#include "corvel_sync_protocol/canonical/protocol_format_error.h"

#include <QByteArray>
#include <QByteArrayView>

namespace corvel::sync {

// A canonical value is a JSON value of exactly five kinds: null, boolean, text,
// list and map. Numbers never travel: integers are decimal text read with
// unsignedDecimal / signedDecimal. A number (or a big integer) handed to the
// writer fails with "unsupported_json_value".
//
// A frozen value is one whose maps hold their members in ascending key order.
// JsonValue shares its lists and maps immutably, so frozen values are shared
// between readers without copying.
using CanonicalValue = base::JsonValue;
using CanonicalMap = base::JsonObject;
using CanonicalList = base::JsonArray;

// Most nested containers (lists and maps) of one canonical value.
inline constexpr int kCanonicalMaxDepth = 32;
// Most UTF-8 bytes of one canonical value, also the budget of UTF-16 code units
// while writing.
inline constexpr qsizetype kCanonicalMaxBytes = 1'048'576;

// True for a map key of the protocol: 1 to 128 of A-Z a-z 0-9 _ . : -
bool isCanonicalKey(QStringView key) noexcept;

// True for a code unit that a map key may hold.
constexpr bool isCanonicalKeyUnit(char16_t u) noexcept {
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'.' || u == u':' || u == u'-';
}

// The canonical UTF-8 bytes of a value: no whitespace, map keys sorted by UTF-16
// code unit, only '"', '\' and control characters escaped, everything else raw.
// Fails with "too_deep", "invalid_key", "unsupported_json_value",
// "invalid_unicode" or "message_too_large".
ProtocolResult<QByteArray> canonicalBytes(const CanonicalValue& value);

// Reads bytes back only when they are exactly the canonical bytes of their value.
// Fails with "invalid_bytes" (over 1,048,576 bytes or not strict UTF-8),
// "too_deep", "invalid_json" (not well-formed JSON), "noncanonical_json", or any
// code of canonicalBytes. The result is frozen.
ProtocolResult<CanonicalValue> decodeCanonical(QByteArrayView bytes);

// Validates the value as canonicalBytes does and returns a frozen deep copy.
ProtocolResult<CanonicalValue> freezeCanonical(const CanonicalValue& value);

}  // namespace corvel::sync
