#pragma once

#include "corvel_domain/document_processing/extraction_text_word.h"

#include <QList>

namespace corvel::domain {

// One line of text on a page: either built from its words, or a line observation (no words,
// optionally the four corners of a slanted line).
class ExtractionTextLine {
public:
    static constexpr qsizetype kMaxText = 4096;
    static constexpr qsizetype kMaxWords = 8192;
    using Point = QList<double>;

    static std::expected<ExtractionTextLine, DomainError> create(
        const NormalizedDocumentRegion& region, const QString& text,
        const QList<ExtractionTextWord>& words);
    // Corners clockwise from top-left: top-left, top-right, bottom-right, bottom-left.
    static std::expected<ExtractionTextLine, DomainError> lineObservation(
        const NormalizedDocumentRegion& region, const QString& text,
        const std::optional<QList<Point>>& quadrilateral = std::nullopt);

    base::JsonObject toMap() const;
    static std::expected<ExtractionTextLine, DomainError> fromMap(const base::JsonObject& map);

    const QString& text() const { return text_; }
    const NormalizedDocumentRegion& region() const { return region_; }
    const QList<ExtractionTextWord>& words() const { return words_; }
    const std::optional<QList<Point>>& quadrilateral() const { return quadrilateral_; }

    QString toString() const;

    friend bool operator==(const ExtractionTextLine&, const ExtractionTextLine&) = default;

private:
    ExtractionTextLine(QString text, NormalizedDocumentRegion region,
                       QList<ExtractionTextWord> words, std::optional<QList<Point>> quadrilateral)
        : text_(std::move(text)),
          region_(region),
          words_(std::move(words)),
          quadrilateral_(std::move(quadrilateral)) {}

    QString text_;
    NormalizedDocumentRegion region_;
    QList<ExtractionTextWord> words_;
    std::optional<QList<Point>> quadrilateral_;
};

// The limits every consumer of one page or candidate relies on: at most 1,024 lines, 8,192
// words and 131,072 characters of line and word text together.
std::expected<QList<ExtractionTextLine>, DomainError> boundExtractionTextLines(
    const QList<ExtractionTextLine>& lines);

}  // namespace corvel::domain
