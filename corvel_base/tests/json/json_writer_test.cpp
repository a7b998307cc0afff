#include "corvel_base/json/json.h"
#include "corvel_base/json/json_string.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvel::base {
namespace {

QList<QByteArray> fixtureLines(const char* name) {
    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/json/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

JsonValue read(QByteArrayView text) {
    JsonReadOptions options;
    options.bigIntegers = JsonBigIntegerPolicy::KeepAsText;
    auto value = readJson(text, options);
    EXPECT_TRUE(value.has_value())
        << text.toByteArray().toStdString() << ": " << value.error().message.toStdString();
    return value.value_or(JsonValue());
}

// The writers must match Python's json.dumps byte for byte; the fixtures hold its output.
TEST(JsonWriterTest, MatchesPythonOnAwkwardValues) {
    const QList<QByteArray> cases = fixtureLines("cases.jsonl");
    const QList<QByteArray> compact = fixtureLines("compact.jsonl");
    const QList<QByteArray> sorted = fixtureLines("sorted.jsonl");
    ASSERT_FALSE(cases.isEmpty());
    ASSERT_EQ(cases.size(), compact.size());
    ASSERT_EQ(cases.size(), sorted.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const JsonValue entry = read(cases[i]);
        ASSERT_TRUE(entry.isArray()) << cases[i].toStdString();
        const std::string name = entry.toArray()->at(0).toString()->toStdString();
        const JsonValue& value = entry.toArray()->at(1);

        EXPECT_EQ(writeCompactJson(value).toStdString(), compact[i].toStdString()) << name;
        EXPECT_EQ(writeSortedJson(value).toStdString(), sorted[i].toStdString()) << name;
        // The raw UTF-8 form reads back to the value the escaped form gave.
        EXPECT_EQ(read(compact[i]), value) << name;
        EXPECT_EQ(read(writeCompactJson(value)), value) << name;
    }
}

TEST(JsonWriterTest, SortsKeysByUtf16CodeUnitAtEveryLevel) {
    // U+FFFF is above the surrogates that encode U+1F600, so it sorts last even
    // though its code point is smaller.
    const JsonObject inner{{QString(QChar(0xFFFF)), 1}, {QStringLiteral("\U0001F600"), 2}};
    const JsonValue value(JsonObject{{"b", JsonArray{JsonValue(inner)}}, {"a", inner}});
    EXPECT_EQ(writeSortedJson(value),
              QByteArray("{\"a\":{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBF\xBF\":1},"
                         "\"b\":[{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBF\xBF\":1}]}"));
    EXPECT_EQ(writeCompactJson(value),
              QByteArray("{\"b\":[{\"\xEF\xBF\xBF\":1,\"\xF0\x9F\x98\x80\":2}],"
                         "\"a\":{\"\xEF\xBF\xBF\":1,\"\xF0\x9F\x98\x80\":2}}"));
}

TEST(JsonWriterTest, EscapesLoneSurrogates) {
    const struct {
        QList<char16_t> units;
        QByteArray expected;
    } cases[] = {
        {{0xD800}, "\"\\ud800\""},
        {{0xDFFF}, "\"\\udfff\""},
        {{u'a', 0xDBFF}, "\"a\\udbff\""},                 // high at the end
        {{0xDC00, 0xD800}, "\"\\udc00\\ud800\""},         // pair in the wrong order
        {{0xD83D, u'x', 0xDE00}, "\"\\ud83dx\\ude00\""},  // halves apart
        {{0xD83D, 0xDE00, 0xDE00}, "\"\xF0\x9F\x98\x80\\ude00\""},
    };
    for (const auto& c : cases) {
        const QString text(reinterpret_cast<const QChar*>(c.units.constData()), c.units.size());
        EXPECT_EQ(writeCompactJson(text), c.expected);
        // Valid UTF-8 that the strict reader still refuses: no value is silently changed.
        EXPECT_FALSE(readJson(writeCompactJson(text)).has_value()) << c.expected.toStdString();
    }
}

TEST(JsonWriterTest, LongStringsRoundTripAcrossBufferChunks) {
    // The writer reserves space in chunks of units; put a surrogate pair and
    // escapes on every boundary position near the first chunk's end.
    for (qsizetype prefix = 4090; prefix <= 4097; ++prefix) {
        const QString text = QString(prefix, QLatin1Char('a')) +
                             QStringLiteral("\U0001F600\x01\"") + QString(5000, QChar(0x00E9));
        const QByteArray bytes = writeCompactJson(text);
        EXPECT_EQ(bytes.size(), 2 + prefix + 4 + 6 + 2 + 10000);
        EXPECT_EQ(read(bytes), JsonValue(text)) << prefix;
    }
}

// Plain ASCII is copied in blocks of 16, 8 and 4 units, the last block of a run overlapping
// the one before; put each kind of special unit at every position of texts up to 40 units.
TEST(JsonWriterTest, EscapesAtEveryPositionOfTheCopiedBlocks) {
    const struct {
        QString unit;
        QByteArray written;
    } specials[] = {
        {QStringLiteral("\""), "\\\""},
        {QStringLiteral("\\"), "\\\\"},
        {QStringLiteral("\n"), "\\n"},
        {QString(QChar(0x1F)), "\\u001f"},
        {QStringLiteral("\u00e9"), "\xC3\xA9"},
        {QStringLiteral("\u0100"), "\xC4\x80"},
        {QStringLiteral("\u8000"), "\xE8\x80\x80"},
        {QStringLiteral("\U0001F600"), "\xF0\x9F\x98\x80"},
        {QString(QChar(0xDC00)), "\\udc00"},
    };
    for (const auto& special : specials) {
        for (qsizetype size = 1; size <= 40; ++size) {
            for (qsizetype at = 0; at < size; ++at) {
                const QString text = QString(at, QLatin1Char('~')) + special.unit +
                                     QString(size - at - 1, QLatin1Char(' '));
                const QByteArray expected =
                    QByteArray(at, '~') + special.written + QByteArray(size - at - 1, ' ');
                QByteArray out(text.size() * kMaxJsonBytesPerUnit, Qt::Uninitialized);
                qsizetype utf16Length = 0;
                char* end = writeJsonStringBody(reinterpret_cast<const char16_t*>(text.constData()),
                                                text.size(), out.data(), utf16Length);
                out.resize(end - out.constData());
                ASSERT_EQ(out, expected) << special.written.toStdString() << " " << at;
                // One unit per unit written raw and per byte of an escape.
                EXPECT_EQ(utf16Length, QString::fromUtf8(expected).size());
            }
        }
    }
}

// Python's repr of a double, built from the shortest scientific digits that std::to_chars
// gives: positional for decimal exponents -4 to 15, else d.ddde+XX.
std::string reprOfDouble(double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string text(buffer, end);
    std::string sign;
    if (text[0] == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const std::size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    if (exponent < -4 || exponent >= 16) {
        const std::string fraction = digits.size() > 1 ? "." + digits.substr(1) : "";
        const std::string magnitude = std::to_string(std::abs(exponent));
        return sign + digits.substr(0, 1) + fraction + (exponent < 0 ? "e-" : "e+") +
               (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    if (exponent < 0) {
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    const auto whole = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= whole) {
        return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    }
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Decimals of every length and scale as amounts and rates are written, the doubles next to
// them, and the edges of the range the short form covers, against the shortest digits of the
// general algorithm.
TEST(JsonWriterTest, WritesRealsAsTheirShortestDecimal) {
    std::vector<double> values = {0.0,    -0.0,    1e-4,    1e15, 1e16,   0.1 + 0.2,
                                  0.0845, 1.0 / 3, 2.0 / 3, 1e-5, 0x1p52, 0x1p53};
    std::uint64_t state = 0x243F6A8885A308D3ULL;
    for (int digitCount = 1; digitCount <= 17; ++digitCount) {
        for (int decimals = 0; decimals <= 20; ++decimals) {
            for (int i = 0; i < 6; ++i) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const auto limit = static_cast<std::uint64_t>(std::pow(10.0, digitCount));
                const double decimal =
                    static_cast<double>((state >> 7) % limit) / std::pow(10.0, decimals);
                values.push_back(decimal);
                values.push_back(-decimal);
            }
        }
    }
    for (const double value : std::vector<double>(values)) {
        values.push_back(std::nextafter(value, 1e300));
        values.push_back(std::nextafter(value, -1e300));
    }
    for (const double value : values) {
        ASSERT_EQ(writeCompactJson(value).toStdString(), reprOfDouble(value))
            << std::hexfloat << value;
    }
}

TEST(JsonWriterTest, WritesIntegersOfEveryLength) {
    std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
    for (int exponent = 0; exponent <= 18; ++exponent) {
        std::int64_t power = 1;
        for (int i = 0; i < exponent; ++i) {
            power *= 10;
        }
        for (const std::int64_t value : {power - 1, power, power + 1}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    for (const std::int64_t value : values) {
        EXPECT_EQ(writeCompactJson(value).toStdString(), std::to_string(value));
    }
}

TEST(JsonWriterTest, WritesIntegersAndBigIntegersExactly) {
    EXPECT_EQ(writeCompactJson(JsonArray{std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max(), 0,
                                         JsonBigInteger{"-123456789012345678901234567890"}}),
              "[-9223372036854775808,9223372036854775807,0,-123456789012345678901234567890]");
}

}  // namespace
}  // namespace corvel::base
