#include "corvel_base/numbers/big_integer.h"
#include "corvel_base/numbers/big_rational.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <utility>

namespace corvel::base {
namespace {

const BigInteger kTwoTo64("18446744073709551616");

TEST(BigIntegerTest, ArithmeticTruncatesTowardZeroBeyond64Bits) {
    struct Case {
        BigInteger a;
        BigInteger b;
        const char* sum;
        const char* difference;
        const char* product;
        const char* quotient;
        const char* remainder;
    };
    const Case cases[] = {
        {7, 2, "9", "5", "14", "3", "1"},
        {-7, 2, "-5", "-9", "-14", "-3", "-1"},
        {7, -2, "5", "9", "-14", "-3", "1"},
        {kTwoTo64, -3, "18446744073709551613", "18446744073709551619", "-55340232221128654848",
         "-6148914691236517205", "1"},
        {LONG_MIN, -1, "-9223372036854775809", "-9223372036854775807", "9223372036854775808",
         "9223372036854775808", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((c.a + c.b).toStdString(), c.sum);
        EXPECT_EQ((c.a - c.b).toStdString(), c.difference);
        EXPECT_EQ((c.a * c.b).toStdString(), c.product);
        EXPECT_EQ((c.a / c.b).toStdString(), c.quotient);
        EXPECT_EQ((c.a % c.b).toStdString(), c.remainder);
    }
}

TEST(BigIntegerTest, ComparesSignsAndConverts) {
    EXPECT_LT(BigInteger(-1), 0);
    EXPECT_GT(kTwoTo64, BigInteger(ULONG_MAX));
    EXPECT_EQ(BigInteger(ULONG_MAX) + 1, kTwoTo64);
    EXPECT_EQ(sgn(-kTwoTo64), -1);
    EXPECT_EQ(sgn(BigInteger()), 0);
    EXPECT_EQ(abs(-kTwoTo64), kTwoTo64);
    EXPECT_EQ(BigInteger(LONG_MIN).toLong(), LONG_MIN);
    EXPECT_EQ(BigInteger("-0").toStdString(), "0");
    EXPECT_EQ(BigInteger("ff", 16), 255);
    EXPECT_DOUBLE_EQ(kTwoTo64.toDouble(), 18446744073709551616.0);
    EXPECT_THROW(BigInteger("12a"), std::invalid_argument);
    EXPECT_THROW(BigInteger(""), std::invalid_argument);
}

TEST(BigIntegerTest, CopiesAndMovesKeepValuesApart) {
    BigInteger a = kTwoTo64;
    BigInteger b = a;
    b += 1;
    EXPECT_EQ(a, kTwoTo64);
    BigInteger c = std::move(b);
    EXPECT_EQ(c, kTwoTo64 + 1);
    b = c;  // a moved-from value is usable again
    EXPECT_EQ(b, c);
    a = std::move(c);
    EXPECT_EQ(a, kTwoTo64 + 1);
}

TEST(BigRationalTest, KeepsLowestTermsWithPositiveDenominator) {
    EXPECT_EQ(BigRational(125, 100), BigRational(5, 4));
    EXPECT_EQ(BigRational(3, -6).numerator(), -1);
    EXPECT_EQ(BigRational(3, -6).denominator(), 2);
    EXPECT_EQ(BigRational(0, -7), BigRational(0, 1));
    EXPECT_DOUBLE_EQ(BigRational(-5, 4).toDouble(), -1.25);
}

}  // namespace
}  // namespace corvel::base
