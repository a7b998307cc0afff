#pragma once

#include "corvel_domain/document_processing/extraction_revision_bytes.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvel::domain {

// The bytes sent to the OCR service for one revision, tied by hashes to the revision they
// were prepared from so that a changed revision is never read with stale bytes.
class PreparedMonthlyLanSource {
public:
    static constexpr qsizetype kMaxPreparedBytes = 52428800;
    static constexpr auto kLongEdge1584 = "image-long-edge-1584-v1";
    static constexpr auto kLongEdge2000 = "image-long-edge-2000-v1";

    static PreparedMonthlyLanSource prepared(const ExtractionRevisionBytes& source,
                                             QByteArray preparedBytes,
                                             std::optional<int> pixelWidth,
                                             std::optional<int> pixelHeight,
                                             std::optional<QString> transformId);
    static PreparedMonthlyLanSource unchanged(const ExtractionRevisionBytes& source);

    // True only when the source and the prepared bytes are both those hashed at preparation
    // and the prepared bytes hold 1 to 50 MiB.
    bool validFor(const ExtractionRevisionBytes& source) const;

    const QByteArray& preparedBytes() const { return preparedBytes_; }
    std::optional<int> pixelWidth() const { return pixelWidth_; }
    std::optional<int> pixelHeight() const { return pixelHeight_; }
    const std::optional<QString>& transformId() const { return transformId_; }
    const QString& preparedHash() const { return preparedHash_; }
    const QString& sourceHash() const { return sourceHash_; }
    std::optional<int> sourceWidth() const { return sourceWidth_; }
    std::optional<int> sourceHeight() const { return sourceHeight_; }
    DocumentMediaType sourceMediaType() const { return sourceMediaType_; }

private:
    PreparedMonthlyLanSource() = default;

    QByteArray preparedBytes_;
    std::optional<int> pixelWidth_;
    std::optional<int> pixelHeight_;
    std::optional<QString> transformId_;
    QString preparedHash_;
    QString sourceHash_;
    std::optional<int> sourceWidth_;
    std::optional<int> sourceHeight_;
    DocumentMediaType sourceMediaType_ = DocumentMediaType::pdf;
};

}  // namespace corvel::domain
