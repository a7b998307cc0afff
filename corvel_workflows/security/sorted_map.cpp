#include "corvel_workflows/security/sorted_map.h"

namespace corvel::workflows {

QMap<QString, QString> sortedMap(const QHash<QString, QString>& map) {
    // QString's ordering compares UTF-16 code units, which is the order the manifest promises.
    QMap<QString, QString> sorted;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        sorted.insert(it.key(), it.value());
    }
    return sorted;
}

}  // namespace corvel::workflows
