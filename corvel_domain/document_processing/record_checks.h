#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain::record_checks {

// The first broken rule of a record under construction, as an argument error on its field.
class Checks {
public:
    Checks& maxLength(const char* field, const QString& text, qsizetype max) {
        return require(field, text.size() <= max, QStringLiteral("Text is too long."));
    }
    Checks& maxLength(const char* field, const std::optional<QString>& text, qsizetype max) {
        return text ? maxLength(field, *text, max) : *this;
    }
    Checks& key(const char* field, const QString& text, qsizetype max) {
        return require(field, !text.isEmpty() && text.size() <= max,
                       QStringLiteral("Idempotency key must hold 1 to %1 characters.").arg(max));
    }
    Checks& key(const char* field, const std::optional<QString>& text, qsizetype max) {
        return text ? key(field, *text, max) : *this;
    }
    Checks& atLeast(const char* field, qint64 value, qint64 min) {
        return require(field, value >= min, QStringLiteral("Value must be at least %1.").arg(min));
    }
    Checks& atLeast(const char* field, const std::optional<qint64>& value, qint64 min) {
        return value ? atLeast(field, *value, min) : *this;
    }
    Checks& require(const char* field, bool holds, const QString& message) {
        if (!error_ && !holds) {
            error_ = DomainError::argument(QString::fromLatin1(field), message);
        }
        return *this;
    }

    template <typename T>
    std::expected<T, DomainError> finish(T value) const {
        if (error_) {
            return std::unexpected(*error_);
        }
        return value;
    }

private:
    std::optional<DomainError> error_;
};

}  // namespace corvel::domain::record_checks
