#include "host/channel_values.h"

#include <algorithm>

namespace brimwell::host::channel_values {

using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

std::optional<std::int64_t> wireInteger(const StandardValue& value) {
    const auto integer = value.toInteger();
    if (!integer || *integer < 0 || *integer > wireIntegerMax) {
        return std::nullopt;
    }
    return integer;
}

const StandardMap* stringKeyedMap(const StandardValue& value) {
    const StandardMap* map = value.toMap();
    return map != nullptr && map->hasOnlyStringKeys() ? map : nullptr;
}

bool isBoundedText(const StandardValue& value, qsizetype maxBytes) {
    const QString* text = value.toString();
    return text != nullptr && !text->isEmpty() && desktop::platform::utf8Length(*text) <= maxBytes;
}

bool isLowerHex(QStringView text, qsizetype length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

}  // namespace brimwell::host::channel_values
