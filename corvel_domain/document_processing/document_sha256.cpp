#include "corvel_domain/document_processing/document_sha256.h"

#include <QRegularExpression>

namespace corvel::domain {

std::expected<DocumentSha256, DomainError> DocumentSha256::create(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    if (!pattern.match(text).hasMatch()) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Document SHA-256 is malformed.")));
    }
    return DocumentSha256(text);
}

}  // namespace corvel::domain
