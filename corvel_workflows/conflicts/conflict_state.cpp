#include "corvel_workflows/conflicts/conflict_state.h"

namespace corvel::workflows {

namespace {

const std::shared_ptr<const ErasedConflictState::Entries>& conflictStateEmptyEntries() {
    static const auto empty = std::make_shared<const ErasedConflictState::Entries>();
    return empty;
}

}  // namespace

ErasedConflictState::ErasedConflictState() : entries_(conflictStateEmptyEntries()) {}

ErasedConflictState::ErasedConflictState(Entries entries)
    : entries_(std::make_shared<const Entries>(std::move(entries))) {}

ErasedConflictState::Handle ErasedConflictState::value(const QString& entity) const {
    if (override_ && override_->entity == entity) {
        return override_->value;
    }
    return entries_->value(entity);
}

bool ErasedConflictState::contains(const QString& entity) const {
    return (override_ && override_->entity == entity) || entries_->contains(entity);
}

qsizetype ErasedConflictState::size() const {
    return entries().size();
}

QList<QString> ErasedConflictState::keys() const {
    return entries().keys();
}

const ErasedConflictState::Entries& ErasedConflictState::entries() const {
    if (!override_) {
        return *entries_;
    }
    if (!walked_) {
        Entries entries = *entries_;
        entries.insert(override_->entity, override_->value);
        walked_ = std::make_shared<const Entries>(std::move(entries));
    }
    return *walked_;
}

ErasedConflictState ErasedConflictState::with(const QString& entity, Handle value) const {
    Entries entries = this->entries();
    entries.insert(entity, std::move(value));
    return ErasedConflictState(std::move(entries));
}

ErasedConflictState ErasedConflictState::overriding(const QString& entity, Handle value) const {
    if (override_) {
        return with(entity, std::move(value));
    }
    ErasedConflictState state = *this;
    state.override_ = std::make_shared<const Override>(Override{entity, std::move(value)});
    state.walked_.reset();
    return state;
}

}  // namespace corvel::workflows
