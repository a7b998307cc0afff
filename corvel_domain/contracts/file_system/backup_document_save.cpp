#include "corvel_domain/contracts/file_system/backup_document_save.h"

#include <QRegularExpression>

namespace corvel::domain {
namespace {

bool isStagingFileName(const QString& name) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]{1,255}")));
    return pattern.match(name).hasMatch() && name != QLatin1String(".") &&
           !name.contains(QLatin1String(".."));
}

bool isSha256Hex(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

}  // namespace

std::expected<BackupDocumentSaveRequest, DomainError> BackupDocumentSaveRequest::create(
    QString stagingFileName, QString suggestedFileName, std::int64_t byteCount, QString sha256) {
    const auto refuse = [](const char* name, const char* message, const QString& value) {
        return std::unexpected(
            DomainError::argument(QString::fromLatin1(name), QString::fromLatin1(message), value));
    };
    if (!isStagingFileName(stagingFileName)) {
        return refuse("stagingFileName",
                      "Must be letters, digits, \".\", \"_\" and \"-\" only, never \"..\".",
                      stagingFileName);
    }
    if (suggestedFileName.trimmed().isEmpty()) {
        return refuse("suggestedFileName", "Must not be empty.", suggestedFileName);
    }
    if (byteCount < 0) {
        return refuse("byteCount", "Must not be negative.", QString::number(byteCount));
    }
    if (!isSha256Hex(sha256)) {
        return refuse("sha256", "Must be 64 lower-case hexadecimal digits.", sha256);
    }
    return BackupDocumentSaveRequest(std::move(stagingFileName), std::move(suggestedFileName),
                                     byteCount, std::move(sha256));
}

}  // namespace corvel::domain
