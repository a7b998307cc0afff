#include "corvel_engine/rates/plain_json_units.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvel::engine;

namespace {

struct PlainUnitsCase {
    const char* name;
    std::u16string text;
    qsizetype plain;  // how many leading units are copied
};

TEST(PlainJsonUnitsTest, CopiesExactlyTheLeadingUnitsJsonWritesAsThemselves) {
    const std::u16string eight = u"abcdefgh";
    const std::u16string cases16 = eight + u"ijklmnop";
    const std::vector<PlainUnitsCase> cases = {
        {"empty", u"", 0},
        {"short", u"p-1", 3},
        {"one block", eight, 8},
        {"block and tail", eight + u"xyz", 11},
        {"two blocks", cases16, 16},
        {"edges of the range", std::u16string(u" ~") + char16_t{0x7F} + u"!#[]{}", 9},
        {"quote in a block", u"abc\"defgh", 3},
        {"backslash in the tail", eight + u"ab\\", 10},
        {"control unit", u"ab" + std::u16string(1, char16_t{0x1F}) + u"cdefghij", 2},
        {"first wide unit", u"abcdefg" + std::u16string(1, char16_t{0x80}), 7},
        {"wide unit in a block", eight + u"caf\u00e9 house", 11},
        {"unit that wraps past 0x7FFF", u"abcd" + std::u16string(1, char16_t{0x8010}) + u"efg", 4},
        {"top unit", std::u16string(1, char16_t{0xFFFF}) + eight, 0},
    };
    for (const PlainUnitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(c.text.size(), '\0');
        const qsizetype copied =
            copyPlainJsonUnits(c.text.data(), static_cast<qsizetype>(c.text.size()), out.data());
        ASSERT_EQ(copied, c.plain);
        for (qsizetype i = 0; i < copied; ++i) {
            EXPECT_EQ(static_cast<char16_t>(static_cast<unsigned char>(out[i])), c.text[i]);
        }
    }
}

}  // namespace
