#pragma once

#include "corvel_workflows/conflicts/shared_sorted_map.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <utility>

namespace corvel::workflows {

// A state of one resolution, entity key -> value, with the value's type erased: a null handle
// is a null value (the entity does not exist or was deleted). Immutable and shared: copies are
// the same object, isSameObject tells whether two states are that one object, and a state made
// from another by `with` shares all the entries it did not change.
class ErasedConflictState {
public:
    using Handle = std::shared_ptr<const void>;
    using Entries = QMap<QString, Handle>;

    ErasedConflictState() = default;
    explicit ErasedConflictState(const Entries& entries);

    // Null when the entity is absent or null.
    Handle value(const QString& entity) const;
    bool contains(const QString& entity) const;
    qsizetype size() const { return entries_.size(); }
    // Ascending by UTF-16 code unit.
    QList<QString> keys() const;
    // A copy of all entries; walking them with forEach copies nothing.
    Entries entries() const;

    // Calls action(entity key, value) in ascending key order.
    template <typename Action>
    void forEach(Action&& action) const {
        entries_.forEach(std::forward<Action>(action));
    }

    // A new state: this one with the entity set.
    ErasedConflictState with(const QString& entity, Handle value) const;

    bool isSameObject(const ErasedConflictState& other) const {
        return entries_.isSameObject(other.entries_);
    }

private:
    SharedSortedMap<QString, Handle> entries_;
};

// The typed view of a state whose values are all of kind V.
template <typename V>
class ConflictState {
public:
    using Value = std::shared_ptr<const V>;

    ConflictState() = default;
    explicit ConflictState(ErasedConflictState erased) : erased_(std::move(erased)) {}

    static ConflictState fromValues(const QMap<QString, Value>& values) {
        ErasedConflictState::Entries entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            entries.insert(it.key(), it.value());
        }
        return ConflictState(ErasedConflictState(std::move(entries)));
    }

    Value value(const QString& entity) const {
        return std::static_pointer_cast<const V>(erased_.value(entity));
    }
    bool contains(const QString& entity) const { return erased_.contains(entity); }
    qsizetype size() const { return erased_.size(); }
    QList<QString> keys() const { return erased_.keys(); }

    // Calls action(entity key, value) in ascending key order.
    template <typename Action>
    void forEach(Action&& action) const {
        erased_.forEach([&action](const QString& entity, const ErasedConflictState::Handle& value) {
            action(entity, std::static_pointer_cast<const V>(value));
        });
    }

    ConflictState with(const QString& entity, Value value) const {
        return ConflictState(erased_.with(entity, std::move(value)));
    }

    const ErasedConflictState& erased() const { return erased_; }
    bool isSameObject(const ConflictState& other) const {
        return erased_.isSameObject(other.erased_);
    }

private:
    ErasedConflictState erased_;
};

}  // namespace corvel::workflows
