#include "corvel_data/sync_store/decimal_sequence.h"

#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <limits>

namespace corvel::data {

bool sequenceLess(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

QString sequenceText(std::uint64_t value) {
    return QString::number(value);
}

std::uint64_t sequenceValue(QStringView text) {
    return protocolValue(sync::unsignedDecimal(sync::CanonicalValue(text.toString())));
}

std::uint64_t nextSequence(std::uint64_t value) {
    requireSync(value < std::numeric_limits<std::uint64_t>::max(), "sequence_exhausted");
    return value + 1;
}

}  // namespace corvel::data
