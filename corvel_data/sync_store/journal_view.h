#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>

namespace corvel::data {

// A consistent read of the journal, handed out inside one store transaction. Every map is frozen.
struct JournalView {
    // {"operation", "signature"} of every applied operation, by origin and numeric sequence.
    QList<sync::CanonicalMap> signedOperations;
    // {"type", "id", "payload"}: every kept clock proof, then every resolution record, then every
    // kept checkpoint, each group in table order.
    QList<sync::CanonicalMap> evidence;
    // {"origin", "seq"} points of what this desktop can serve signed, by origin.
    sync::CanonicalList applied;
    sync::CanonicalList staged;
    // {"unit", "operation", "change"} per revision and per tombstone row.
    QList<sync::CanonicalMap> revisions;
    QList<sync::CanonicalMap> tombstones;
    // Every operation that is not merely staged, in table order.
    QList<sync::ProtocolOperation> committed;
};

}  // namespace corvel::data
