#pragma once

#include "corvel_base/json/json.h"

#include <QByteArrayView>

#include <optional>

namespace corvel::sync {

// The value of bytes that are exactly canonical, proven while they are read in one pass (keys
// strictly ascending, no whitespace, only the escapes the writer makes, strict UTF-8, no numbers,
// at most kCanonicalMaxDepth containers and kCanonicalMaxBytes bytes); the value is frozen.
// nullopt for any other bytes, so that decodeCanonical can name the first rule they break.
std::optional<base::JsonValue> tryReadCanonical(QByteArrayView bytes);

}  // namespace corvel::sync
