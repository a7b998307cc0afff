#pragma once

#include "corvel_workflows/replica/replica_family_value_v1.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace corvel::workflows {

// The deletions a target replica implies and that the writer may hand to the families that carry
// them out, one list per family ("workspace": its group scope removals, "incomeDefaults": its
// income default removals, ...), each in the family's own list type. The families check every
// removal against the database before deleting anything. Immutable; empty by default.
class CanonicalReplicaRemovalsV1 {
public:
    CanonicalReplicaRemovalsV1() = default;

    // A copy with the family's list set.
    template <class List>
    CanonicalReplicaRemovalsV1 with(const QString& family, List list) const {
        CanonicalReplicaRemovalsV1 copy = *this;
        copy.lists_.insert(family, ReplicaFamilyValueV1::of(std::move(list)));
        return copy;
    }

    // The family's list; an empty value when none was given.
    ReplicaFamilyValueV1 of(const QString& family) const { return lists_.value(family); }
    QStringList families() const { return lists_.keys(); }

private:
    QHash<QString, ReplicaFamilyValueV1> lists_;
};

}  // namespace corvel::workflows
