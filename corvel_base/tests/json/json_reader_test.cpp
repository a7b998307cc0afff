#include "corvel_base/json/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::base {
namespace {

using Code = JsonReadErrorCode;

struct Refusal {
    const char* name;
    QByteArray input;
    Code code;
    qsizetype offset;
};

void expectRefusals(const std::vector<Refusal>& cases, const JsonReadOptions& options = {}) {
    for (const Refusal& c : cases) {
        const auto result = readJson(c.input, options);
        if (result.has_value()) {
            ADD_FAILURE() << c.name << ": read as " << writeCompactJson(*result).toStdString();
            continue;
        }
        EXPECT_EQ(result.error().code, c.code)
            << c.name << ": " << result.error().message.toStdString();
        EXPECT_EQ(result.error().offset, c.offset) << c.name;
        EXPECT_FALSE(result.error().message.isEmpty()) << c.name;
    }
}

JsonValue readOk(QByteArrayView input, const JsonReadOptions& options = {}) {
    auto result = readJson(input, options);
    EXPECT_TRUE(result.has_value())
        << input.toByteArray().toStdString() << ": " << result.error().message.toStdString();
    return result.value_or(JsonValue("<refused>"));
}

QString fromCodePoint(char32_t point) {
    return QString::fromUcs4(&point, 1);
}

TEST(JsonReaderTest, RefusesMalformedStructure) {
    expectRefusals({
        {"empty", "", Code::Syntax, 0},
        {"only whitespace", " \n\t", Code::Syntax, 3},
        {"byte order mark", "\xEF\xBB\xBF{}", Code::Syntax, 0},
        {"trailing value", "1 2", Code::TrailingData, 2},
        {"trailing bracket", "{}}", Code::TrailingData, 2},
        {"trailing word", "[] x", Code::TrailingData, 3},
        {"two strings", "\"a\"\"b\"", Code::TrailingData, 3},
        {"literal run on", "nulls", Code::TrailingData, 4},
        {"trailing comma in array", "[1,]", Code::Syntax, 3},
        {"leading comma", "[,1]", Code::Syntax, 1},
        {"trailing comma in object", "{\"a\":1,}", Code::Syntax, 7},
        {"missing colon", "{\"a\" 1}", Code::Syntax, 5},
        {"non-string key", "{1:2}", Code::Syntax, 1},
        {"missing comma", "[1 2]", Code::Syntax, 3},
        {"wrong closer", "[1}", Code::Syntax, 2},
        {"cut literal", "tru", Code::Syntax, 0},
        {"capitalised literal", "True", Code::Syntax, 0},
        {"single quotes", "'a'", Code::Syntax, 0},
        {"unterminated string", "[\"abc", Code::Syntax, 1},
        {"unterminated after backslash", "\"ab\\", Code::Syntax, 0},
        {"open array", "[", Code::Syntax, 1},
        {"open object after colon", "{\"a\":", Code::Syntax, 5},
        {"open object after key", "{\"a\"", Code::Syntax, 4},
        {"lone closer", "]", Code::Syntax, 0},
    });
}

TEST(JsonReaderTest, RefusesDuplicateKeys) {
    QByteArray large = "{";
    for (int i = 0; i < 40; ++i) {
        large += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    const qsizetype repeatAt = large.size();
    large += "\"k3\":0}";
    expectRefusals({
        {"plain", "{\"a\":1,\"a\":2}", Code::DuplicateKey, 7},
        {"same key once escaped", "{\"a\":1,\"\\u0061\":2}", Code::DuplicateKey, 7},
        {"nested", "[{\"x\":{\"k\":0,\"k\":1}}]", Code::DuplicateKey, 13},
        {"large object", large, Code::DuplicateKey, repeatAt},
    });

    // Keys are unique per object, not per document; large objects keep their order.
    EXPECT_EQ(readOk("{\"a\":{\"a\":1},\"b\":{\"a\":2}}"),
              JsonValue(JsonObject{{"a", JsonObject{{"a", 1}}}, {"b", JsonObject{{"a", 2}}}}));
    large.chop(8);
    large += "}";
    const JsonValue read = readOk(large);
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(read.toObject()->size(), 40);
    EXPECT_EQ(read.toObject()->members().at(39).first, "k39");
    // Sibling objects with the same keys are each checked on their own.
    EXPECT_EQ(readOk("[" + large + "," + large + "]"), JsonValue(JsonArray{read, read}));
}

// Objects that repeat the keys of the object before them at the same depth, and texts read
// before, take shorter paths; a repeat of a key must still be found however far they went.
TEST(JsonReaderTest, ReadsRepeatedKeysAndTextsExactly) {
    QByteArray wide = "{";
    for (int i = 0; i < 20; ++i) {
        wide += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    wide.chop(1);
    const QByteArray wideRepeated = wide + ",\"k3\":0}";
    wide += "}";
    expectRefusals({
        {"first key again", "[{\"a\":1,\"b\":2},{\"a\":1,\"a\":2}]", Code::DuplicateKey, 22},
        {"past the earlier keys", "[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2,\"b\":3}]",
         Code::DuplicateKey, 28},
        {"earlier keys in another order", "[{\"a\":1,\"b\":2},{\"b\":1,\"a\":2,\"b\":3}]",
         Code::DuplicateKey, 28},
        {"keys of an older, longer object",
         "[{\"a\":1,\"b\":2},{\"a\":3},{\"a\":4,\"b\":5,\"b\":6}]", Code::DuplicateKey, 36},
        {"escaped and plain", "[{\"\\u0061\":1},{\"a\":1,\"\\u0061\":2}]", Code::DuplicateKey, 21},
        {"large object", "[" + wide + "," + wideRepeated + "]", Code::DuplicateKey,
         2 + 2 * wide.size()},
        {"bad escape in a key after a known one", "[{\"a\":1},{\"a\":1,\"\\q\":2}]",
         Code::InvalidString, 17},
        {"known keys met a third time",
         "[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2},{\"a\":1,\"b\":2,\"a\":3}]", Code::DuplicateKey, 42},
        {"known key before a space",
         "[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2},{\"a\":1,\"b\" :2,\"b\":3}]", Code::DuplicateKey,
         43},
    });

    const struct {
        QByteArray input;
        JsonValue expected;
    } reads[] = {
        // A known key that is a prefix of the next one, or the other way round.
        {"[{\"ab\":1},{\"a\":2},{\"ab\":3}]",
         JsonArray{JsonObject{{"ab", 1}}, JsonObject{{"a", 2}}, JsonObject{{"ab", 3}}}},
        {"[{\"a\\\\\":1},{\"a\\\\\":2,\"a\\\"\":3}]",
         JsonArray{JsonObject{{"a\\", 1}}, JsonObject{{"a\\", 2}, {"a\"", 3}}}},
        // Repeated texts share what was read first, found by their bytes: escaped and raw
        // forms of one text, and texts that differ only in their middle, stay what they are.
        {"[\"x\\u00e9\",\"x\\u00e9\",\"x\xC3\xA9\",\"x\\u00e9\",\"x\\u00e8\"]",
         JsonArray{QStringLiteral("x\u00e9"), QStringLiteral("x\u00e9"), QStringLiteral("x\u00e9"),
                   QStringLiteral("x\u00e9"), QStringLiteral("x\u00e8")}},
        {"[\"Chalet 12, Rue du Lac\",\"Chalet 13, Rue du Lac\",\"Chalet 12, Rue du Lac\"]",
         JsonArray{"Chalet 12, Rue du Lac", "Chalet 13, Rue du Lac", "Chalet 12, Rue du Lac"}},
        // Sibling containers of different sizes at each depth keep their own elements.
        {"[[1,2,3],[4],[5,6,7,8,9,10,11,12],[],[{\"x\":[]},{\"x\":[1],\"y\":{}}]]",
         JsonArray{JsonArray{1, 2, 3}, JsonArray{4}, JsonArray{5, 6, 7, 8, 9, 10, 11, 12},
                   JsonArray{},
                   JsonArray{JsonObject{{"x", JsonArray{}}},
                             JsonObject{{"x", JsonArray{1}}, {"y", JsonObject{}}}}}},
        // Known keys with whitespace around them, or as the start of a longer key.
        {"[{\"a\":1,\"b\":2},{\"a\":3,\"b\":4},{\"a\" :5,\"b\":6},{\"a\":7, \"b\" : 8},"
         "{ \"a\":9,\"bc\":10},{\"a\":11,\"b\":12}]",
         JsonArray{JsonObject{{"a", 1}, {"b", 2}}, JsonObject{{"a", 3}, {"b", 4}},
                   JsonObject{{"a", 5}, {"b", 6}}, JsonObject{{"a", 7}, {"b", 8}},
                   JsonObject{{"a", 9}, {"bc", 10}}, JsonObject{{"a", 11}, {"b", 12}}}},
        // Objects at one depth that grow past the ones before them and then shrink again.
        {"[{\"a\":1},{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5},{\"a\":6},{\"b\":7,\"a\":8},"
         "{\"a\":9,\"b\":10,\"c\":11,\"d\":12,\"e\":13,\"f\":14}]",
         JsonArray{JsonObject{{"a", 1}},
                   JsonObject{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}},
                   JsonObject{{"a", 6}}, JsonObject{{"b", 7}, {"a", 8}},
                   JsonObject{{"a", 9}, {"b", 10}, {"c", 11}, {"d", 12}, {"e", 13}, {"f", 14}}}},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(readOk(r.input), r.expected) << r.input.toStdString();
    }

    // Many texts of one size that differ only at the start, in the middle or at the end, each
    // met often enough to be shared, so that some of them meet in the reader's table of texts:
    // across the sizes where texts are told apart by their first and last bytes, by their
    // middle as well, or are too long to be shared.
    for (const int size : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 25, 40, 63, 64, 65, 80}) {
        for (const int at : {0, (size - 1) / 2, size - 1}) {
            QByteArray input = "[";
            JsonArray expected;
            for (int k = 0; k < (size == 1 ? 26 : 200); ++k) {
                QByteArray text(size, 'a');
                text[at] = static_cast<char>('a' + k % 26);
                if (size > 1) {
                    text[at == size - 1 ? at - 1 : at + 1] = static_cast<char>('a' + k / 26);
                }
                for (int round = 0; round < 3; ++round) {
                    input += "\"" + text + "\",";
                    expected.append(QString::fromLatin1(text));
                }
            }
            input.back() = ']';
            EXPECT_EQ(readOk(input), JsonValue(expected)) << "size " << size << " at " << at;
        }
    }

    const JsonValue twice = readOk("[" + wide + "," + wide + "]");
    ASSERT_TRUE(twice.isArray());
    EXPECT_EQ(twice.toArray()->at(0), twice.toArray()->at(1));
}

TEST(JsonReaderTest, RefusesInvalidUtf8) {
    expectRefusals({
        {"overlong two bytes", "\"x\xC0\xAF\"", Code::InvalidUtf8, 2},
        {"overlong two bytes C1", "\"x\xC1\xBF\"", Code::InvalidUtf8, 2},
        {"overlong three bytes", "\"x\xE0\x80\xAF\"", Code::InvalidUtf8, 2},
        {"overlong four bytes", "\"x\xF0\x8F\xBF\xBF\"", Code::InvalidUtf8, 2},
        {"high surrogate encoded", "\"x\xED\xA0\x80\"", Code::InvalidUtf8, 2},
        {"low surrogate encoded", "\"x\xED\xBF\xBF\"", Code::InvalidUtf8, 2},
        {"above U+10FFFF", "\"x\xF4\x90\x80\x80\"", Code::InvalidUtf8, 2},
        {"lead byte F5", "\"x\xF5\x80\x80\x80\"", Code::InvalidUtf8, 2},
        {"truncated before quote", "\"x\xE2\x82\"", Code::InvalidUtf8, 2},
        {"truncated four bytes", "\"x\xF0\x9F\x98\"", Code::InvalidUtf8, 2},
        {"lone continuation", "\"x\x80\"", Code::InvalidUtf8, 2},
        {"bad continuation", "\"x\xC3\x28\"", Code::InvalidUtf8, 2},
        {"byte FF", "\"x\xFF\"", Code::InvalidUtf8, 2},
        {"in a key", "{\"\xFE\":1}", Code::InvalidUtf8, 2},
        {"outside a string", "[\xFF]", Code::InvalidUtf8, 1},
        {"overlong outside a string", "[1,\xC0\xAF]", Code::InvalidUtf8, 3},
    });

    const struct {
        QByteArray utf8;
        char32_t point;
    } boundaries[] = {
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const auto& b : boundaries) {
        EXPECT_EQ(readOk("\"" + b.utf8 + "\""), JsonValue(fromCodePoint(b.point)))
            << unsigned(b.point);
        EXPECT_EQ(readOk("\"a" + b.utf8 + "z\""),
                  JsonValue(QLatin1Char('a') + fromCodePoint(b.point) + QLatin1Char('z')))
            << unsigned(b.point);
    }
}

TEST(JsonReaderTest, RefusesBadStringContent) {
    expectRefusals({
        {"lone high escape", "\"\\ud800\"", Code::InvalidString, 1},
        {"lone low escape", "\"\\udc00\"", Code::InvalidString, 1},
        {"high then letter escape", "\"\\ud800\\u0041\"", Code::InvalidString, 1},
        {"high then raw letter", "\"\\ud800x\"", Code::InvalidString, 1},
        {"two highs", "\"\\ud800\\ud800\"", Code::InvalidString, 1},
        {"pair reversed", "\"a\\ude00\\ud83d\"", Code::InvalidString, 2},
        {"high at end", "\"\\udbff\"", Code::InvalidString, 1},
        {"raw control", "\"a\x01\"", Code::InvalidString, 2},
        {"raw unit separator", "\"\x1F\"", Code::InvalidString, 1},
        {"raw tab", "\"\t\"", Code::InvalidString, 1},
        {"raw newline", "\"\n\"", Code::InvalidString, 1},
        {"raw NUL", QByteArray("\"\0\"", 3), Code::InvalidString, 1},
        {"unknown escape", "\"\\x41\"", Code::InvalidString, 1},
        {"escaped apostrophe", "\"\\'\"", Code::InvalidString, 1},
        {"capital U escape", "\"\\U0041\"", Code::InvalidString, 1},
        {"short unicode escape", "\"\\u12\"", Code::InvalidString, 1},
        {"non-hex unicode escape", "\"\\u12G4\"", Code::InvalidString, 1},
        {"escape in a key", "{\"a\\q\":1}", Code::InvalidString, 3},
    });

    EXPECT_EQ(readOk("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""), JsonValue("\"\\/\b\f\n\r\t"));
    EXPECT_EQ(readOk("\"\\u00e9\\u00C9\\uD83D\\uDE00\\ud83d\\ude00\""),
              JsonValue(QStringLiteral("éÉ\U0001F600\U0001F600")));
    EXPECT_EQ(readOk("\"a\\u0000b\""), JsonValue(QStringView(u"a\0b", 3).toString()));
    EXPECT_EQ(readOk("\"\x7F\""), JsonValue(QString(QChar(0x7F))));
}

TEST(JsonReaderTest, ReadsNumbersStrictly) {
    expectRefusals({
        {"leading zero", "01", Code::InvalidNumber, 0},
        {"negative leading zero", "-01", Code::InvalidNumber, 0},
        {"double zero in array", "[1, 00]", Code::InvalidNumber, 4},
        {"plus sign", "+1", Code::InvalidNumber, 0},
        {"no integer part", ".5", Code::InvalidNumber, 0},
        {"no fraction digits", "1.", Code::InvalidNumber, 0},
        {"point before exponent", "1.e5", Code::InvalidNumber, 0},
        {"no exponent digits", "1e", Code::InvalidNumber, 0},
        {"signed exponent without digits", "1e+", Code::InvalidNumber, 0},
        {"minus alone", "-", Code::InvalidNumber, 0},
        {"minus letter", "-a", Code::InvalidNumber, 0},
        {"NaN", "NaN", Code::InvalidNumber, 0},
        {"Infinity", "Infinity", Code::InvalidNumber, 0},
        {"negative Infinity", "[-Infinity]", Code::InvalidNumber, 1},
        {"overflow", "1e309", Code::InvalidNumber, 0},
        {"negative overflow", "-1e400", Code::InvalidNumber, 0},
        {"rounds up to infinity", "17976931348623159e292", Code::InvalidNumber, 0},
        {"huge exponent", "0.001e99999999999999999999", Code::InvalidNumber, 0},
        {"hex", "0x10", Code::TrailingData, 1},
        {"no fraction digits after 18 digits", "[123456789012345678.]", Code::InvalidNumber, 1},
        {"no exponent digits after a digit", "[7E]", Code::InvalidNumber, 1},
        {"letter after a digit", "[12a]", Code::Syntax, 3},
        {"beyond int64 after 19 digits", "9223372036854775808", Code::IntegerOutOfRange, 0},
    });

    const struct {
        const char* input;
        JsonValue expected;
    } numbers[] = {
        {"0", 0},
        {"-0", 0},  // an integer, not the real -0.0
        {"-0.0", -0.0},
        {"1E2", 100.0},
        {"1e+2", 100.0},
        {"25e-1", 2.5},
        {"1.0", 1.0},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0.0},  // too small for a double: zero, as Python reads it
        {"-1e-400", -0.0},
        {"0.0000001e-99999999999999999999", 0.0},
        // Short integers take a shorter path than the rest; where it ends, the rest goes on.
        {"5", 5},
        {"[7,89,0]", JsonArray{7, 89, 0}},
        {"123456789012345678", std::int64_t{123456789012345678}},
        {"1234567890123456789", std::int64_t{1234567890123456789}},
        {"123456789012345678.5", 123456789012345678.5},
        {"12e1", 120.0},
        {"[3.25E0]", JsonArray{3.25}},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(readOk(n.input), n.expected) << n.input;
    }
}

TEST(JsonReaderTest, BigIntegersFollowThePolicy) {
    const QByteArray input = "[9223372036854775808,-9223372036854775809,-100000000000000000000000]";
    JsonReadOptions keep;
    keep.bigIntegers = JsonBigIntegerPolicy::KeepAsText;
    expectRefusals({{"just above", input, Code::IntegerOutOfRange, 1},
                    {"just below", "-9223372036854775809", Code::IntegerOutOfRange, 0}});
    EXPECT_EQ(readOk(input, keep), JsonValue(JsonArray{
                                       JsonBigInteger{"9223372036854775808"},
                                       JsonBigInteger{"-9223372036854775809"},
                                       JsonBigInteger{"-100000000000000000000000"},
                                   }));
    // Within range the policy changes nothing.
    EXPECT_EQ(readOk("[-9223372036854775808,-0]", keep),
              JsonValue(JsonArray{std::numeric_limits<std::int64_t>::min(), 0}));
    // Reals are never integers, however large.
    EXPECT_EQ(readOk("1e30", keep), JsonValue(1e30));
}

TEST(JsonReaderTest, EnforcesDepthAndSizeBounds) {
    JsonReadOptions depth3;
    depth3.maxDepth = 3;
    EXPECT_EQ(readOk("[[[1]]]", depth3), JsonValue(JsonArray{JsonArray{JsonArray{1}}}));
    readOk("{\"a\":{\"b\":[]}}", depth3);
    expectRefusals({{"arrays one over", "[[[[1]]]]", Code::TooDeep, 3},
                    {"mixed one over", "{\"a\":{\"b\":[{}]}}", Code::TooDeep, 11}},
                   depth3);

    JsonReadOptions flat;
    flat.maxDepth = 0;
    EXPECT_EQ(readOk("\"scalar\"", flat), JsonValue("scalar"));
    expectRefusals({{"empty array", "[]", Code::TooDeep, 0}}, flat);

    // Refused at the default bound long before the input ends.
    expectRefusals({{"hostile nesting", QByteArray(1'000'000, '['), Code::TooDeep, 64}});

    JsonReadOptions small;
    small.maxBytes = 5;
    EXPECT_EQ(readOk("[1,2]", small), JsonValue(JsonArray{1, 2}));
    // The size is checked before anything is read, even invalid bytes.
    expectRefusals({{"one byte over", "[1,2] ", Code::TooLarge, 0},
                    {"over and invalid", "\xFF\xFF\xFF\xFF\xFF\xFF", Code::TooLarge, 0}},
                   small);
}

TEST(JsonReaderTest, AllowsWhitespaceAroundTokensOnly) {
    EXPECT_EQ(readOk(" \t\r\n[ 1 ,\n{ \"a\" : null } , [ ] ]\r\n\t "),
              JsonValue(JsonArray{1, JsonObject{{"a", nullptr}}, JsonArray{}}));
    expectRefusals({{"vertical tab", "\v1", Code::Syntax, 0},
                    {"no-break space",
                     "\xC2\xA0"
                     "1",
                     Code::Syntax, 0},
                    {"form feed after", "1\f", Code::TrailingData, 1}});
}

}  // namespace
}  // namespace corvel::base
