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
    return entries_->value(entity);
}

bool ErasedConflictState::contains(const QString& entity) const {
    return entries_->contains(entity);
}

qsizetype ErasedConflictState::size() const {
    return entries_->size();
}

QList<QString> ErasedConflictState::keys() const {
    return entries_->keys();
}

ErasedConflictState ErasedConflictState::with(const QString& entity, Handle value) const {
    Entries entries = *entries_;
    entries.insert(entity, std::move(value));
    return ErasedConflictState(std::move(entries));
}

}  // namespace corvel::workflows
