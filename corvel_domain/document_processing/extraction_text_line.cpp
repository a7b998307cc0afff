#include "corvel_domain/document_processing/extraction_text_line.h"

#include <cmath>

namespace corvel::domain {
namespace {

constexpr double kTolerance = 1e-9;

std::unexpected<DomainError> failure(const char* message) {
    return std::unexpected(DomainError::format(QString::fromLatin1(message)));
}

bool wordInside(const NormalizedDocumentRegion& word, const NormalizedDocumentRegion& line) {
    return word.left() + kTolerance >= line.left() && word.top() + kTolerance >= line.top() &&
           word.left() + word.width() <= line.left() + line.width() + kTolerance &&
           word.top() + word.height() <= line.top() + line.height() + kTolerance;
}

std::optional<DomainError> checkQuadrilateral(const QList<ExtractionTextLine::Point>& points,
                                              const NormalizedDocumentRegion& region) {
    const DomainError invalid = DomainError::format(QStringLiteral("Invalid line quadrilateral."));
    if (points.size() != 4) {
        return invalid;
    }
    for (const auto& point : points) {
        if (point.size() != 2 || !std::isfinite(point[0]) || !std::isfinite(point[1])) {
            return invalid;
        }
        const double x = point[0];
        const double y = point[1];
        if (x < region.left() - kTolerance || y < region.top() - kTolerance ||
            x > region.left() + region.width() + kTolerance ||
            y > region.top() + region.height() + kTolerance) {
            return invalid;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % 4];
        const auto& r = points[(i + 2) % 4];
        const double turn = (q[0] - p[0]) * (r[1] - q[1]) - (q[1] - p[1]) * (r[0] - q[0]);
        if (!(turn > 0)) {
            return invalid;
        }
    }
    if (!(points[0][0] < points[1][0] && points[3][0] < points[2][0] &&
          points[0][1] < points[3][1] && points[1][1] < points[2][1])) {
        return DomainError::format(QStringLiteral("Invalid line corner order."));
    }
    return std::nullopt;
}

}  // namespace

std::expected<ExtractionTextLine, DomainError> ExtractionTextLine::create(
    const NormalizedDocumentRegion& region, const QString& text,
    const QList<ExtractionTextWord>& words) {
    if (words.isEmpty() || words.size() > kMaxWords) {
        return failure("Invalid layout word count.");
    }
    if (auto error = checkLayoutText(text, kMaxText)) {
        return std::unexpected(*error);
    }
    if (!region.hasArea()) {
        return failure("Empty layout region.");
    }
    for (const ExtractionTextWord& word : words) {
        if (!wordInside(word.region(), region)) {
            return failure("Layout word outside its line.");
        }
    }
    return ExtractionTextLine(text, region, words, std::nullopt);
}

std::expected<ExtractionTextLine, DomainError> ExtractionTextLine::lineObservation(
    const NormalizedDocumentRegion& region, const QString& text,
    const std::optional<QList<Point>>& quadrilateral) {
    if (quadrilateral.has_value()) {
        if (auto error = checkQuadrilateral(*quadrilateral, region)) {
            return std::unexpected(*error);
        }
    }
    if (auto error = checkLayoutText(text, kMaxText)) {
        return std::unexpected(*error);
    }
    if (!region.hasArea()) {
        return failure("Empty layout region.");
    }
    return ExtractionTextLine(text, region, {}, quadrilateral);
}

base::JsonObject ExtractionTextLine::toMap() const {
    base::JsonObject map{{"text", text_}, {"region", region_.toMap()}};
    if (words_.isEmpty()) {
        map.insert(QStringLiteral("geometry_kind"),
                   quadrilateral_.has_value() ? "line_quad_v1" : "line_v1");
    }
    if (quadrilateral_.has_value()) {
        base::JsonArray points;
        for (const Point& point : *quadrilateral_) {
            points.append(base::JsonValue(base::JsonArray{point[0], point[1]}));
        }
        map.insert(QStringLiteral("quadrilateral"), points);
    }
    base::JsonArray words;
    for (const ExtractionTextWord& word : words_) {
        words.append(word.toMap());
    }
    map.insert(QStringLiteral("words"), words);
    return map;
}

std::expected<ExtractionTextLine, DomainError> ExtractionTextLine::fromMap(
    const base::JsonObject& map) {
    const base::JsonValue wordsValue = map.value(QStringLiteral("words"));
    const base::JsonArray* words = wordsValue.toArray();
    if (words == nullptr) {
        return failure("Malformed document message.");
    }
    const base::JsonValue text = map.value(QStringLiteral("text"));
    const base::JsonValue regionValue = map.value(QStringLiteral("region"));
    const auto readTextAndRegion = [&]() -> std::expected<NormalizedDocumentRegion, DomainError> {
        if (text.toString() == nullptr || regionValue.toObject() == nullptr) {
            return failure("Malformed document message.");
        }
        return NormalizedDocumentRegion::fromMap(*regionValue.toObject());
    };
    if (const base::JsonValue* kind = map.find(QStringLiteral("geometry_kind"))) {
        const QString* kindText = kind->toString();
        const bool quad = kindText != nullptr && *kindText == QLatin1String("line_quad_v1");
        if (kindText == nullptr || (!quad && *kindText != QLatin1String("line_v1")) ||
            !words->isEmpty()) {
            return failure("Invalid explicit line geometry.");
        }
        const auto region = readTextAndRegion();
        if (!region) {
            return std::unexpected(region.error());
        }
        std::optional<QList<Point>> quadrilateral;
        if (quad) {
            const base::JsonValue quadValue = map.value(QStringLiteral("quadrilateral"));
            const base::JsonArray* items = quadValue.toArray();
            if (items == nullptr) {
                return failure("Invalid line quadrilateral.");
            }
            QList<Point> points;
            for (const base::JsonValue& item : *items) {
                const base::JsonArray* coordinates = item.toArray();
                if (coordinates == nullptr) {
                    return failure("Invalid line quadrilateral.");
                }
                Point point;
                for (const base::JsonValue& coordinate : *coordinates) {
                    const auto number = layoutNumber(coordinate);
                    if (!number.has_value()) {
                        return failure("Malformed document message.");
                    }
                    point.append(*number);
                }
                points.append(point);
            }
            quadrilateral = points;
        }
        return lineObservation(*region, *text.toString(), quadrilateral);
    }
    if (words->isEmpty() || words->size() > kMaxWords) {
        return failure("Invalid layout word count.");
    }
    const auto region = readTextAndRegion();
    if (!region) {
        return std::unexpected(region.error());
    }
    QList<ExtractionTextWord> lineWords;
    for (const base::JsonValue& entry : *words) {
        if (entry.toObject() == nullptr) {
            return failure("Malformed document message.");
        }
        auto word = ExtractionTextWord::fromMap(*entry.toObject());
        if (!word) {
            return std::unexpected(word.error());
        }
        lineWords.append(*std::move(word));
    }
    return create(*region, *text.toString(), lineWords);
}

QString ExtractionTextLine::toString() const {
    return QStringLiteral("ExtractionTextLine(text: <redacted:%1>, wordCount: %2)")
        .arg(text_.size())
        .arg(words_.size());
}

std::expected<QList<ExtractionTextLine>, DomainError> boundExtractionTextLines(
    const QList<ExtractionTextLine>& lines) {
    if (lines.size() > 1024) {
        return failure("Layout line limit exceeded.");
    }
    qsizetype wordCount = 0;
    qsizetype characters = 0;
    for (const ExtractionTextLine& line : lines) {
        wordCount += line.words().size();
        if (wordCount > 8192) {
            return failure("Layout word limit exceeded.");
        }
        characters += line.text().size();
        for (const ExtractionTextWord& word : line.words()) {
            characters += word.text().size();
        }
        if (characters > 131072) {
            return failure("Layout text limit exceeded.");
        }
    }
    return lines;
}

}  // namespace corvel::domain
