#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>

#include <expected>

namespace corvel::data {
struct JournalView;
}

namespace corvel::workflows {

// The committed journal cut at a version vector, proven sound: the journal is one well-formed
// history, the cut lies within what was applied and is closed under causality, and the retained
// revisions and tombstones are exactly those the operations imply. Immutable.
class CanonicalJournalBoundaryV1 {
public:
    // Fails, in the order of its checks: "manifest_boundary_not_applied",
    // "manifest_duplicate_origin", "manifest_wrong_scope", "manifest_origin_chain_missing",
    // "manifest_causal_history_missing", "manifest_boundary_missing",
    // "manifest_boundary_not_closed", the atomic batch codes ("mutation_batch_incomplete",
    // "partial_atomic_causal_cut", ...), "manifest_unknown_shared_table",
    // "manifest_retained_content_mismatch", "manifest_retained_content_missing",
    // "manifest_invalid_archive_proof"; and the protocol's codes of the vector reader,
    // "unknown_or_missing_field" and "expected_object".
    static std::expected<CanonicalJournalBoundaryV1, sync::SyncFailure> capture(
        const data::JournalView& view, const sync::CanonicalList& boundary);

    // The committed operations inside the boundary, by id.
    const QList<sync::ProtocolOperation>& operations() const { return operations_; }
    // {"content_class", "key", "hash"} of the retained revisions and tombstones inside the
    // boundary, frozen, sorted by content class, ":" and key.
    const QList<sync::CanonicalMap>& retainedEntries() const { return retainedEntries_; }

private:
    CanonicalJournalBoundaryV1(QList<sync::ProtocolOperation> operations,
                               QList<sync::CanonicalMap> retainedEntries)
        : operations_(std::move(operations)), retainedEntries_(std::move(retainedEntries)) {}

    QList<sync::ProtocolOperation> operations_;
    QList<sync::CanonicalMap> retainedEntries_;
};

}  // namespace corvel::workflows
