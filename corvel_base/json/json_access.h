#pragma once

#include "corvel_base/json/json.h"

namespace corvel::base {

// The reader and the writers reach into the value types directly: the reader appends members
// whose keys it has already checked, and the writers switch on the stored alternative without
// a call per accessor. Only the JSON module's own sources include this header.
struct JsonAccess {
    static QList<JsonObject::Member>& members(JsonObject& object) { return object.members_; }
    static const auto& data(const JsonValue& value) { return value.data_; }
};

}  // namespace corvel::base
