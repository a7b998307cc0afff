#include "corvel_domain/configuration_history_models/configuration_text_rules.h"

#include "corvel_base/json/json.h"
#include "corvel_domain/core/local_date.h"

#include <QRegularExpression>

namespace corvel::domain::configuration_rules {

bool isSha256Hex(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

bool isSnakeCaseCode(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9]*(?:_[a-z0-9]+)*")));
    return pattern.match(text).hasMatch();
}

bool isDisplayText(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

bool isJsonArrayText(const QString& text) {
    const auto value = base::readJson(text.toUtf8());
    return value.has_value() && value->isArray();
}

bool isJsonText(const QString& text) {
    return base::readJson(text.toUtf8()).has_value();
}

bool isDateText(const QString& text) {
    return LocalDate::parse(text).has_value();
}

bool isCurrencyCode(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    return pattern.match(text).hasMatch();
}

}  // namespace corvel::domain::configuration_rules
