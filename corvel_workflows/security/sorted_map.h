#pragma once

#include <QHash>
#include <QMap>
#include <QString>

namespace corvel::workflows {

// The entries of `map` ordered by key in UTF-16 code-unit order, so that a backup manifest
// built from the same version maps always lists them alike.
QMap<QString, QString> sortedMap(const QHash<QString, QString>& map);

}  // namespace corvel::workflows
