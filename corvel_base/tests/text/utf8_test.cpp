#include "corvel_base/text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::base {
namespace {

// The edges of RFC 3629 on both sides: the first and last sequence of each length, the
// overlong forms just below them, the surrogates and the first point above U+10FFFF.
TEST(Utf8Text, StrictDecodingAtEveryBoundary) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool strict;
        char32_t point;  // of the whole text when it is one sequence
    };
    const std::vector<Case> cases = {
        {"empty", "", true, 0},
        {"ascii", "a\x7f", true, 0},
        {"first_two_byte", "\xc2\x80", true, 0x80},
        {"overlong_two_byte", "\xc1\xbf", false, 0},
        {"last_two_byte", "\xdf\xbf", true, 0x7FF},
        {"overlong_three_byte", "\xe0\x9f\xbf", false, 0},
        {"first_three_byte", "\xe0\xa0\x80", true, 0x800},
        {"last_before_surrogates", "\xed\x9f\xbf", true, 0xD7FF},
        {"encoded_surrogate", "\xed\xa0\x80", false, 0},
        {"overlong_four_byte", "\xf0\x8f\xbf\xbf", false, 0},
        {"first_four_byte", "\xf0\x90\x80\x80", true, 0x10000},
        {"last_point", "\xf4\x8f\xbf\xbf", true, 0x10FFFF},
        {"above_last_point", "\xf4\x90\x80\x80", false, 0},
        {"lead_f5", "\xf5\x80\x80\x80", false, 0},
        {"cut_short", "\xe2\x82", false, 0},
        {"bad_continuation", "\xe2\x28\xa1", false, 0},
        {"lone_continuation", "a\x80", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isStrictUtf8(c.bytes), c.strict);
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.constData());
        if (c.point != 0) {
            char32_t point = 0;
            EXPECT_EQ(decodeUtf8(p, p + c.bytes.size(), point), c.bytes.size());
            EXPECT_EQ(point, c.point);
        }
    }
}

}  // namespace
}  // namespace corvel::base
