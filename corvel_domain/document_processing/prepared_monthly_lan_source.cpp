#include "corvel_domain/document_processing/prepared_monthly_lan_source.h"

#include "corvel_base/crypto/sha256.h"

namespace corvel::domain {

PreparedMonthlyLanSource PreparedMonthlyLanSource::prepared(const ExtractionRevisionBytes& source,
                                                            QByteArray preparedBytes,
                                                            std::optional<int> pixelWidth,
                                                            std::optional<int> pixelHeight,
                                                            std::optional<QString> transformId) {
    PreparedMonthlyLanSource result;
    result.preparedHash_ = base::Sha256::hexDigest(preparedBytes);
    result.preparedBytes_ = std::move(preparedBytes);
    result.pixelWidth_ = pixelWidth;
    result.pixelHeight_ = pixelHeight;
    result.transformId_ = std::move(transformId);
    result.sourceHash_ = base::Sha256::hexDigest(source.bytes());
    result.sourceWidth_ = source.pixelWidth();
    result.sourceHeight_ = source.pixelHeight();
    result.sourceMediaType_ = source.mediaType();
    return result;
}

PreparedMonthlyLanSource PreparedMonthlyLanSource::unchanged(
    const ExtractionRevisionBytes& source) {
    return prepared(source, source.bytes(), source.pixelWidth(), source.pixelHeight(),
                    std::nullopt);
}

bool PreparedMonthlyLanSource::validFor(const ExtractionRevisionBytes& source) const {
    return source.pixelWidth() == sourceWidth_ && source.pixelHeight() == sourceHeight_ &&
           source.mediaType() == sourceMediaType_ &&
           base::Sha256::hexDigest(source.bytes()) == sourceHash_ &&
           base::Sha256::hexDigest(preparedBytes_) == preparedHash_ && !preparedBytes_.isEmpty() &&
           preparedBytes_.size() <= kMaxPreparedBytes;
}

}  // namespace corvel::domain
