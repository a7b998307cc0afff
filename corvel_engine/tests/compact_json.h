#pragma once

#include "corvel_base/json/json.h"

#include <QByteArray>

namespace corvel::engine::fixtures {

// The compact JSON text of an object, to compare engine output byte for byte.
inline QByteArray compact(const base::JsonObject& object) {
    return base::writeCompactJson(base::JsonValue(object));
}

}  // namespace corvel::engine::fixtures
