#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace corvel::base {

// An arbitrary-precision signed integer. The arithmetic lives out of line so
// that this header stays free of the GMP C++ headers, which are costly to parse
// in every unit that only passes values along; units that need GMP itself use
// big_integer_gmp.h. Division and remainder truncate toward zero.
class BigInteger {
public:
    BigInteger() noexcept;
    BigInteger(int value) : BigInteger(static_cast<long>(value)) {}
    BigInteger(unsigned value) : BigInteger(static_cast<unsigned long>(value)) {}
    BigInteger(long value);
    BigInteger(unsigned long value);
    BigInteger(long long value) : BigInteger(static_cast<long>(value)) {}
    BigInteger(unsigned long long value) : BigInteger(static_cast<unsigned long>(value)) {}
    // Decimal (or another base) digits with an optional leading '-';
    // std::invalid_argument when they are not.
    explicit BigInteger(const std::string& digits, int base = 10);
    explicit BigInteger(const char* digits, int base = 10)
        : BigInteger(std::string(digits), base) {}

    BigInteger(const BigInteger& other);
    BigInteger(BigInteger&& other) noexcept;
    BigInteger& operator=(const BigInteger& other);
    BigInteger& operator=(BigInteger&& other) noexcept;
    ~BigInteger();

    int sign() const;
    // The low bits when the value does not fit, as GMP's get_si / get_ui.
    long toLong() const;
    unsigned long toUnsignedLong() const;
    double toDouble() const;
    std::string toStdString(int base = 10) const;

    BigInteger& operator+=(const BigInteger& other);
    BigInteger& operator-=(const BigInteger& other);
    BigInteger& operator*=(const BigInteger& other);
    BigInteger& operator/=(const BigInteger& other);
    BigInteger& operator%=(const BigInteger& other);

    friend BigInteger operator+(BigInteger a, const BigInteger& b) { return a += b; }
    friend BigInteger operator-(BigInteger a, const BigInteger& b) { return a -= b; }
    friend BigInteger operator*(BigInteger a, const BigInteger& b) { return a *= b; }
    friend BigInteger operator/(BigInteger a, const BigInteger& b) { return a /= b; }
    friend BigInteger operator%(BigInteger a, const BigInteger& b) { return a %= b; }
    friend BigInteger operator-(BigInteger a) {
        a.negate();
        return a;
    }

    friend bool operator==(const BigInteger& a, const BigInteger& b) { return compare(a, b) == 0; }
    friend bool operator==(const BigInteger& a, long b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) {
        return compare(a, b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const BigInteger& a, long b) {
        return compare(a, b) <=> 0;
    }

    friend int sgn(const BigInteger& value) { return value.sign(); }
    friend BigInteger abs(BigInteger value) {
        if (value.sign() < 0) {
            value.negate();
        }
        return value;
    }

private:
    friend struct BigIntegerAccess;

    static int compare(const BigInteger& a, const BigInteger& b);
    static int compare(const BigInteger& a, long b);
    void negate();

    // Room for GMP's mpz_t (two ints and a limb pointer), kept opaque here;
    // big_integer.cpp checks that the size and alignment match.
    alignas(void*) unsigned char storage_[2 * sizeof(int) + sizeof(void*)];
};

}  // namespace corvel::base
