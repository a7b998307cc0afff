#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain::record_json {

template <typename T>
using Read = std::expected<T, DomainError>;

// The refusal of a member that is missing, null where a value is required, or of the wrong
// JSON type. It has no code of its own: the caller's record fails as a whole.
DomainError typeError();

// A format error with a fixed Latin-1 message.
DomainError formatError(const char* message);

// The JSON object of a stored text; anything else is a type error.
Read<base::JsonObject> parseObject(QByteArrayView utf8);

// Strict decimal integer text: an optional "-" and 1..19 digits inside the signed 64-bit range.
std::optional<std::int64_t> parseDecimal(QStringView text);
QString decimalText(std::int64_t value);

Read<QString> requireText(const base::JsonObject& object, const QString& key);
Read<std::int64_t> requireInteger(const base::JsonObject& object, const QString& key);
Read<bool> requireBool(const base::JsonObject& object, const QString& key);
// These point into the object, so a temporary object is refused.
Read<const base::JsonArray*> requireArray(const base::JsonObject& object, const QString& key);
Read<const base::JsonArray*> requireArray(const base::JsonObject&&, const QString&) = delete;
Read<const base::JsonObject*> requireObject(const base::JsonObject& object, const QString& key);
Read<const base::JsonObject*> requireObject(const base::JsonObject&&, const QString&) = delete;
Read<DomainId> requireId(const base::JsonObject& object, const QString& key);
Read<LocalDate> requireDate(const base::JsonObject& object, const QString& key);
Read<Instant> requireInstant(const base::JsonObject& object, const QString& key);
// A decimal integer written as text.
Read<std::int64_t> requireDecimalText(const base::JsonObject& object, const QString& key);

// Absent and null both read as nullopt.
Read<std::optional<QString>> optionalText(const base::JsonObject& object, const QString& key);
Read<std::optional<std::int64_t>> optionalInteger(const base::JsonObject& object,
                                                  const QString& key);
Read<std::optional<bool>> optionalBool(const base::JsonObject& object, const QString& key);
Read<std::optional<DomainId>> optionalId(const base::JsonObject& object, const QString& key);
Read<std::optional<LocalDate>> optionalDate(const base::JsonObject& object, const QString& key);
Read<std::optional<std::int64_t>> optionalDecimalText(const base::JsonObject& object,
                                                      const QString& key);

// The value of a stored value name; an unknown name is a type error.
template <base::TextEnum E>
Read<E> requireEnum(const base::JsonObject& object, const QString& key) {
    const auto text = requireText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    const std::optional<E> value = base::parseEnumText<E>(*text);
    if (!value) {
        return std::unexpected(typeError());
    }
    return *value;
}

template <base::TextEnum E>
Read<std::optional<E>> optionalEnum(const base::JsonObject& object, const QString& key) {
    const auto text = optionalText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!text->has_value()) {
        return std::optional<E>();
    }
    const std::optional<E> value = base::parseEnumText<E>(**text);
    if (!value) {
        return std::unexpected(typeError());
    }
    return value;
}

inline base::JsonValue orNull(const std::optional<QString>& text) {
    return text ? base::JsonValue(*text) : base::JsonValue();
}
inline base::JsonValue orNull(const std::optional<DomainId>& id) {
    return id ? base::JsonValue(id->text()) : base::JsonValue();
}
inline base::JsonValue orNull(const std::optional<LocalDate>& date) {
    return date ? base::JsonValue(date->text()) : base::JsonValue();
}

}  // namespace corvel::domain::record_json

// Propagates the error of a Read<T> expression, else binds its value.
#define CORVEL_READ(name, expression)                \
    auto name##_read = (expression);                 \
    if (!name##_read) {                              \
        return std::unexpected(name##_read.error()); \
    }                                                \
    auto name = std::move(*name##_read)
