#pragma once

// Edits deep inside immutable JSON values: a path of map keys and "#n" list indices.

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QStringList>

#include <optional>

namespace corvel::sync::testing {

// The value with the node at the path replaced, or removed when replacement is nullopt.
inline CanonicalValue edited(const CanonicalValue& root, QStringList path,
                             const std::optional<CanonicalValue>& replacement) {
    if (path.isEmpty()) {
        return replacement.value_or(CanonicalValue());
    }
    const QString step = path.takeFirst();
    if (step.startsWith(u'#')) {
        CanonicalList list = *root.toArray();
        const qsizetype index = step.mid(1).toLongLong();
        if (path.isEmpty() && !replacement) {
            list.removeAt(index);
        } else {
            list[index] = edited(list[index], path, replacement);
        }
        return list;
    }
    CanonicalMap map = *root.toObject();
    if (path.isEmpty() && !replacement) {
        map.remove(step);
    } else {
        map.insert(step, edited(map.value(step), path, replacement));
    }
    return map;
}

inline CanonicalValue edited(const CanonicalValue& root, const QString& path,
                             const std::optional<CanonicalValue>& replacement) {
    return edited(root, path.split(u'.'), replacement);
}

}  // namespace corvel::sync::testing
