#pragma once

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

namespace corvel::engine {

inline base::JsonArray jsonTextList(const QList<QString>& texts) {
    base::JsonArray array;
    array.reserve(texts.size());
    for (const QString& text : texts) {
        array.append(base::JsonValue(text));
    }
    return array;
}

}  // namespace corvel::engine
