#include "corvel_domain/document_processing/extraction_text_word.h"

#include <cmath>

namespace corvel::domain {

std::optional<DomainError> checkLayoutText(const QString& text, qsizetype max) {
    if (text.isEmpty() || text.size() > max || text.trimmed().isEmpty()) {
        return DomainError::format(QStringLiteral("Invalid layout text."));
    }
    return std::nullopt;
}

std::expected<ExtractionTextWord, DomainError> ExtractionTextWord::create(
    const NormalizedDocumentRegion& region, const QString& text, std::optional<double> confidence) {
    if (auto error = checkLayoutText(text, kMaxText)) {
        return std::unexpected(*error);
    }
    if (!region.hasArea()) {
        return std::unexpected(DomainError::format(QStringLiteral("Empty layout region.")));
    }
    if (confidence.has_value() &&
        (!std::isfinite(*confidence) || *confidence < 0.0 || *confidence > 1.0)) {
        return std::unexpected(DomainError::format(QStringLiteral("Invalid layout confidence.")));
    }
    return ExtractionTextWord(text, region, confidence);
}

base::JsonObject ExtractionTextWord::toMap() const {
    base::JsonObject map{{"text", text_}, {"region", region_.toMap()}};
    if (confidence_.has_value()) {
        map.insert(QStringLiteral("confidence"), *confidence_);
    }
    return map;
}

std::expected<ExtractionTextWord, DomainError> ExtractionTextWord::fromMap(
    const base::JsonObject& map) {
    const auto malformed = [] {
        return std::unexpected(DomainError::format(QStringLiteral("Malformed document message.")));
    };
    const base::JsonValue text = map.value(QStringLiteral("text"));
    const base::JsonValue region = map.value(QStringLiteral("region"));
    const base::JsonValue confidence = map.value(QStringLiteral("confidence"));
    if (text.toString() == nullptr || region.toObject() == nullptr) {
        return malformed();
    }
    std::optional<double> confidenceValue;
    if (!confidence.isNull()) {
        confidenceValue = layoutNumber(confidence);
        if (!confidenceValue.has_value()) {
            return malformed();
        }
    }
    const auto regionValue = NormalizedDocumentRegion::fromMap(*region.toObject());
    if (!regionValue) {
        return std::unexpected(regionValue.error());
    }
    return create(*regionValue, *text.toString(), confidenceValue);
}

QString ExtractionTextWord::toString() const {
    return QStringLiteral("ExtractionTextWord(text: <redacted:%1>)").arg(text_.size());
}

}  // namespace corvel::domain
