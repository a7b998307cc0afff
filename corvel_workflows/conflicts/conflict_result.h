#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_state.h"

#include <QList>
#include <QString>

#include <memory>

namespace corvel::workflows {

// One operation's effect on one entity as validated during a resolution: the value before
// (null for an operation of the initial batch) and right after it.
template <typename V>
struct ValidatedConflictOriginal {
    sync::ProtocolOperation operation;
    std::shared_ptr<const V> before;
    std::shared_ptr<const V> after;
};

// The outcome of one resolution: the merged state, the frozen canonical resolution record
// (`aggregate`) and, when asked for, the originals of the resolved cut in record order.
template <typename V>
class ConflictResult {
public:
    ConflictResult(ConflictState<V> values, sync::CanonicalMap aggregate,
                   QList<ValidatedConflictOriginal<V>> originals, QString digest)
        : values_(std::move(values)),
          aggregate_(std::move(aggregate)),
          originals_(std::move(originals)),
          digest_(std::move(digest)) {}

    const ConflictState<V>& values() const { return values_; }
    const sync::CanonicalMap& aggregate() const { return aggregate_; }
    const QList<ValidatedConflictOriginal<V>>& originals() const { return originals_; }
    // The aggregate's "values_digest" when it has one, else the content digest
    // "aggregate_projection" of its "values".
    const QString& digest() const { return digest_; }

private:
    ConflictState<V> values_;
    sync::CanonicalMap aggregate_;
    QList<ValidatedConflictOriginal<V>> originals_;
    QString digest_;
};

}  // namespace corvel::workflows
