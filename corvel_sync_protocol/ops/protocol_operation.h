#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/wire/version_vector.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

namespace corvel::sync {

// One signed unit of change of the replica journal, over its validated body (wire
// type "operation"), or the command form of an atomic batch: several verified
// member operations seen as one. Copies share one immutable object; two copies of
// one object are the same operation by identity (isSameObject).
class ProtocolOperation {
public:
    // Freezes the map and validates it as an "operation" record.
    static ProtocolResult<ProtocolOperation> create(const CanonicalValue& map);

    // The command form of one atomic batch, from the members that
    // AtomicMutationBatch::verify returned (in sequence order): the last member's
    // body with the first member's "prev", "context" and "clock", and the changes
    // of all members sorted by unit key. Not validated again as an "operation": it
    // may hold more changes than one operation may. Throws std::invalid_argument
    // for an empty list.
    static ProtocolOperation command(const QList<ProtocolOperation>& members);

    // The body: frozen, keys ascending.
    const CanonicalMap& value() const;
    // The members of a command in sequence order; empty for a plain operation.
    const QList<ProtocolOperation>& members() const;
    bool isCommand() const { return !members().isEmpty(); }

    const QString& origin() const;
    const QString& environment() const;
    const QString& channel() const;
    const QString& membership() const;
    // "seq": for a command the last member's.
    std::uint64_t sequence() const;
    // For a command the first member's sequence; otherwise sequence().
    std::uint64_t firstSequence() const;
    // For a command the first member's context.
    const VersionVector& context() const;
    // "generation" when present, else the initial dataset of the environment and channel.
    const QString& generation() const;
    // contentDigest("operation", value); for a command the last member's id.
    const QString& id() const;
    // Each change under its unit key. Changes are sorted by unit key, so the map's
    // order is the list order.
    const QMap<QString, CanonicalMap>& changesByUnit() const;
    const CanonicalList& changes() const;

    // The edit stamp's clock: "mutation_batch"."edit_clock" when present, else "clock".
    std::uint64_t editMillis() const;
    std::uint64_t editCounter() const;

    // True when both have one environment, channel and generation and this context
    // holds at least the other's sequence for the other's origin: this operation
    // was made on a device that already had the other.
    bool observes(const ProtocolOperation& other) const;

    bool isSameObject(const ProtocolOperation& other) const { return state_ == other.state_; }

    // A weak reference: never keeps the operation alive.
    class WeakRef {
    public:
        WeakRef() = default;
        explicit WeakRef(const ProtocolOperation& operation) : state_(operation.state_) {}
        bool refersTo(const ProtocolOperation& operation) const;

    private:
        std::weak_ptr<const void> state_;
    };

    struct State;

private:
    explicit ProtocolOperation(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    std::shared_ptr<const State> state_;
};

// The change maps sorted ascending by unit key (UTF-16 code unit order).
ProtocolResult<CanonicalList> sortedChanges(const CanonicalList& changes);

}  // namespace corvel::sync
