#pragma once

#include "corvel_domain/document_processing/normalized_document_region.h"

#include <QString>

#include <optional>

namespace corvel::domain {

// One recognised word with its box on the page.
class ExtractionTextWord {
public:
    static constexpr qsizetype kMaxText = 256;

    static std::expected<ExtractionTextWord, DomainError> create(
        const NormalizedDocumentRegion& region, const QString& text,
        std::optional<double> confidence = std::nullopt);

    base::JsonObject toMap() const;
    static std::expected<ExtractionTextWord, DomainError> fromMap(const base::JsonObject& map);

    const QString& text() const { return text_; }
    const NormalizedDocumentRegion& region() const { return region_; }
    const std::optional<double>& confidence() const { return confidence_; }

    QString toString() const;

    friend bool operator==(const ExtractionTextWord&, const ExtractionTextWord&) = default;

private:
    ExtractionTextWord(QString text, NormalizedDocumentRegion region,
                       std::optional<double> confidence)
        : text_(std::move(text)), region_(region), confidence_(confidence) {}

    QString text_;
    NormalizedDocumentRegion region_;
    std::optional<double> confidence_;
};

// The text rule of words and lines: 1..max characters and not only white space.
std::optional<DomainError> checkLayoutText(const QString& text, qsizetype max);

}  // namespace corvel::domain
