#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace corvel::sync {

// The changes of one save that do not fit into one operation, cut into parts:
// consecutive operations of one origin that receivers apply together or not at all.
class AtomicMutationBatch {
public:
    // Most changes in one batch, and most canonical bytes of one change.
    static constexpr qsizetype kMaxChanges = 131'072;
    static constexpr qsizetype kMaxUnitBytes = 1'032'192;
    // Most parts (members), and the budgets of one part.
    static constexpr qsizetype kMaxParts = 1024;
    static constexpr qsizetype kMaxPartChanges = 256;
    static constexpr qsizetype kPartByteBudget = 262'144;
    // Most canonical bytes of one member's change list, and of all of them.
    static constexpr qsizetype kMaxPartBytes = 1'040'384;
    static constexpr qsizetype kMaxBatchBytes = 67'108'864;

    // Cuts the changes of one save into parts in unit-key order: at most 256
    // changes per part, a new part when its estimated size would pass 262,144
    // bytes (a larger change stands alone). Fails with "empty_mutation_batch",
    // "mutation_unit_too_large", "mutation_duplicate_unit",
    // "mutation_batch_capacity" or the codes of the change checks.
    static ProtocolResult<AtomicMutationBatch> partition(const CanonicalList& changes);

    // Proves that the operations (in any order) are exactly one complete,
    // unaltered batch and returns them in sequence order. Fails with
    // "mutation_batch_capacity", "mutation_batch_incomplete",
    // "mutation_batch_start", "mutation_batch_clock", "mutation_batch_chain",
    // "mutation_batch_context", "mutation_part_capacity",
    // "mutation_duplicate_unit", "mutation_batch_digest" or "expected_object".
    static ProtocolResult<QList<ProtocolOperation>> verify(
        const QList<ProtocolOperation>& operations);

    // Each part: its changes, frozen, in unit-key order.
    const QList<CanonicalList>& parts() const { return parts_; }

    // contentDigest("atomic_mutation", [contentDigest("atomic_mutation_part", part)...]).
    const QString& digest() const { return digest_; }

    // The "mutation_batch" object of the member at the 0-based index, given the
    // first member's sequence and clock (the edit stamp of the whole batch).
    ProtocolResult<CanonicalMap> metadata(qsizetype index, std::uint64_t start,
                                          const CanonicalMap& editClock) const;

private:
    AtomicMutationBatch(QList<CanonicalList> parts, QString digest)
        : parts_(std::move(parts)), digest_(std::move(digest)) {}

    QList<CanonicalList> parts_;
    QString digest_;
};

}  // namespace corvel::sync
