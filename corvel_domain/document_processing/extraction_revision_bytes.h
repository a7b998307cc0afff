#pragma once

#include "corvel_domain/document_processing/attachment_input_type_id.h"
#include "corvel_domain/core/domain_error.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

enum class DocumentMediaType { pdf, image };

// "application/pdf" or "image/*".
QString documentMediaTypeText(DocumentMediaType value);

// The verified bytes of a stored attachment revision, handed to the reading.
class ExtractionRevisionBytes {
public:
    ExtractionRevisionBytes(DocumentMediaType mediaType, QByteArray bytes,
                            std::optional<int> pixelWidth, std::optional<int> pixelHeight)
        : mediaType_(mediaType),
          bytes_(std::move(bytes)),
          pixelWidth_(pixelWidth),
          pixelHeight_(pixelHeight) {}

    // The media type follows the revision's detected type text ("PDF" or one of the image
    // types); any other text is the format error "Unsupported document input type.".
    static std::expected<ExtractionRevisionBytes, DomainError> fromDetectedType(
        const QString& detectedType, QByteArray bytes, std::optional<int> pixelWidth,
        std::optional<int> pixelHeight);

    DocumentMediaType mediaType() const { return mediaType_; }
    const QByteArray& bytes() const { return bytes_; }
    std::optional<int> pixelWidth() const { return pixelWidth_; }
    std::optional<int> pixelHeight() const { return pixelHeight_; }

    // Never shows the bytes.
    QString toString() const;

private:
    DocumentMediaType mediaType_;
    QByteArray bytes_;
    std::optional<int> pixelWidth_;
    std::optional<int> pixelHeight_;
};

}  // namespace corvel::domain
