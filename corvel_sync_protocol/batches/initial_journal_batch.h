#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QList>
#include <QString>

#include <memory>

namespace corvel::sync {

// The opening history of one origin: a complete snapshot written as its operations
// 1 to n, each marked with the same "initial_batch" object. Every record lies
// wholly within one operation, so the batch can be applied operation by operation.
class InitialJournalBatch {
public:
    // Batches of at most this many operations are remembered by identity, so that
    // verifying the very same operation objects again costs one comparison each.
    static constexpr qsizetype kRememberedOperations = 128;

    // Proves that the operations (in any order) are exactly one complete, unaltered
    // batch. Fails with "initial_batch_missing", "initial_batch_incomplete",
    // "initial_batch_chain_invalid", "initial_batch_units_not_unique",
    // "initial_batch_split_record", "initial_batch_digest_mismatch" or "expected_object".
    static ProtocolResult<InitialJournalBatch> verify(const QList<ProtocolOperation>& operations);

    // The change list of each operation, in sequence order.
    const QList<CanonicalList>& parts() const;
    // contentDigest("initial_journal_batch", [contentDigest("initial_journal_part", part)...]).
    const QString& digest() const;
    // All parts joined in order.
    const CanonicalList& changes() const;

    bool isSameObject(const InitialJournalBatch& other) const { return state_ == other.state_; }

    struct State;

private:
    explicit InitialJournalBatch(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    std::shared_ptr<const State> state_;
};

}  // namespace corvel::sync
