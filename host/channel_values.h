#pragma once

#include "brimwell_desktop/platform/standard_value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace brimwell::host {

// Checks on channel arguments that several host channels share.
namespace channel_values {

inline constexpr std::int64_t wireIntegerMax = 2147483647;

// An integer (never a boolean, never a double, even an integral one) in
// 0 through 2,147,483,647.
std::optional<std::int64_t> wireInteger(const desktop::platform::StandardValue& value);

// The map when the value is a map whose keys are all strings.
const desktop::platform::StandardMap* stringKeyedMap(const desktop::platform::StandardValue& value);

// A string of at least one character whose UTF-8 form has at most maxBytes.
bool isBoundedText(const desktop::platform::StandardValue& value, qsizetype maxBytes);

// Exactly `length` characters, each 0-9 or a-f.
bool isLowerHex(QStringView text, qsizetype length);

}  // namespace channel_values

}  // namespace brimwell::host
