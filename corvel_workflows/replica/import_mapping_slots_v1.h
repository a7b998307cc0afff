#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_failure.h"

#include <QList>

namespace corvel::workflows {

// Keeps at most one active import listing mapping per import slot (one portfolio, source profile
// and source listing key) after the field rows are merged: two devices that each mapped the same
// source listing would otherwise both leave an active mapping. The newest operation no other
// operation of the slot observes decides which mapping stays active; every other unarchived
// mapping of the slot is archived at its own update instant. Pure.
class ImportMappingSlotsV1 {
public:
    // `operations` are the coalesced operations the changes were resolved from; `changes` the
    // resolved, sorted change list. The result keeps the order of `changes`. Fails with
    // ConflictIntegrity "multiple_active_import_bindings" naming an operation that made two
    // mappings of one slot active, "import_mapping_causal_cycle" when every operation of a slot is
    // observed by another of them, or the mapping decoder's failure.
    static std::expected<sync::CanonicalList, ConflictFailure> resolve(
        const QList<sync::ProtocolOperation>& operations, const sync::CanonicalList& changes);
};

}  // namespace corvel::workflows
