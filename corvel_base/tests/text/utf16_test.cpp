#include "corvel_base/text/utf16.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <map>
#include <vector>

namespace corvel::base {
namespace {

QString units(std::initializer_list<char16_t> codeUnits) {
    return QString(reinterpret_cast<const QChar*>(std::data(codeUnits)),
                   static_cast<qsizetype>(codeUnits.size()));
}

const QString kAstral = units({0xD800, 0xDC00});  // U+10000
const QString kBmpLast = units({0xFFFF});         // U+FFFF
const QString kPrivateUse = units({0xE000});      // U+E000

TEST(Utf16Order, ComparesCodeUnitsNotCodePoints) {
    struct Case {
        QString a;
        QString b;
        std::strong_ordering expected;
    };
    const std::vector<Case> cases = {
        // Code point order would put U+FFFF and U+E000 first.
        {kAstral, kBmpLast, std::strong_ordering::less},
        {kAstral, kPrivateUse, std::strong_ordering::less},
        {kBmpLast, kAstral, std::strong_ordering::greater},
        {units({0xD7FF}), kAstral, std::strong_ordering::less},
        // Case and accents: plain numeric order, no locale, no case folding.
        {"B", "a", std::strong_ordering::less},
        {"a", "B", std::strong_ordering::greater},
        {QStringLiteral("\u00e9"), "z", std::strong_ordering::greater},
        {"a", "ab", std::strong_ordering::less},
        {"", "a", std::strong_ordering::less},
        {"", "", std::strong_ordering::equal},
        {kAstral, kAstral, std::strong_ordering::equal},
        // Non-ASCII must not be treated as signed.
        {units({0x8000}), units({0x7FFF}), std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + QStringLiteral(" vs ") + c.b).toStdString());
        EXPECT_EQ(compareUtf16(c.a, c.b), c.expected);
        EXPECT_EQ(Utf16Less{}(c.a, c.b), c.expected == std::strong_ordering::less);
    }
}

TEST(Utf16Order, SortsAndKeysMaps) {
    std::vector<QString> values = {kBmpLast, "b", kPrivateUse, "A", kAstral, "a", ""};
    std::sort(values.begin(), values.end(), Utf16Less{});
    const std::vector<QString> expected = {"", "A", "a", "b", kAstral, kPrivateUse, kBmpLast};
    EXPECT_EQ(values, expected);

    std::map<QString, int, Utf16Less> map{{kBmpLast, 1}, {kAstral, 2}};
    EXPECT_EQ(map.begin()->second, 2);
    EXPECT_EQ(map.find(QStringView(kBmpLast))->second, 1);
}

TEST(Utf16Text, CodePointCountAndWellFormedness) {
    struct Case {
        const char* name;
        QString text;
        qsizetype codePoints;
        bool wellFormed;
        qsizetype firstUnpaired;  // the size when there is none
    };
    const std::vector<Case> cases = {
        {"empty", "", 0, true, 0},
        {"ascii", "abc", 3, true, 3},
        {"bmp", QStringLiteral("\u00e9\u4e2d"), 2, true, 2},
        {"pair", kAstral, 1, true, 2},
        {"emoji_between", "a" + units({0xD83D, 0xDE00}) + "b", 3, true, 4},
        {"two_pairs", kAstral + kAstral, 2, true, 4},
        {"lone_high_at_end", units({'a', 0xD800}), 2, false, 1},
        {"lone_low", units({0xDC00, 'a'}), 2, false, 0},
        {"reversed_pair", units({0xDC00, 0xD800}), 2, false, 0},
        {"high_high_low", units({0xD800, 0xD800, 0xDC00}), 2, false, 0},
        {"high_then_ascii", units({0xD800, 'a'}), 2, false, 0},
        {"pair_then_lone_low", kAstral + units({0xDC00}), 2, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codePointCount(c.text), c.codePoints);
        EXPECT_EQ(isWellFormedUtf16(c.text), c.wellFormed);
        EXPECT_EQ(unpairedSurrogateIndex(c.text), c.firstUnpaired);
        // Agrees with Qt's own decoder where it applies.
        EXPECT_EQ(c.text.isValidUtf16(), c.wellFormed);
        EXPECT_EQ(codePointCount(c.text), c.text.toUcs4().size());
    }
}

}  // namespace
}  // namespace corvel::base
