#include "corvel_workflows/conflicts/conflict_state.h"

#include <vector>

namespace corvel::workflows {

ErasedConflictState::ErasedConflictState(const Entries& entries) {
    std::vector<std::pair<QString, Handle>> pairs;
    pairs.reserve(static_cast<std::size_t>(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        pairs.emplace_back(it.key(), it.value());
    }
    entries_ = SharedSortedMap<QString, Handle>::fromSorted(pairs);
}

ErasedConflictState::Handle ErasedConflictState::value(const QString& entity) const {
    const Handle* found = entries_.find(entity);
    return found == nullptr ? Handle() : *found;
}

bool ErasedConflictState::contains(const QString& entity) const {
    return entries_.find(entity) != nullptr;
}

QList<QString> ErasedConflictState::keys() const {
    QList<QString> keys;
    keys.reserve(entries_.size());
    entries_.forEach([&keys](const QString& entity, const Handle&) { keys.append(entity); });
    return keys;
}

ErasedConflictState::Entries ErasedConflictState::entries() const {
    Entries entries;
    entries_.forEach(
        [&entries](const QString& entity, const Handle& value) { entries.insert(entity, value); });
    return entries;
}

ErasedConflictState ErasedConflictState::with(const QString& entity, Handle value) const {
    ErasedConflictState state;
    state.entries_ = entries_.with(entity, std::move(value));
    return state;
}

}  // namespace corvel::workflows
