#include "corvel_base/numbers/big_integer.h"

#include "corvel_base/numbers/big_integer_gmp.h"

#include <new>
#include <stdexcept>

namespace corvel::base {

static_assert(sizeof(__mpz_struct) == sizeof(BigInteger), "BigInteger must hold exactly an mpz_t");
static_assert(alignof(__mpz_struct) <= alignof(BigInteger), "BigInteger must align an mpz_t");
static_assert(sizeof(long) == sizeof(std::int64_t), "conversions assume a 64-bit long");

mpz_ptr BigIntegerAccess::get(BigInteger& value) {
    return std::launder(reinterpret_cast<__mpz_struct*>(value.storage_));
}

mpz_srcptr BigIntegerAccess::get(const BigInteger& value) {
    return std::launder(reinterpret_cast<const __mpz_struct*>(value.storage_));
}

BigInteger::BigInteger() noexcept {
    mpz_init(new (storage_) __mpz_struct);
}

BigInteger::BigInteger(long value) {
    mpz_init_set_si(new (storage_) __mpz_struct, value);
}

BigInteger::BigInteger(unsigned long value) {
    mpz_init_set_ui(new (storage_) __mpz_struct, value);
}

BigInteger::BigInteger(const std::string& digits, int base) {
    mpz_ptr self = new (storage_) __mpz_struct;
    if (mpz_init_set_str(self, digits.c_str(), base) != 0) {
        mpz_clear(self);
        throw std::invalid_argument("BigInteger: not a number in the given base");
    }
}

BigInteger::BigInteger(const BigInteger& other) {
    mpz_init_set(new (storage_) __mpz_struct, gmp(other));
}

// GMP's mpz_init does not allocate, so a move leaves the source a valid zero.
BigInteger::BigInteger(BigInteger&& other) noexcept : BigInteger() {
    mpz_swap(gmp(*this), gmp(other));
}

BigInteger& BigInteger::operator=(const BigInteger& other) {
    mpz_set(gmp(*this), gmp(other));
    return *this;
}

BigInteger& BigInteger::operator=(BigInteger&& other) noexcept {
    mpz_swap(gmp(*this), gmp(other));
    return *this;
}

BigInteger::~BigInteger() {
    mpz_clear(gmp(*this));
}

int BigInteger::sign() const {
    return mpz_sgn(gmp(*this));
}

long BigInteger::toLong() const {
    return mpz_get_si(gmp(*this));
}

unsigned long BigInteger::toUnsignedLong() const {
    return mpz_get_ui(gmp(*this));
}

double BigInteger::toDouble() const {
    return mpz_get_d(gmp(*this));
}

std::string BigInteger::toStdString(int base) const {
    std::string text(mpz_sizeinbase(gmp(*this), base) + 2, '\0');
    mpz_get_str(text.data(), base, gmp(*this));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

BigInteger& BigInteger::operator+=(const BigInteger& other) {
    mpz_add(gmp(*this), gmp(*this), gmp(other));
    return *this;
}

BigInteger& BigInteger::operator-=(const BigInteger& other) {
    mpz_sub(gmp(*this), gmp(*this), gmp(other));
    return *this;
}

BigInteger& BigInteger::operator*=(const BigInteger& other) {
    mpz_mul(gmp(*this), gmp(*this), gmp(other));
    return *this;
}

BigInteger& BigInteger::operator/=(const BigInteger& other) {
    mpz_tdiv_q(gmp(*this), gmp(*this), gmp(other));
    return *this;
}

BigInteger& BigInteger::operator%=(const BigInteger& other) {
    mpz_tdiv_r(gmp(*this), gmp(*this), gmp(other));
    return *this;
}

void BigInteger::negate() {
    mpz_neg(gmp(*this), gmp(*this));
}

int BigInteger::compare(const BigInteger& a, const BigInteger& b) {
    return mpz_cmp(gmp(a), gmp(b));
}

int BigInteger::compare(const BigInteger& a, long b) {
    return mpz_cmp_si(gmp(a), b);
}

}  // namespace corvel::base
