#include "corvel_domain/document_processing/document_identifier_rules.h"

#include <QRegularExpression>

namespace corvel::domain {

std::expected<QString, DomainError> DocumentIdentifierRules::validate(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_-]{2,63}")));
    if (!pattern.match(text).hasMatch()) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid app-owned document identifier.")));
    }
    return text;
}

}  // namespace corvel::domain
