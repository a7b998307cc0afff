#pragma once

#include <QList>
#include <QString>

namespace corvel::workflows {

// One reference between shared tables: the source columns of every source row name exactly one
// row of the target table by its target columns. A list of several columns separates them with
// one space and is compared position by position.
struct CanonicalPhysicalReferenceV1 {
    QString sourceTable;
    QString sourceColumns;
    QString targetTable;
    QString targetColumns;
};

// The references of the shared tables, sorted by source table, each table's in the order they
// are checked; the first missing reference of a replica is the first in this order. It mirrors
// the workspace schema's relations and is part of the replica contract.
const QList<CanonicalPhysicalReferenceV1>& canonicalPhysicalReferencesV1();

}  // namespace corvel::workflows
