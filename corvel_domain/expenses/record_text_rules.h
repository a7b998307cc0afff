#pragma once

#include "corvel_domain/core/domain_error.h"

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// Small text rules shared by the stored forms of the expense, reimbursement and income records.

// A decimal integer in its one canonical spelling ("0", "-12", no "+", no leading zeros, no
// blanks) that fits in 64 bits; nullopt otherwise, so every accepted text writes back the same.
std::optional<std::int64_t> parseCanonicalInt64(QStringView text);

QString int64Text(std::int64_t value);

// Exactly 64 lower-case hexadecimal digits.
bool isLowerHex64(QStringView text);

// Three upper-case ASCII letters.
bool isCurrencyCodeText(QStringView text);

// A metadata map as a list of entries; nullopt when a key repeats, since it stands for a map.
using MetadataEntries = QList<std::pair<QString, QString>>;
std::optional<QString> metadataValue(const MetadataEntries& entries, QStringView key);
bool metadataKeysDistinct(const MetadataEntries& entries);

// Typed reads of one member of a JSON object. A missing member or one of another JSON type is
// the argument error named after the key with the message "Missing or mistyped value.".
DomainError jsonTypeError(const QString& key);
std::expected<std::int64_t, DomainError> jsonInteger(const base::JsonObject& object,
                                                     const QString& key);
std::expected<QString, DomainError> jsonText(const base::JsonObject& object, const QString& key);
std::expected<bool, DomainError> jsonBool(const base::JsonObject& object, const QString& key);
// Absent and null both read as nullopt.
std::expected<std::optional<QString>, DomainError> jsonOptionalText(const base::JsonObject& object,
                                                                    const QString& key);
std::expected<std::optional<std::int64_t>, DomainError> jsonOptionalInteger(
    const base::JsonObject& object, const QString& key);

}  // namespace corvel::domain
