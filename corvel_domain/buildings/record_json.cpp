#include "corvel_domain/buildings/record_json.h"

#include <limits>

namespace corvel::domain::record_json {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

namespace {

template <typename T>
Read<std::optional<T>> optionalOf(const JsonObject& object, const QString& key,
                                  Read<T> (*require)(const JsonObject&, const QString&)) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::optional<T>();
    }
    auto read = require(object, key);
    if (!read) {
        return std::unexpected(read.error());
    }
    return std::optional<T>(std::move(*read));
}

}  // namespace

DomainError typeError() {
    return DomainError::format(
        QStringLiteral("A required JSON member is missing or has the wrong type."));
}

DomainError formatError(const char* message) {
    return DomainError::format(QString::fromLatin1(message));
}

Read<JsonObject> parseObject(QByteArrayView utf8) {
    const auto parsed = base::readJson(utf8);
    if (!parsed || !parsed->isObject()) {
        return std::unexpected(typeError());
    }
    return *parsed->toObject();
}

std::optional<std::int64_t> parseDecimal(QStringView text) {
    qsizetype index = 0;
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (negative) {
        index = 1;
    }
    const qsizetype digits = text.size() - index;
    if (digits < 1 || digits > 19) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds the larger magnitude.
    std::int64_t value = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        if (value < (minimum + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minimum) {
            return std::nullopt;
        }
        return -value;
    }
    return value;
}

QString decimalText(std::int64_t value) {
    return QString::number(value);
}

Read<QString> requireText(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->toString() == nullptr) {
        return std::unexpected(typeError());
    }
    return *value->toString();
}

Read<std::int64_t> requireInteger(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || !value->toInteger()) {
        return std::unexpected(typeError());
    }
    return *value->toInteger();
}

Read<bool> requireBool(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || !value->toBool()) {
        return std::unexpected(typeError());
    }
    return *value->toBool();
}

Read<const JsonArray*> requireArray(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->toArray() == nullptr) {
        return std::unexpected(typeError());
    }
    return value->toArray();
}

Read<const JsonObject*> requireObject(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->toObject() == nullptr) {
        return std::unexpected(typeError());
    }
    return value->toObject();
}

Read<DomainId> requireId(const JsonObject& object, const QString& key) {
    const auto text = requireText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    return DomainId::parse(*text);
}

Read<LocalDate> requireDate(const JsonObject& object, const QString& key) {
    const auto text = requireText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    return LocalDate::parse(*text);
}

Read<Instant> requireInstant(const JsonObject& object, const QString& key) {
    const auto text = requireText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    return Instant::parse(*text);
}

Read<std::int64_t> requireDecimalText(const JsonObject& object, const QString& key) {
    const auto text = requireText(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    const std::optional<std::int64_t> value = parseDecimal(*text);
    if (!value) {
        return std::unexpected(typeError());
    }
    return *value;
}

Read<std::optional<QString>> optionalText(const JsonObject& object, const QString& key) {
    return optionalOf<QString>(object, key, &requireText);
}
Read<std::optional<std::int64_t>> optionalInteger(const JsonObject& object, const QString& key) {
    return optionalOf<std::int64_t>(object, key, &requireInteger);
}
Read<std::optional<bool>> optionalBool(const JsonObject& object, const QString& key) {
    return optionalOf<bool>(object, key, &requireBool);
}
Read<std::optional<DomainId>> optionalId(const JsonObject& object, const QString& key) {
    return optionalOf<DomainId>(object, key, &requireId);
}
Read<std::optional<LocalDate>> optionalDate(const JsonObject& object, const QString& key) {
    return optionalOf<LocalDate>(object, key, &requireDate);
}
Read<std::optional<std::int64_t>> optionalDecimalText(const JsonObject& object,
                                                      const QString& key) {
    return optionalOf<std::int64_t>(object, key, &requireDecimalText);
}

}  // namespace corvel::domain::record_json
