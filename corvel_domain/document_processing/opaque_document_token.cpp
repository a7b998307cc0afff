#include "corvel_domain/document_processing/opaque_document_token.h"

#include <QRegularExpression>

namespace corvel::domain {

std::expected<OpaqueDocumentToken, DomainError> OpaqueDocumentToken::create(const QString& text) {
    static const QRegularExpression segmentPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    static const QRegularExpression drivePattern(QStringLiteral("\\A[A-Za-z]:"));
    const auto refuse = [] {
        return std::unexpected(
            DomainError::format(QStringLiteral("Document token must be opaque and relative.")));
    };
    if (text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('\\')) ||
        drivePattern.match(text).hasMatch()) {
        return refuse();
    }
    // The segment pattern also keeps out control characters such as NUL, which would cut a
    // path short when handed to the file system.
    for (const QString& segment : text.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..") ||
            !segmentPattern.match(segment).hasMatch()) {
            return refuse();
        }
    }
    return OpaqueDocumentToken(text);
}

}  // namespace corvel::domain
