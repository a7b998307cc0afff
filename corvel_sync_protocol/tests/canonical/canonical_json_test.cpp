#include "corvel_sync_protocol/canonical/canonical_json.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>

namespace corvel::sync {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

QByteArray encoded(const JsonValue& value) {
    auto bytes = canonicalBytes(value);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().code.toStdString());
    return bytes.value_or(QByteArray());
}

QString encodeFailure(const JsonValue& value) {
    auto bytes = canonicalBytes(value);
    return bytes ? QStringLiteral("<encoded>") : bytes.error().code;
}

QString decodeFailure(QByteArrayView bytes) {
    auto value = decodeCanonical(bytes);
    return value ? QStringLiteral("<decoded>") : value.error().code;
}

JsonValue nestedLists(int depth, JsonValue inner) {
    for (int i = 0; i < depth; ++i) {
        // Appended, not brace-initialised: GCC 12 at -O3 sees a maybe-uninitialized
        // copy in the initializer list.
        JsonArray list;
        list.append(std::move(inner));
        inner = JsonValue(std::move(list));
    }
    return inner;
}

QList<QByteArray> fixtureLines(const char* name) {
    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/canonical/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Each input line holds a value with keys in arbitrary order and every
// non-ASCII character escaped; the expected line is Python's
// json.dumps(v, sort_keys=True, separators=(',', ':'), ensure_ascii=False).
TEST(CanonicalJson, WritesTheBytesOfPythonsSortedCompactDump) {
    const auto inputs = fixtureLines("python_cases.input");
    const auto expected = fixtureLines("python_cases.expected");
    ASSERT_EQ(inputs.size(), expected.size());
    ASSERT_FALSE(inputs.isEmpty());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].toStdString());
        auto value = base::readJson(inputs[i]);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(encoded(*value), expected[i]);

        // The reader takes exactly those bytes back, and nothing with a space added.
        auto decoded = decodeCanonical(expected[i]);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
        EXPECT_EQ(encoded(*decoded), expected[i]);
        EXPECT_EQ(decodeFailure(expected[i] + ' '), "noncanonical_json");
    }
}

// Each of Python's lines spoiled in one way: the reader takes none of them.
TEST(CanonicalJson, RefusesPythonsBytesWithOneFlaw) {
    const auto lines = fixtureLines("python_cases.expected");
    ASSERT_FALSE(lines.isEmpty());
    int repeatedKeys = 0;
    int escapedSlashes = 0;
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(decodeFailure(line + ' '), "noncanonical_json");
        EXPECT_EQ(decodeFailure(' ' + line), "noncanonical_json");
        if (const qsizetype colon = line.indexOf("\":"); colon >= 0) {
            QByteArray spaced = line;
            spaced.insert(colon + 2, ' ');
            EXPECT_EQ(decodeFailure(spaced), "noncanonical_json");
        }
        const auto value = decodeCanonical(line);
        ASSERT_TRUE(value.has_value());
        if (const auto* map = value->toObject(); map != nullptr && !map->isEmpty()) {
            // The first member once more in front: the same key twice.
            const auto& first = map->members().front();
            const QByteArray repeated =
                '{' + encoded(first.first) + ':' + encoded(first.second) + ',' + line.mid(1);
            EXPECT_EQ(decodeFailure(repeated), "noncanonical_json");
            ++repeatedKeys;
        }
        if (const qsizetype slash = line.indexOf('/'); slash >= 0) {
            QByteArray escaped = line;
            escaped.insert(slash, '\\');
            EXPECT_EQ(decodeFailure(escaped), "noncanonical_json");
            ++escapedSlashes;
        }
        EXPECT_EQ(decodeFailure('[' + line + ",0]"), "unsupported_json_value");
        EXPECT_EQ(decodeFailure('[' + line + ",-1.5e3]"), "unsupported_json_value");
        EXPECT_EQ(decodeFailure(QByteArray(33, '[') + line + QByteArray(33, ']')), "too_deep");
    }
    EXPECT_GT(repeatedKeys, 0);
    EXPECT_GT(escapedSlashes, 0);
}

// Map keys outside the protocol's key alphabet (1 to 128 of A-Z a-z 0-9 _ . : -):
// Python writes them, the canonical writer and reader refuse them. The JSON
// module's sorted writer, which has no key rule, gives Python's bytes.
TEST(CanonicalJson, RefusesNonAsciiAndAstralKeysThatPythonWrites) {
    const auto inputs = fixtureLines("python_key_cases.input");
    const auto expected = fixtureLines("python_key_cases.expected");
    ASSERT_EQ(inputs.size(), expected.size());
    ASSERT_FALSE(inputs.isEmpty());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].toStdString());
        auto value = base::readJson(inputs[i]);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(base::writeSortedJson(*value), expected[i]);
        EXPECT_EQ(encodeFailure(*value), "invalid_key");
        EXPECT_EQ(decodeFailure(expected[i]), "invalid_key");
    }
}

TEST(CanonicalJson, SortsKeysByCodeUnitAndEscapesOnlyWhatItMust) {
    EXPECT_EQ(encoded(JsonObject{{"b", "1"}, {"a", "2"}, {"A", "3"}, {"_", "4"}, {"-", "5"}}),
              R"({"-":"5","A":"3","_":"4","a":"2","b":"1"})");
    EXPECT_EQ(encoded(JsonObject{}), "{}");
    EXPECT_EQ(encoded(JsonArray{}), "[]");
    EXPECT_EQ(encoded(QString()), "\"\"");
    EXPECT_EQ(encoded(QString::fromUtf16(u"\u0007\u001f\u007f\u00e9\t/")),
              QByteArray("\"\\u0007\\u001f\x7f\xc3\xa9\\t/\""));
    EXPECT_EQ(encoded(JsonArray{nullptr, true, false}), "[null,true,false]");
}

TEST(CanonicalJson, RefusesWhatHasNoCanonicalForm) {
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    struct Case {
        const char* name;
        JsonValue value;
        const char* code;
    };
    const Case cases[] = {
        {"integer", JsonValue(1), "unsupported_json_value"},
        {"real", JsonValue(1.5), "unsupported_json_value"},
        {"big integer", JsonValue(base::JsonBigInteger{"18446744073709551616"}),
         "unsupported_json_value"},
        {"number deep in a map", JsonObject{{"a", JsonArray{"x", 0}}}, "unsupported_json_value"},
        {"high surrogate at the end", QString(QStringLiteral("ab") + high), "invalid_unicode"},
        {"high surrogate before text", QString(high + QStringLiteral("a")), "invalid_unicode"},
        {"low surrogate alone", QString(QStringLiteral("a") + low), "invalid_unicode"},
        {"empty key", JsonObject{{"", "x"}}, "invalid_key"},
        {"space in key", JsonObject{{"a b", "x"}}, "invalid_key"},
        {"non-ASCII key", JsonObject{{QString::fromUtf16(u"caf\u00e9"), "x"}}, "invalid_key"},
        {"astral key", JsonObject{{QString::fromUtf16(u"\U0001F600"), "x"}}, "invalid_key"},
        {"key of 129 characters", JsonObject{{QString(129, u'k'), "x"}}, "invalid_key"},
        // Keys are all tested before any member of the map is written.
        {"bad key after a bad value", JsonObject{{"a", 1}, {"b c", "x"}}, "invalid_key"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeFailure(c.value), c.code) << c.name;
    }
    EXPECT_EQ(encoded(JsonObject{{QString(128, u'k'), "x"}}).size(), 128 + 8);
}

TEST(CanonicalJson, NestsAtMost32ContainersWhenWritingAndReading) {
    const JsonValue deepest = nestedLists(32, "x");
    const QByteArray bytes = encoded(deepest);
    EXPECT_EQ(bytes, QByteArray(32, '[') + "\"x\"" + QByteArray(32, ']'));
    EXPECT_TRUE(decodeCanonical(bytes).has_value());

    EXPECT_EQ(encodeFailure(nestedLists(33, "x")), "too_deep");
    EXPECT_EQ(encodeFailure(nestedLists(32, JsonObject{})), "too_deep");
    EXPECT_EQ(decodeFailure(QByteArray(33, '[') + "\"x\"" + QByteArray(33, ']')), "too_deep");
    // Brackets inside text do not count, escaped quotes do not end the text.
    EXPECT_TRUE(decodeCanonical("[\"\\\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"]").has_value());
    // Hostile depth is refused before the parser sees it.
    EXPECT_EQ(decodeFailure(QByteArray(100000, '[')), "too_deep");
}

TEST(CanonicalJson, HoldsTheSizeLimitExactly) {
    const QString fits(kCanonicalMaxBytes - 2, u'a');
    const QByteArray bytes = encoded(fits);
    ASSERT_EQ(bytes.size(), kCanonicalMaxBytes);
    auto decoded = decodeCanonical(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded->toString(), fits);

    EXPECT_EQ(encodeFailure(QString(kCanonicalMaxBytes - 1, u'a')), "message_too_large");
    EXPECT_EQ(decodeFailure(QByteArray("\"") + QByteArray(kCanonicalMaxBytes - 1, 'a') + "\""),
              "invalid_bytes");
    // Escapes grow the count past the limit while the text itself would fit.
    EXPECT_EQ(encodeFailure(QString(kCanonicalMaxBytes / 2, u'\n')), "message_too_large");
    // An unpaired surrogate after such escapes: the size bound is met first. After plain text
    // that fits, the surrogate is what fails.
    const QChar high(char16_t(0xD83D));
    EXPECT_EQ(encodeFailure(QString(kCanonicalMaxBytes / 2, u'\n') + high), "message_too_large");
    EXPECT_EQ(encodeFailure(QString(kCanonicalMaxBytes / 4, u'\n') + QString(3, u'a') + high),
              "invalid_unicode");
    EXPECT_EQ(encodeFailure(QString(kCanonicalMaxBytes - 4, u'a') + high), "invalid_unicode");
    // Few code units, but more UTF-8 bytes than allowed.
    EXPECT_EQ(encodeFailure(QString(kCanonicalMaxBytes / 2, QChar(char16_t(0x6771)))),
              "message_too_large");
    // Many small members: the running count stops the writer too.
    JsonArray many;
    for (int i = 0; i < 300000; ++i) {
        many.append("abc");
    }
    EXPECT_EQ(encodeFailure(many), "message_too_large");
}

TEST(CanonicalJson, ReadsOnlyTheCanonicalBytesOfAValue) {
    const QByteArray valid = R"({"a":"x","b":["y",null]})";
    ASSERT_TRUE(decodeCanonical(valid).has_value());
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* code;
    };
    const Case cases[] = {
        {"space after a colon", R"({"a": "x","b":["y",null]})", "noncanonical_json"},
        {"leading space", R"( {"a":"x"})", "noncanonical_json"},
        {"trailing newline", "{\"a\":\"x\"}\n", "noncanonical_json"},
        {"keys swapped", R"({"b":["y",null],"a":"x"})", "noncanonical_json"},
        {"repeated key", R"({"a":"x","a":"x"})", "noncanonical_json"},
        {"escaped slash", R"({"a":"\/"})", "noncanonical_json"},
        {"escaped plain letter", R"({"a":"\u0061"})", "noncanonical_json"},
        {"upper-case hex escape", R"({"a":"\u001F"})", "noncanonical_json"},
        {"escaped non-ASCII", R"("\u00e9")", "noncanonical_json"},
        {"escaped surrogate pair", R"("\ud83d\ude00")", "noncanonical_json"},
        {"number", "1", "unsupported_json_value"},
        {"number in a map", R"({"a":0})", "unsupported_json_value"},
        {"huge number", "1e400", "unsupported_json_value"},
        {"integer beyond 64 bits", "[123456789012345678901234567890]", "unsupported_json_value"},
        {"lone high surrogate escape", R"("\ud800")", "invalid_unicode"},
        {"lone low surrogate escape", R"(["a","\udc00"])", "invalid_unicode"},
        {"truncated", R"({"a":"x")", "invalid_json"},
        {"bad literal", "nul", "invalid_json"},
        {"leading zero", "01", "invalid_json"},
        {"unknown escape", R"("\x")", "invalid_json"},
        {"raw control character", "\"\x01\"", "invalid_json"},
        {"empty input", "", "invalid_json"},
        {"two values", "nullnull", "invalid_json"},
        {"invalid UTF-8", "\"\xc3\x28\"", "invalid_bytes"},
        {"overlong UTF-8", "\"\xc0\xaf\"", "invalid_bytes"},
        {"UTF-8 surrogate", "\"\xed\xa0\x80\"", "invalid_bytes"},
        {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", "invalid_bytes"},
        {"byte order mark", "\xef\xbb\xbf\"a\"", "invalid_json"},
        {"minus alone", "-", "invalid_json"},
        {"point without digits", "[1.]", "invalid_json"},
        {"minus zero", "-0", "unsupported_json_value"},
        {"trailing comma", R"({"a":"x",})", "invalid_json"},
        {"closing bracket too many", R"({"a":"x"}})", "invalid_json"},
        {"unterminated text", R"(["a)", "invalid_json"},
        {"upper-case literal", "[nulL]", "invalid_json"},
        {"escaped delete", R"("\u007f")", "noncanonical_json"},
        {"escaped backspace", R"("\u0008")", "noncanonical_json"},
        {"escaped key letter", R"({"\u0061":"x"})", "noncanonical_json"},
        {"keys sharing a prefix swapped", R"({"ab":"x","a":"y"})", "noncanonical_json"},
        {"upper-case key after lower-case", R"({"a":"x","A":"y"})", "noncanonical_json"},
        {"key of 129 characters", "{\"" + QByteArray(129, 'k') + "\":\"x\"}", "invalid_key"},
        {"escaped non-ASCII key", R"({"\u00e9":"x"})", "invalid_key"},
        // The first rule broken decides: bytes, then depth, then the reader's first fault in
        // text order, then the writer's first fault in key order, and only then the form.
        {"invalid UTF-8 inside too deep", QByteArray(40, '[') + "\"\xff\"", "invalid_bytes"},
        {"too deep after a syntax error", "\"\\x\"" + QByteArray(33, '['), "too_deep"},
        {"syntax error after a number", R"([0,"\x"])", "invalid_json"},
        {"huge number before a syntax error", R"([1e400,"\x"])", "unsupported_json_value"},
        {"lone surrogate after a number", R"([0,"\udc00"])", "invalid_unicode"},
        {"repeated key after a number", R"({"a":0,"b":"x","b":"y"})", "noncanonical_json"},
        {"repeated bad key", R"({"a b":"x","a b":"y"})", "noncanonical_json"},
        {"bad key behind a number in key order", R"({"b":0,"a":{"x y":"1"}})", "invalid_key"},
        {"number before a bad key in key order", R"({"a":0,"b":{"x y":"1"}})",
         "unsupported_json_value"},
        {"bad key after a number of the same map", R"({"a":0,"b c":"x"})", "invalid_key"},
        {"spaces around a bad key", R"({ "a b" : "x" })", "invalid_key"},
        {"escaped text before a number", R"(["\u00e9",0])", "unsupported_json_value"},
        {"spaces around a number", R"([ "a" , 0 ])", "unsupported_json_value"},
        {"keys swapped before a number", R"({"b":"x","a":"y","c":0})", "unsupported_json_value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeFailure(c.bytes), c.code) << c.name;
    }
}

TEST(CanonicalJson, DecodedValuesAreFrozenAndTopLevelScalarsAreAllowed) {
    auto text = decodeCanonical("\"hello\"");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text->toString(), "hello");
    auto null = decodeCanonical("null");
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->isNull());

    auto map = decodeCanonical(R"({"-":"1","A":"2","a":{"x":[],"y":{}}})");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->toObject()->keys(), (QList<QString>{"-", "A", "a"}));
}

TEST(CanonicalJson, FreezeSortsKeysDeeplyAndValidatesFirst) {
    const JsonValue value =
        JsonObject{{"b", JsonArray{JsonObject{{"z", "1"}, {"y", "2"}}}}, {"a", nullptr}};
    auto frozen = freezeCanonical(value);
    ASSERT_TRUE(frozen.has_value());
    EXPECT_EQ(frozen->toObject()->keys(), (QList<QString>{"a", "b"}));
    const auto& inner = *frozen->toObject()->find("b")->toArray()->front().toObject();
    EXPECT_EQ(inner.keys(), (QList<QString>{"y", "z"}));
    EXPECT_EQ(encoded(*frozen), encoded(value));
    // Equal content, equal frozen value, whatever the insertion order.
    EXPECT_EQ(*frozen, *freezeCanonical(JsonObject{
                           {"a", nullptr}, {"b", JsonArray{JsonObject{{"y", "2"}, {"z", "1"}}}}}));

    auto refused = freezeCanonical(JsonObject{{"a", 1}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "unsupported_json_value");
}

// A deterministic value of nearly 1 MiB of canonical bytes that passes every string form the
// writer knows (escapes, two-, three- and four-byte characters, the last BMP characters),
// maps with keys in no order, nested lists and maps, and the three literals.
JsonValue largeGeneratedValue() {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state](std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    static const char16_t kPieces[][8] = {
        u"a",          u"Zq",         u" ",      u"\"",     u"\\",     u"\n",     u"\u0001",
        u"\u001f",     u"\u007f",     u"\u00e9", u"\u07ff", u"\u0800", u"\u6771", u"\uffff",
        u"\U0001F3E1", u"\U0010FFFF", u"/",      u"\t\r",   u"\b\f"};
    static const char kKeyAlphabet[] = "ABCXYZabcxyz0189_.:-";
    auto text = [&] {
        QString out;
        const std::uint32_t pieces = next(12);
        for (std::uint32_t i = 0; i < pieces; ++i) {
            out += QString::fromUtf16(kPieces[next(std::size(kPieces))]);
        }
        return out;
    };
    auto key = [&] {
        QString out;
        const std::uint32_t length = 1 + next(9);
        for (std::uint32_t i = 0; i < length; ++i) {
            out += QLatin1Char(kKeyAlphabet[next(sizeof kKeyAlphabet - 1)]);
        }
        return out;
    };
    std::function<JsonValue(int)> make = [&](int depth) -> JsonValue {
        const std::uint32_t kind = next(depth >= 5 ? 5 : 8);
        switch (kind) {
            case 0:
                return JsonValue();
            case 1:
                return JsonValue(next(2) == 0);
            case 2:
            case 3:
            case 4:
                return JsonValue(text());
            case 5: {
                JsonArray list;
                const std::uint32_t size = next(6);
                for (std::uint32_t i = 0; i < size; ++i) {
                    list.append(make(depth + 1));
                }
                return JsonValue(std::move(list));
            }
            default: {
                JsonObject map;
                const std::uint32_t size = next(7);
                for (std::uint32_t i = 0; i < size; ++i) {
                    map.insert(key(), make(depth + 1));
                }
                return JsonValue(std::move(map));
            }
        }
    };
    JsonArray records;
    for (qsizetype written = 0; written < 1'000'000;) {
        JsonObject record;
        for (int m = 0; m < 4; ++m) {
            record.insert(key(), make(1));
        }
        written += base::writeSortedJson(record).size() + 1;
        records.append(JsonValue(std::move(record)));
    }
    const auto count = records.size();
    return JsonObject{{"records", std::move(records)}, {"count", QString::number(count)}};
}

TEST(CanonicalJson, KeepsTheBytesOfALargeGeneratedValue) {
    const JsonValue value = largeGeneratedValue();
    const QByteArray bytes = encoded(value);
    EXPECT_EQ(bytes.size(), 1'000'099);
    EXPECT_EQ(base::Sha256::hexDigest(bytes).toStdString(),
              "edcca317b39d41cf834c85b27efec6b366d27cb679faeec2e6fbbcd5cab220cd");
    EXPECT_EQ(contentDigest(u"operation", value).value().toStdString(),
              "b69bfe5ce8537a87414d1b9293beff61b13a71fee38aeb4a9f1d5a197b500db8");
    EXPECT_EQ(bytes, base::writeSortedJson(value));

    auto decoded = decodeCanonical(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
    EXPECT_EQ(*decoded, freezeCanonical(value).value());
}

// Maps of every size round-trip, including ones too large to build member by member, and a fault
// deep inside a large map is still named.
TEST(CanonicalJson, ReadsMapsOfManyMembersBack) {
    for (const int size : {1, 31, 32, 33, 500}) {
        SCOPED_TRACE(size);
        JsonObject map;
        for (int i = size - 1; i >= 0; --i) {
            map.insert(QStringLiteral("k%1").arg(i), JsonArray{QString::number(i), nullptr});
        }
        const JsonValue value = JsonArray{JsonObject{{"inner", map}}, map};
        const QByteArray bytes = encoded(value);
        auto decoded = decodeCanonical(bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
        EXPECT_EQ(*decoded, freezeCanonical(value).value());

        QByteArray spoiled = bytes;
        spoiled.replace("null]}]", "0]}]");
        EXPECT_EQ(decodeFailure(spoiled), "unsupported_json_value");
    }
}

TEST(CanonicalJson, AgreesWithTheSortedWriterOfTheJsonModule) {
    const JsonValue value =
        JsonObject{{"z", JsonArray{"\x01", QString::fromUtf16(u"\u2028\U0001F600\u00e9"), nullptr}},
                   {"A", JsonObject{{"c", true}, {"b", "\\\""}}},
                   {"_", ""}};
    EXPECT_EQ(encoded(value), base::writeSortedJson(value));
}

}  // namespace
}  // namespace corvel::sync
