#include "corvel_domain/expenses/record_text_rules.h"

#include <QSet>

namespace corvel::domain {

using base::JsonObject;
using base::JsonValue;

std::optional<std::int64_t> parseCanonicalInt64(QStringView text) {
    if (text.isEmpty() || text.size() > 20) {
        return std::nullopt;
    }
    qsizetype digitsStart = text.front() == u'-' ? 1 : 0;
    if (digitsStart == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = digitsStart; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    // "0" is the only spelling of zero; "-0" and leading zeros would not write back the same.
    if (text[digitsStart] == u'0' && (text.size() - digitsStart > 1 || digitsStart == 1)) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

QString int64Text(std::int64_t value) {
    return QString::number(static_cast<qlonglong>(value));
}

bool isLowerHex64(QStringView text) {
    if (text.size() != 64) {
        return false;
    }
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) {
            return false;
        }
    }
    return true;
}

bool isCurrencyCodeText(QStringView text) {
    if (text.size() != 3) {
        return false;
    }
    for (QChar c : text) {
        if (c.unicode() < u'A' || c.unicode() > u'Z') {
            return false;
        }
    }
    return true;
}

std::optional<QString> metadataValue(const MetadataEntries& entries, QStringView key) {
    for (const auto& [entryKey, value] : entries) {
        if (entryKey == key) {
            return value;
        }
    }
    return std::nullopt;
}

bool metadataKeysDistinct(const MetadataEntries& entries) {
    QSet<QString> seen;
    for (const auto& entry : entries) {
        if (seen.contains(entry.first)) {
            return false;
        }
        seen.insert(entry.first);
    }
    return true;
}

DomainError jsonTypeError(const QString& key) {
    return DomainError::argument(key, QStringLiteral("Missing or mistyped value."));
}

std::expected<std::int64_t, DomainError> jsonInteger(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || !value->isInteger()) {
        return std::unexpected(jsonTypeError(key));
    }
    return *value->toInteger();
}

std::expected<QString, DomainError> jsonText(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || !value->isString()) {
        return std::unexpected(jsonTypeError(key));
    }
    return *value->toString();
}

std::expected<bool, DomainError> jsonBool(const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || !value->isBool()) {
        return std::unexpected(jsonTypeError(key));
    }
    return *value->toBool();
}

std::expected<std::optional<QString>, DomainError> jsonOptionalText(const JsonObject& object,
                                                                    const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::optional<QString>();
    }
    if (!value->isString()) {
        return std::unexpected(jsonTypeError(key));
    }
    return std::optional<QString>(*value->toString());
}

std::expected<std::optional<std::int64_t>, DomainError> jsonOptionalInteger(
    const JsonObject& object, const QString& key) {
    const JsonValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::optional<std::int64_t>();
    }
    if (!value->isInteger()) {
        return std::unexpected(jsonTypeError(key));
    }
    return std::optional<std::int64_t>(*value->toInteger());
}

}  // namespace corvel::domain
