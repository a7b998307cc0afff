#include "corvel_domain/document_processing/normalized_document_region.h"

#include <cmath>

namespace corvel::domain {

std::optional<double> layoutNumber(const base::JsonValue& value) {
    if (const auto integer = value.toInteger()) {
        return static_cast<double>(*integer);
    }
    return value.toReal();
}

std::expected<NormalizedDocumentRegion, DomainError> NormalizedDocumentRegion::create(
    double left, double top, double width, double height) {
    const auto inUnit = [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; };
    if (!inUnit(left) || !inUnit(top) || !inUnit(width) || !inUnit(height) || left + width > 1.0 ||
        top + height > 1.0) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid normalized document region.")));
    }
    return NormalizedDocumentRegion(left, top, width, height);
}

base::JsonObject NormalizedDocumentRegion::toMap() const {
    return base::JsonObject{{"left", left_}, {"top", top_}, {"width", width_}, {"height", height_}};
}

std::expected<NormalizedDocumentRegion, DomainError> NormalizedDocumentRegion::fromMap(
    const base::JsonObject& map) {
    double values[4];
    const char* keys[4] = {"left", "top", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto number = layoutNumber(map.value(QString::fromLatin1(keys[i])));
        if (!number.has_value()) {
            return std::unexpected(
                DomainError::format(QStringLiteral("Malformed document message.")));
        }
        values[i] = *number;
    }
    return create(values[0], values[1], values[2], values[3]);
}

}  // namespace corvel::domain
