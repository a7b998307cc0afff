#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace brimwell::desktop::trust {

// Lenient reads of one member of a decoded trust value: the member when it has the asked type,
// otherwise the empty value; the callers' own checks then refuse what is missing.
inline QString canonicalText(const corvel::sync::CanonicalMap& map, const char* key) {
    const corvel::sync::CanonicalValue value = map.value(QString::fromLatin1(key));
    const QString* text = value.toString();
    return text ? *text : QString();
}

inline corvel::sync::CanonicalMap canonicalObject(const corvel::sync::CanonicalMap& map,
                                                  const char* key) {
    const corvel::sync::CanonicalValue value = map.value(QString::fromLatin1(key));
    const corvel::sync::CanonicalMap* object = value.toObject();
    return object ? *object : corvel::sync::CanonicalMap{};
}

inline corvel::sync::CanonicalList canonicalList(const corvel::sync::CanonicalMap& map,
                                                 const char* key) {
    const corvel::sync::CanonicalValue value = map.value(QString::fromLatin1(key));
    const corvel::sync::CanonicalList* list = value.toArray();
    return list ? *list : corvel::sync::CanonicalList{};
}

}  // namespace brimwell::desktop::trust
