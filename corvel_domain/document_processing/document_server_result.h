#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

class OcrServiceSettings;

// The verified receipt of one OCR service reading, retained with the extraction job. Only a
// fully consistent answer whose receipt is signed by a key of the OCR service settings is
// accepted; every refusal is the format error "Invalid retained OCR result.".
class DocumentServerResult {
public:
    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxUploadedBytes = 50 * 1024 * 1024;
    static constexpr qsizetype kMaxClaimPages = 32;
    static constexpr qsizetype kMaxClaimsBytes = 65536;

    // The receipt's signature is Ed25519 over the bytes of the claims object written again as
    // compact JSON, its members in the order the answer holds them (writeCompactJson of the
    // parsed "claims"), verified with the settings' public key for the claims' "key_id".
    static std::expected<DocumentServerResult, DomainError> create(
        const QString& requestId, const QByteArray& answerBytes, const QString& sourceHash,
        const std::optional<QByteArray>& uploadedBytes, const OcrServiceSettings& settings);

    // A result read back from where it was retained: every check of create but the receipt's
    // signature, which was verified when the result was admitted and whose key may since have
    // been retired. Only for bytes the caller kept itself and checked against the digest it
    // recorded at admission.
    static std::expected<DocumentServerResult, DomainError> restore(
        const QString& requestId, const QByteArray& answerBytes, const QString& sourceHash,
        const std::optional<QByteArray>& uploadedBytes);

    // 1 to 128 characters of letters, digits and "._:-", starting with a letter or digit.
    static bool isLabel(const QString& text);

    const QByteArray& answerBytes() const { return answerBytes_; }
    const std::optional<QByteArray>& uploadedBytes() const { return uploadedBytes_; }
    const QString& requestId() const { return requestId_; }
    const QString& sourceHash() const { return sourceHash_; }
    const QString& answerHash() const { return answerHash_; }
    // One flag per page: true when the page came from the PDF's own text.
    const QList<bool>& pageKinds() const { return pageKinds_; }

    QString toString() const { return QStringLiteral("DocumentServerResult(private)"); }

private:
    DocumentServerResult() = default;
    static std::expected<DocumentServerResult, DomainError> built(
        const QString& requestId, const QByteArray& answerBytes, const QString& sourceHash,
        const std::optional<QByteArray>& uploadedBytes, std::optional<QList<bool>> pageKinds);

    QByteArray answerBytes_;
    std::optional<QByteArray> uploadedBytes_;
    QString requestId_;
    QString sourceHash_;
    QString answerHash_;
    QList<bool> pageKinds_;
};

}  // namespace corvel::domain
