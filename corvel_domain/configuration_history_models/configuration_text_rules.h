#pragma once

#include <QString>

#include <optional>

// Shape checks shared by the configuration and history records.
namespace corvel::domain::configuration_rules {

// 64 lower-case hexadecimal digits.
bool isSha256Hex(const QString& text);
// A code such as "backup_write_failed": lower-case words joined by single underscores.
bool isSnakeCaseCode(const QString& text);
// Not empty and without control characters (a name or label shown to the user).
bool isDisplayText(const QString& text);
// A complete JSON text whose top level is an array.
bool isJsonArrayText(const QString& text);
// Any complete JSON text.
bool isJsonText(const QString& text);
// A calendar date "YYYY-MM-DD".
bool isDateText(const QString& text);
// A currency code of three capital letters.
bool isCurrencyCode(const QString& text);

inline bool isSha256Hex(const std::optional<QString>& text) {
    return !text || isSha256Hex(*text);
}
inline bool isSnakeCaseCode(const std::optional<QString>& text) {
    return !text || isSnakeCaseCode(*text);
}

}  // namespace corvel::domain::configuration_rules
