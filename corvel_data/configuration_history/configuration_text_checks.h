#pragma once

// The text checks that the configuration history repository applies to what it stores. Its
// history and configuration are replicated to every paired device and kept in backups, so
// anything that could carry a secret, an address or a computed figure is refused. Lengths count
// UTF-16 code units; fragment tests look for plain substrings of the lower-cased text; patterns
// match the whole text, case-sensitively.

#include <QString>

#include <optional>

namespace corvel::data::configuration_history {

// 1 to 120 code units once leading and trailing white space is removed.
bool validName(const QString& text);
// Refusing: contains "passphrase", "password", "secret", "private key" or "credential".
bool looksSensitive(const QString& text);
// Refusing: contains "http://", "https://" or "javascript:".
bool looksRemote(const QString& text);
// Present and 64 lower-case hexadecimal digits.
bool validHash(const std::optional<QString>& text);
// Absent, or a lower-case letter and up to 79 lower-case letters, digits or underscores.
bool validSafeFailure(const std::optional<QString>& code);
// Present, 1 to 240 code units, not starting with "/", without a backslash, ".." or ":".
bool validRelativeToken(const std::optional<QString>& text);
// Refusing: contains a computed-figure, executable, remote or secret fragment
// ("calculated_total", "authoritative_total", the quoted words "formula", "script", "sql" and
// "executable", "remote_url", "passphrase", "password", "secret", "private_key", "http://",
// "https://", "javascript:").
bool containsProhibitedConfiguration(const QString& text);

enum class CanonicalJsonShape { any, list, map };
// 1 to 4096 code units of JSON that is already in its canonical compact form: no whitespace
// between tokens, every object's keys unique and in ascending UTF-16 order, strings escaped as
// the compact writer escapes them; of the given top-level shape. Never throws.
bool validCanonicalJson(const QString& text, CanonicalJsonShape shape = CanonicalJsonShape::any);

}  // namespace corvel::data::configuration_history
