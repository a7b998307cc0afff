#include "corvel_sync_protocol/ops/edit_stamp.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

namespace corvel::sync {
namespace {

template <typename T>
int sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareEditStamp(const ProtocolOperation& a, const ProtocolOperation& b) {
    if (const int c = sign(a.editMillis(), b.editMillis()); c != 0) {
        return c;
    }
    if (const int c = sign(a.editCounter(), b.editCounter()); c != 0) {
        return c;
    }
    if (const int c = sign(a.origin(), b.origin()); c != 0) {
        return c;
    }
    return sign(a.sequence(), b.sequence());
}

ProtocolResult<int> compareClock(const CanonicalMap& a, const CanonicalMap& b) {
    for (const QString& field : {QStringLiteral("millis"), QStringLiteral("counter")}) {
        const auto left = unsignedDecimal(a.value(field));
        CORVEL_PROTOCOL_TRY(left);
        const auto right = unsignedDecimal(b.value(field));
        CORVEL_PROTOCOL_TRY(right);
        if (const int c = sign(*left, *right); c != 0) {
            return c;
        }
    }
    return 0;
}

}  // namespace corvel::sync
