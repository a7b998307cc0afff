#pragma once

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

namespace corvel::domain {

// The entries of a preflight count or text map.
template <typename V>
using PreflightMapEntries = QList<std::pair<QString, V>>;

// A copy of the map with its entries in ascending UTF-16 code-unit order of their keys, so
// that inventories and source snapshots read and encode the same way whatever order they were
// filled in. A key given twice keeps its last value, as a map assignment would.
template <typename V>
PreflightMapEntries<V> orderPreflightMap(const PreflightMapEntries<V>& entries) {
    PreflightMapEntries<V> ordered;
    ordered.reserve(entries.size());
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const bool seen = std::any_of(ordered.cbegin(), ordered.cend(),
                                      [&](const auto& kept) { return kept.first == it->first; });
        if (!seen) {
            ordered.append(*it);
        }
    }
    // QString's operator< compares UTF-16 code units, not code points.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return ordered;
}

// The JSON object of an ordered preflight map (integer counts or texts), in key order.
template <typename V>
base::JsonObject preflightMapToJson(const PreflightMapEntries<V>& entries) {
    base::JsonObject object;
    for (const auto& [key, value] : orderPreflightMap(entries)) {
        object.insert(key, base::JsonValue(value));
    }
    return object;
}

}  // namespace corvel::domain
