#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/expenses/expense_enums.h"

#include <QList>

#include <optional>

namespace corvel::domain {

// What an expense or recurring cost is charged to. Built only through the named constructors,
// so kind, id and ids always fit together.
class ExpenseTargetSnapshot {
public:
    static ExpenseTargetSnapshot portfolio();
    static ExpenseTargetSnapshot property(const DomainId& propertyId);
    static ExpenseTargetSnapshot propertyGroup(const DomainId& groupId);
    // Drops repeated ids and sorts by id text; throws ArgumentError ("propertyIds",
    // "At least one selected property is required.") for an empty list.
    static ExpenseTargetSnapshot selectedProperties(const QList<DomainId>& propertyIds);

    ExpenseTargetKind kind() const { return kind_; }
    const std::optional<DomainId>& id() const { return id_; }
    const QList<DomainId>& ids() const { return ids_; }

    friend bool operator==(const ExpenseTargetSnapshot&, const ExpenseTargetSnapshot&) = default;

private:
    ExpenseTargetSnapshot(ExpenseTargetKind kind, std::optional<DomainId> id, QList<DomainId> ids)
        : kind_(kind), id_(std::move(id)), ids_(std::move(ids)) {}

    ExpenseTargetKind kind_;
    std::optional<DomainId> id_;
    QList<DomainId> ids_;
};

// Sorted by id text without repeats; shared by the records that keep id sets as lists.
QList<DomainId> sortedDistinctIds(const QList<DomainId>& ids);

}  // namespace corvel::domain
