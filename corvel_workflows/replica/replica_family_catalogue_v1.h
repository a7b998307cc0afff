#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel::workflows {

// One record family of a replica: its member name and the tables whose rows it carries.
struct ReplicaFamilyTablesV1 {
    QString family;
    QStringList tables;
};

// The 25 record families of a replica in member order, each with its tables in their order. The
// list is the replica contract: it does not depend on which families a build can read.
const QList<ReplicaFamilyTablesV1>& replicaFamilyCatalogueV1();

// The 94 shared tables, family after family in catalogue order.
const QStringList& replicaTablesV1();

// The family that carries the table's rows; empty for a table outside the replica.
QString replicaFamilyOfTableV1(const QString& table);

}  // namespace corvel::workflows
