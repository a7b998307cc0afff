#pragma once

#include "corvel_engine/scalars/scalar_failure.h"

#include <QHashFunctions>
#include <QString>

#include <compare>

namespace corvel::engine {

// A three-letter code that is in the currency catalog; exists only through parse.
class CurrencyCode {
public:
    // Operation "currency_code_parse": `invalidCurrencyCode` unless exactly
    // three ASCII upper-case letters, `missingCurrencyMetadata` when not cataloged.
    static ScalarResult<CurrencyCode> parse(const QString& text);

    const QString& text() const { return text_; }
    int compareTo(const CurrencyCode& other) const;
    QString toString() const { return text_; }

    friend bool operator==(const CurrencyCode&, const CurrencyCode&) = default;
    friend std::strong_ordering operator<=>(const CurrencyCode& a, const CurrencyCode& b) {
        return a.compareTo(b) <=> 0;
    }

private:
    explicit CurrencyCode(QString text) : text_(std::move(text)) {}
    QString text_;
};

inline size_t qHash(const CurrencyCode& code, size_t seed = 0) {
    return qHash(code.text(), seed);
}

}  // namespace corvel::engine
