#include "corvel_sync_protocol/values/ranking_display_decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::sync {
namespace {

TEST(RankingDisplayDecimal, RoundsHalfUpToHundredthsAndMarksInexactValues) {
    struct Case {
        const char* numerator;
        const char* denominator;
        const char* expected;
    };
    const Case cases[] = {
        {"7", "2", "3.5"},
        {"6", "3", "2"},
        {"1", "4", "0.25"},
        {"0", "5", "0"},
        {"10", "3", "\u2248 3.33"},
        {"2", "3", "\u2248 0.67"},
        {"1", "8", "\u2248 0.13"},  // 0.125 rounds half up
        {"-1", "8", "\u2248 -0.13"},
        {"-1", "3", "\u2248 -0.33"},
        {"-7", "2", "-3.5"},
        {"-1", "1000", "\u2248 0"},
        {"199", "200", "\u2248 1"},
        // Beyond 64 bits.
        {"100000000000000000000000000001", "10", "10000000000000000000000000000.1"},
        {"100000000000000000000000000001", "3", "\u2248 33333333333333333333333333333.67"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            rankingDisplayDecimal(base::BigInteger(c.numerator), base::BigInteger(c.denominator))
                .toStdString(),
            c.expected)
            << c.numerator << "/" << c.denominator;
    }
}

TEST(RankingDisplayDecimal, RequiresAPositiveDenominator) {
    EXPECT_THROW(rankingDisplayDecimal(1, 0), std::invalid_argument);
    EXPECT_THROW(rankingDisplayDecimal(1, -3), std::invalid_argument);
}

}  // namespace
}  // namespace corvel::sync
