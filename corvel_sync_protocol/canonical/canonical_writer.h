#pragma once

#include "corvel_base/json/json.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace corvel::sync {

// The canonical bytes of a value that passes every canonical rule, written at once; nullopt for
// any value that breaks one (or might: one over the size bound), so that canonicalBytes can name
// the first rule broken. Its bytes equal canonicalBytes' whenever it gives any.
std::optional<QByteArray> tryWriteCanonical(const base::JsonValue& value);

using CanonicalSink = std::function<void(QByteArrayView)>;

// The same bytes handed to the sink in pieces, for a caller that only hashes them. False as
// tryWriteCanonical gives nullopt; the sink may then have had part of the bytes.
bool tryStreamCanonical(const base::JsonValue& value, const CanonicalSink& sink);

}  // namespace corvel::sync
