#include "corvel_sync_protocol/canonical/canonical_writer.h"

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::sync {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

// Keys are checked several units at a time: put every ASCII unit, and units whose low byte is a
// key unit, at every position of keys of each length up to two blocks and at the longest length.
TEST(CanonicalWriter, HoldsKeysToTheirAlphabetAtEveryPosition) {
    std::vector<char16_t> units;
    for (char16_t unit = 0; unit < 0x80; ++unit) {
        units.push_back(unit);
    }
    for (const char16_t unit : {0x00C1, 0x012D, 0x0141, 0x2D30, 0x4161, 0xD83D, 0xFF21}) {
        units.push_back(unit);
    }
    std::vector<qsizetype> lengths;
    for (qsizetype length = 1; length <= 17; ++length) {
        lengths.push_back(length);
    }
    lengths.push_back(128);
    for (const qsizetype length : lengths) {
        for (qsizetype at = 0; at<length; at += length> 17 ? 7 : 1) {
            for (const char16_t unit : units) {
                QString key(length, u'k');
                key[at] = QChar(unit);
                const JsonValue value = JsonObject{{key, "x"}};
                const auto bytes = canonicalBytes(value);
                if (isCanonicalKeyUnit(unit)) {
                    ASSERT_TRUE(bytes.has_value()) << length << " " << at << " " << int(unit);
                    EXPECT_EQ(*bytes, "{\"" + key.toLatin1() + "\":\"x\"}");
                    // The quick writer takes it rather than leave it to the exact one.
                    EXPECT_EQ(tryWriteCanonical(value), *bytes);
                } else {
                    ASSERT_FALSE(bytes.has_value()) << length << " " << at << " " << int(unit);
                    EXPECT_EQ(bytes.error().code, "invalid_key");
                }
            }
        }
    }
}

// Maps in order are only checked, others sorted: keys that tie on their first four units, are
// prefixes of each other, or are shorter than four units.
TEST(CanonicalWriter, SortsKeysThatShareTheirFirstUnits) {
    const JsonValue value = JsonObject{
        {"abcd2", "1"}, {"abcd", "2"}, {"abcd10", "3"}, {"ab", "4"},
        {"abc", "5"},   {"a", "6"},    {"B", "7"},      {"abce", "8"},
    };
    const QByteArray expected =
        R"({"B":"7","a":"6","ab":"4","abc":"5","abcd":"2","abcd10":"3","abcd2":"1","abce":"8"})";
    EXPECT_EQ(tryWriteCanonical(value), expected);
    JsonObject many;
    for (int i = 40; i >= 0; --i) {
        many.insert(QStringLiteral("key%1").arg(i % 7) + QString(i / 7, u'z'), JsonArray{});
    }
    const auto bytes = tryWriteCanonical(many);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, canonicalBytes(freezeCanonical(many).value()).value());
    EXPECT_TRUE(bytes->startsWith(R"({"key0":[],"key0z":[],"key0zz":[])"));
}

}  // namespace
}  // namespace corvel::sync
