#pragma once

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

inline base::JsonArray jsonTextList(const QList<QString>& texts) {
    base::JsonArray array;
    array.reserve(texts.size());
    for (const QString& text : texts) {
        array.append(base::JsonValue(text));
    }
    return array;
}

// An absent text is written as JSON null.
inline base::JsonValue optionalJsonText(const std::optional<QString>& text) {
    return text ? base::JsonValue(*text) : base::JsonValue();
}

}  // namespace corvel::engine
