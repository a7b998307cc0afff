#include "corvel_workflows/conflicts/conflict_failure.h"

namespace corvel::workflows {

QString conflictFailureCode(const ConflictFailure& failure) {
    if (const auto* integrity = std::get_if<ConflictIntegrity>(&failure)) {
        return integrity->code;
    }
    if (const auto* sync = std::get_if<sync::SyncFailure>(&failure)) {
        return sync->code;
    }
    if (const auto* format = std::get_if<sync::ProtocolFormatError>(&failure)) {
        return format->code;
    }
    return {};
}

}  // namespace corvel::workflows
