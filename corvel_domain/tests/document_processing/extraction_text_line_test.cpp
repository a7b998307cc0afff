#include "corvel_domain/document_processing/extraction_text_line.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::domain {
namespace {

using Points = QList<ExtractionTextLine::Point>;

NormalizedDocumentRegion region(double l, double t, double w, double h) {
    return *NormalizedDocumentRegion::create(l, t, w, h);
}

ExtractionTextWord word(double l, double w, const QString& text = QStringLiteral("w")) {
    return *ExtractionTextWord::create(region(l, 0.1, w, 0.1), text);
}

template <typename T>
QString errorOf(const std::expected<T, DomainError>& result) {
    return result ? QString() : result.error().message();
}

TEST(NormalizedDocumentRegionTest, ChecksBoundsExactly) {
    EXPECT_TRUE(NormalizedDocumentRegion::create(0.5, 0.5, 0.5, 0.5).has_value());
    EXPECT_TRUE(NormalizedDocumentRegion::create(0, 0, 0, 0).has_value());
    for (const auto& values : {std::array<double, 4>{0.6, 0, 0.5, 0.1},
                               {0, 0, 1.0000001, 0},
                               {-0.0001, 0, 0.1, 0.1},
                               {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0}}) {
        EXPECT_EQ(
            errorOf(NormalizedDocumentRegion::create(values[0], values[1], values[2], values[3])),
            QStringLiteral("Invalid normalized document region."));
    }
    const auto whole = NormalizedDocumentRegion::fromMap(
        base::JsonObject{{"left", 0}, {"top", 0}, {"width", 1}, {"height", 1}});
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, NormalizedDocumentRegion::wholePage());
    EXPECT_EQ(errorOf(ExtractionTextWord::create(region(0, 0, 0, 0), QStringLiteral("a"))),
              QStringLiteral("Empty layout region."));
}

TEST(ExtractionTextWordTest, RefusesBadTextAndConfidence) {
    EXPECT_EQ(errorOf(ExtractionTextWord::create(region(0, 0, 1, 1), QString(257, 'a'))),
              QStringLiteral("Invalid layout text."));
    EXPECT_EQ(errorOf(ExtractionTextWord::create(region(0, 0, 1, 1), QStringLiteral("   "))),
              QStringLiteral("Invalid layout text."));
    EXPECT_EQ(errorOf(ExtractionTextWord::create(region(0, 0, 1, 1), QStringLiteral("a"), 1.5)),
              QStringLiteral("Invalid layout confidence."));
    const auto good = ExtractionTextWord::create(region(0, 0, 1, 1), QStringLiteral("ab"), 0.5);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->toString(), QStringLiteral("ExtractionTextWord(text: <redacted:2>)"));
    EXPECT_EQ(ExtractionTextWord::fromMap(good->toMap()), good);
}

TEST(ExtractionTextLineTest, WordsMustLieInsideTheLineWithinTolerance) {
    const NormalizedDocumentRegion line = region(0.1, 0.1, 0.5, 0.1);
    EXPECT_TRUE(ExtractionTextLine::create(line, QStringLiteral("ab"), {word(0.1, 0.5 + 1e-10)}));
    EXPECT_EQ(
        errorOf(ExtractionTextLine::create(line, QStringLiteral("ab"), {word(0.1, 0.5 + 1e-6)})),
        QStringLiteral("Layout word outside its line."));
    EXPECT_EQ(errorOf(ExtractionTextLine::create(line, QStringLiteral("ab"), {})),
              QStringLiteral("Invalid layout word count."));
}

TEST(ExtractionTextLineTest, ChecksQuadrilateralTurnAndCornerOrder) {
    const NormalizedDocumentRegion line = region(0, 0, 1, 1);
    const Points clockwise{{0.1, 0.1}, {0.9, 0.2}, {0.9, 0.4}, {0.1, 0.3}};
    EXPECT_TRUE(ExtractionTextLine::lineObservation(line, QStringLiteral("t"), clockwise));
    const Points counterClockwise{{0.1, 0.1}, {0.1, 0.3}, {0.9, 0.4}, {0.9, 0.2}};
    EXPECT_EQ(
        errorOf(ExtractionTextLine::lineObservation(line, QStringLiteral("t"), counterClockwise)),
        QStringLiteral("Invalid line quadrilateral."));
    const Points fromTopRight{{0.9, 0.2}, {0.9, 0.4}, {0.1, 0.3}, {0.1, 0.1}};
    EXPECT_EQ(errorOf(ExtractionTextLine::lineObservation(line, QStringLiteral("t"), fromTopRight)),
              QStringLiteral("Invalid line corner order."));
    EXPECT_EQ(errorOf(ExtractionTextLine::lineObservation(region(0, 0, 0.5, 0.5),
                                                          QStringLiteral("t"), clockwise)),
              QStringLiteral("Invalid line quadrilateral."));
    EXPECT_EQ(errorOf(ExtractionTextLine::lineObservation(line, QStringLiteral("t"),
                                                          Points{{0.1, 0.1}, {0.9, 0.2}, {0.9}})),
              QStringLiteral("Invalid line quadrilateral."));
}

TEST(ExtractionTextLineTest, MapFormsRoundTrip) {
    const auto fromWords = ExtractionTextLine::create(region(0.1, 0.1, 0.5, 0.1),
                                                      QStringLiteral("ab"), {word(0.1, 0.2)});
    const auto observation =
        ExtractionTextLine::lineObservation(region(0, 0, 1, 1), QStringLiteral("t"));
    const auto slanted =
        ExtractionTextLine::lineObservation(region(0, 0, 1, 1), QStringLiteral("t"),
                                            Points{{0.1, 0.1}, {0.9, 0.2}, {0.9, 0.4}, {0.1, 0.3}});
    ASSERT_TRUE(fromWords && observation && slanted);
    EXPECT_FALSE(fromWords->toMap().contains(QStringLiteral("geometry_kind")));
    EXPECT_EQ(observation->toMap().value(QStringLiteral("geometry_kind")),
              base::JsonValue("line_v1"));
    EXPECT_EQ(slanted->toMap().value(QStringLiteral("geometry_kind")),
              base::JsonValue("line_quad_v1"));
    for (const auto& line : {*fromWords, *observation, *slanted}) {
        const auto read = ExtractionTextLine::fromMap(line.toMap());
        ASSERT_TRUE(read.has_value()) << read.error().message().toStdString();
        EXPECT_EQ(*read, line);
        EXPECT_EQ(base::writeCompactJson(read->toMap()), base::writeCompactJson(line.toMap()));
    }
    EXPECT_EQ(fromWords->toString(),
              QStringLiteral("ExtractionTextLine(text: <redacted:2>, wordCount: 1)"));

    base::JsonObject explicitWithWord = fromWords->toMap();
    explicitWithWord.insert(QStringLiteral("geometry_kind"), "line_v1");
    EXPECT_EQ(errorOf(ExtractionTextLine::fromMap(explicitWithWord)),
              QStringLiteral("Invalid explicit line geometry."));
    base::JsonObject noWords = fromWords->toMap();
    noWords.remove(QStringLiteral("words"));
    EXPECT_EQ(errorOf(ExtractionTextLine::fromMap(noWords)),
              QStringLiteral("Malformed document message."));
    base::JsonObject badQuad = slanted->toMap();
    badQuad.insert(QStringLiteral("quadrilateral"), base::JsonArray{1, 2});
    EXPECT_EQ(errorOf(ExtractionTextLine::fromMap(badQuad)),
              QStringLiteral("Invalid line quadrilateral."));
}

TEST(ExtractionTextLineTest, BoundsLinesWordsAndCharacters) {
    QList<ExtractionTextWord> eight;
    for (int i = 0; i < 8; ++i) {
        eight.append(word(i * 0.1, 0.1));
    }
    const ExtractionTextLine eightWords =
        *ExtractionTextLine::create(region(0, 0, 1, 1), QStringLiteral("l"), eight);
    QList<ExtractionTextLine> lines(1024, eightWords);
    EXPECT_TRUE(boundExtractionTextLines(lines).has_value());
    lines.last() = *ExtractionTextLine::create(region(0, 0, 1, 1), QStringLiteral("l"),
                                               eight + QList<ExtractionTextWord>{word(0, 0.1)});
    EXPECT_EQ(errorOf(boundExtractionTextLines(lines)),
              QStringLiteral("Layout word limit exceeded."));
    const ExtractionTextLine plain =
        *ExtractionTextLine::lineObservation(region(0, 0, 1, 1), QStringLiteral("x"));
    EXPECT_EQ(errorOf(boundExtractionTextLines(QList<ExtractionTextLine>(1025, plain))),
              QStringLiteral("Layout line limit exceeded."));
    const ExtractionTextLine longLine =
        *ExtractionTextLine::lineObservation(region(0, 0, 1, 1), QString(4096, 'x'));
    EXPECT_TRUE(boundExtractionTextLines(QList<ExtractionTextLine>(32, longLine)).has_value());
    EXPECT_EQ(errorOf(boundExtractionTextLines(QList<ExtractionTextLine>(32, longLine) +
                                               QList<ExtractionTextLine>{plain})),
              QStringLiteral("Layout text limit exceeded."));
}

}  // namespace
}  // namespace corvel::domain
