#pragma once

#include "corvel_base/json/json.h"

#include <QString>
#include <QStringView>

namespace corvel::engine {

// The one digest rule of engine fingerprints: lower-case hex SHA-256 (64
// characters) of the UTF-8 bytes of the given text.
QString fingerprintDigest(QStringView text);

// The same over the compact JSON text of a value, keys in the value's own order.
QString compactJsonDigest(const base::JsonValue& value);

}  // namespace corvel::engine
