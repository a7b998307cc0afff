#include "corvel_sync_protocol/ops/protocol_operation.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/reconcile/initial_dataset.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace corvel::sync {

using namespace Qt::Literals::StringLiterals;

struct ProtocolOperation::State {
    CanonicalMap value;
    QList<ProtocolOperation> members;
    QString origin;
    QString environment;
    QString channel;
    QString membership;
    std::uint64_t sequence = 0;
    std::uint64_t firstSequence = 0;
    VersionVector context;
    QString generation;
    std::uint64_t editMillis = 0;
    std::uint64_t editCounter = 0;

    // The id and the unit keys cost a digest each; they are worked out once, by
    // whichever thread asks first.
    mutable std::once_flag idOnce;
    mutable QString id;
    mutable std::once_flag unitsOnce;
    mutable QMap<QString, CanonicalMap> changesByUnit;
};

namespace {

const QString& textAt(const CanonicalMap& map, const QString& key) {
    return *map.find(key)->toString();
}

// Reads the fields every operation keeps at hand. The value has passed the
// "operation" checks, so each field has its form.
ProtocolCheck fillState(ProtocolOperation::State& state) {
    const CanonicalMap& value = state.value;
    state.origin = textAt(value, u"origin"_s);
    state.environment = textAt(value, u"environment"_s);
    state.channel = textAt(value, u"channel"_s);
    state.membership = textAt(value, u"membership"_s);
    const auto sequence = unsignedDecimal(*value.find(u"seq"_s));
    CORVEL_PROTOCOL_TRY(sequence);
    state.sequence = *sequence;
    state.firstSequence = *sequence;
    const auto context = readVector(*value.find(u"context"_s));
    CORVEL_PROTOCOL_TRY(context);
    state.context = *context;
    if (const CanonicalValue* generation = value.find(u"generation"_s)) {
        state.generation = *generation->toString();
    } else {
        const auto initial = initialDataset(state.environment, state.channel);
        CORVEL_PROTOCOL_TRY(initial);
        state.generation = *initial;
    }
    const CanonicalValue* batch = value.find(u"mutation_batch"_s);
    const CanonicalMap& clock = batch != nullptr
                                    ? *batch->toObject()->find(u"edit_clock"_s)->toObject()
                                    : *value.find(u"clock"_s)->toObject();
    const auto millis = unsignedDecimal(*clock.find(u"millis"_s));
    CORVEL_PROTOCOL_TRY(millis);
    const auto counter = unsignedDecimal(*clock.find(u"counter"_s));
    CORVEL_PROTOCOL_TRY(counter);
    state.editMillis = *millis;
    state.editCounter = *counter;
    return {};
}

}  // namespace

ProtocolResult<ProtocolOperation> ProtocolOperation::create(const CanonicalValue& map) {
    const auto frozen = freezeCanonical(map);
    CORVEL_PROTOCOL_TRY(frozen);
    const auto value = object(*frozen);
    CORVEL_PROTOCOL_TRY(value);
    CORVEL_PROTOCOL_TRY(validateWireType(u"operation", *frozen));
    auto state = std::make_shared<State>();
    state->value = *value;
    CORVEL_PROTOCOL_TRY(fillState(*state));
    return ProtocolOperation(std::move(state));
}

ProtocolOperation ProtocolOperation::command(const QList<ProtocolOperation>& members) {
    if (members.isEmpty()) {
        throw std::invalid_argument("a command needs at least one member");
    }
    const ProtocolOperation& first = members.front();
    const ProtocolOperation& last = members.back();

    // Members of a verified batch touch each unit once, so merging their unit maps
    // yields the changes of all of them sorted by unit key.
    QMap<QString, CanonicalMap> units;
    for (const ProtocolOperation& member : members) {
        const auto& memberUnits = member.changesByUnit();
        for (auto it = memberUnits.constBegin(); it != memberUnits.constEnd(); ++it) {
            units.insert(it.key(), it.value());
        }
    }
    CanonicalList changes;
    changes.reserve(units.size());
    for (const CanonicalMap& change : std::as_const(units)) {
        changes.append(change);
    }

    CanonicalMap value = last.value();
    value.insert(u"prev"_s, first.value().value(u"prev"_s));
    value.insert(u"context"_s, first.value().value(u"context"_s));
    value.insert(u"clock"_s, first.value().value(u"clock"_s));
    value.insert(u"changes"_s, changes);

    auto state = std::make_shared<State>();
    state->value = std::move(value);
    state->members = members;
    state->origin = last.origin();
    state->environment = last.environment();
    state->channel = last.channel();
    state->membership = last.membership();
    state->sequence = last.sequence();
    state->firstSequence = first.sequence();
    state->context = first.context();
    state->generation = last.generation();
    state->editMillis = last.editMillis();
    state->editCounter = last.editCounter();
    std::call_once(state->idOnce, [&] { state->id = last.id(); });
    std::call_once(state->unitsOnce, [&] { state->changesByUnit = std::move(units); });
    return ProtocolOperation(std::move(state));
}

const CanonicalMap& ProtocolOperation::value() const {
    return state_->value;
}

const QList<ProtocolOperation>& ProtocolOperation::members() const {
    return state_->members;
}

const QString& ProtocolOperation::origin() const {
    return state_->origin;
}

const QString& ProtocolOperation::environment() const {
    return state_->environment;
}

const QString& ProtocolOperation::channel() const {
    return state_->channel;
}

const QString& ProtocolOperation::membership() const {
    return state_->membership;
}

std::uint64_t ProtocolOperation::sequence() const {
    return state_->sequence;
}

std::uint64_t ProtocolOperation::firstSequence() const {
    return state_->firstSequence;
}

const VersionVector& ProtocolOperation::context() const {
    return state_->context;
}

const QString& ProtocolOperation::generation() const {
    return state_->generation;
}

const QString& ProtocolOperation::id() const {
    std::call_once(state_->idOnce, [this] {
        // A plain operation's value passed its checks, so it encodes.
        state_->id = contentDigest(u"operation", state_->value).value();
    });
    return state_->id;
}

const QMap<QString, CanonicalMap>& ProtocolOperation::changesByUnit() const {
    std::call_once(state_->unitsOnce, [this] {
        for (const CanonicalValue& change : changes()) {
            const CanonicalMap& map = *change.toObject();
            state_->changesByUnit.insert(changeUnitKey(map).value(), map);
        }
    });
    return state_->changesByUnit;
}

const CanonicalList& ProtocolOperation::changes() const {
    return *state_->value.find(u"changes"_s)->toArray();
}

std::uint64_t ProtocolOperation::editMillis() const {
    return state_->editMillis;
}

std::uint64_t ProtocolOperation::editCounter() const {
    return state_->editCounter;
}

bool ProtocolOperation::observes(const ProtocolOperation& other) const {
    return environment() == other.environment() && channel() == other.channel() &&
           generation() == other.generation() &&
           context().value(other.origin(), 0) >= other.sequence();
}

bool ProtocolOperation::WeakRef::refersTo(const ProtocolOperation& operation) const {
    const auto locked = state_.lock();
    return locked != nullptr && locked == operation.state_;
}

ProtocolResult<CanonicalList> sortedChanges(const CanonicalList& changes) {
    QList<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const auto map = object(changes[i]);
        CORVEL_PROTOCOL_TRY(map);
        const auto key = changeUnitKey(*map);
        CORVEL_PROTOCOL_TRY(key);
        keyed.append({*key, i});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    CanonicalList sorted;
    sorted.reserve(keyed.size());
    for (const auto& [key, index] : keyed) {
        sorted.append(changes[index]);
    }
    return sorted;
}

}  // namespace corvel::sync
