#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::sync {

// The whole journal of a first copy: the owner's baseline batch and every
// operation made after it, checked and put into one deterministic causal order.
class InitialJournalHistory {
public:
    static constexpr qsizetype kMaxOperations = 100'000;

    struct Options {
        // When given, the history's frontier must equal this vector.
        std::optional<CanonicalValue> boundary = std::nullopt;
        // When given, the baseline must come from this origin.
        std::optional<QString> ownerOrigin = std::nullopt;
        // Every operation must come after its dependencies in the input.
        bool requireOrdered = false;
    };

    // Proves that the history is complete, free of equivocation, of one scope,
    // causally closed and built on the baseline batch, and orders it: parents
    // first, ties by the smallest operation id. Fails with
    // "initial_history_capacity", "initial_history_scope",
    // "initial_origin_equivocation", "initial_owner_mismatch",
    // "initial_history_gap", "initial_boundary_invalid",
    // "initial_baseline_not_observed", "nontransitive_context",
    // "initial_history_order", "causal_cycle", and the codes of the baseline
    // batch, vectors and atomic batches.
    static ProtocolResult<InitialJournalHistory> verify(const QList<ProtocolOperation>& operations,
                                                        const Options& options);
    static ProtocolResult<InitialJournalHistory> verify(
        const QList<ProtocolOperation>& operations) {
        return verify(operations, Options{});
    }

    // Every operation of the history must be covered by a resolution entry
    // {"id", "operation", "record"}: one whose winners name exactly the
    // operation's units, and for a baseline operation name the operation itself;
    // for a later one, no other command among the entry's inputs may observe the
    // operation's command. Fails with "initial_resolution_mismatch" for an entry
    // that contradicts the history, "initial_resolution_missing" when an operation
    // stays uncovered, "unknown_or_missing_field" and "expected_object".
    static ProtocolCheck verifyResolutionCoverage(const QList<ProtocolOperation>& operations,
                                                  const CanonicalList& resolutions);

    // All operations in causal order.
    const QList<ProtocolOperation>& operations() const { return operations_; }
    // One point {"origin", "seq"} per origin (its number of operations), origins ascending.
    const CanonicalList& frontier() const { return frontier_; }

private:
    InitialJournalHistory(QList<ProtocolOperation> operations, CanonicalList frontier)
        : operations_(std::move(operations)), frontier_(std::move(frontier)) {}

    QList<ProtocolOperation> operations_;
    CanonicalList frontier_;
};

}  // namespace corvel::sync
