#include "corvel_domain/document_processing/extraction_revision_bytes.h"

namespace corvel::domain {
namespace {

QString optionalInt(std::optional<int> value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

}  // namespace

QString documentMediaTypeText(DocumentMediaType value) {
    return value == DocumentMediaType::pdf ? QStringLiteral("application/pdf")
                                           : QStringLiteral("image/*");
}

std::expected<ExtractionRevisionBytes, DomainError> ExtractionRevisionBytes::fromDetectedType(
    const QString& detectedType, QByteArray bytes, std::optional<int> pixelWidth,
    std::optional<int> pixelHeight) {
    const auto type = tryParseAttachmentInputTypeId(detectedType);
    if (!type) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Unsupported document input type.")));
    }
    const DocumentMediaType mediaType =
        *type == AttachmentInputTypeId::pdf ? DocumentMediaType::pdf : DocumentMediaType::image;
    return ExtractionRevisionBytes(mediaType, std::move(bytes), pixelWidth, pixelHeight);
}

QString ExtractionRevisionBytes::toString() const {
    return QStringLiteral(
               "ExtractionRevisionBytes(mediaType: %1, byteCount: %2, pixelWidth: %3, "
               "pixelHeight: %4)")
        .arg(documentMediaTypeText(mediaType_))
        .arg(bytes_.size())
        .arg(optionalInt(pixelWidth_), optionalInt(pixelHeight_));
}

}  // namespace corvel::domain
