#pragma once

#include "corvel_base/json/json.h"

namespace corvel::base {

// The reader and the writers reach into the value types directly: the reader appends members
// whose keys it has already checked, and the writers switch on the stored alternative without
// a call per accessor. Only the JSON module's own sources include this header.
struct JsonAccess {
    static QList<JsonObject::Member>& members(JsonObject& object) { return object.members_; }
    // Each only once the value's type is known.
    static const QString& string(const JsonValue& value) { return value.string_; }
    static const JsonArray& array(const JsonValue& value) { return value.array_; }
    static const JsonObject& object(const JsonValue& value) { return value.object_; }
    static std::int64_t integer(const JsonValue& value) { return value.scalar_.integer; }
    static double real(const JsonValue& value) { return value.scalar_.real; }
    static bool boolean(const JsonValue& value) { return value.scalar_.boolean; }
    static const JsonBigInteger& bigInteger(const JsonValue& value) { return value.bigInteger_; }
};

}  // namespace corvel::base
