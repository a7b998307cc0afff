#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QMap>
#include <QString>

#include <cstdint>

namespace corvel::sync {

// Origin (64 hex digits) to the highest sequence seen of it. An origin that is
// absent counts as 0 wherever vectors are compared: use value(origin, 0).
using VersionVector = QMap<QString, std::uint64_t>;

// Most points of one vector.
inline constexpr qsizetype kVectorMaxPoints = 256;

// A list of at most 256 points {"origin", "seq"} ("vector_limit"), each a valid
// "point" with a positive sequence ("unsigned_range"), origins strictly ascending
// by UTF-16 code unit ("unsorted_or_duplicate").
ProtocolResult<VersionVector> readVector(const CanonicalValue& points);

// The vector's wire form: points in ascending origin order, sequences as decimal text.
CanonicalList writeVector(const VersionVector& vector);

// True when every origin of `covered` has at least its sequence in `covering`.
bool vectorCovers(const VersionVector& covering, const VersionVector& covered);

}  // namespace corvel::sync
