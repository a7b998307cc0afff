#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QStringView>

namespace corvel::sync {

// Validates a value against one named type of the "brimwell-sync/1" schema: a
// message kind (its body), a record type, a list type or a scalar type. Fails
// at the first rule broken, in the order the schema lists its fields; a name
// that is no type fails with "unknown_type:" + the name. The value is only read.
ProtocolCheck validateWireType(QStringView type, const CanonicalValue& value);

// Fixed sizes that the schema's rules use.
inline constexpr qsizetype kWireListMaxElements = 256;
inline constexpr qsizetype kWireTextMaxUnits = 240;
inline constexpr qsizetype kBlobChunkBytes = 262'144;
inline constexpr qsizetype kMembershipMaxMembers = 32;
inline constexpr qsizetype kInvitationMaxEndpoints = 8;
inline constexpr std::uint64_t kMutationBatchMaxMembers = 1024;
inline constexpr std::uint64_t kInitialBatchMaxOperations = 4096;
inline constexpr std::uint64_t kInvitationMaxLifetimeMs = 300'000;

}  // namespace corvel::sync
