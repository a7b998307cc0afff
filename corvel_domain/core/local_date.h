#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <compare>
#include <expected>
#include <utility>

class QDateTime;

namespace corvel::domain {

// A calendar date without time or zone, held as its "YYYY-MM-DD" text (years 0000..9999,
// proleptic Gregorian, year 0000 a leap year). The text's code-unit order is calendar order.
class LocalDate {
public:
    // The date holding the text itself when it is a real calendar date in that form; otherwise
    // the format error "Invalid local calendar date.".
    static std::expected<LocalDate, DomainError> parse(QStringView text);

    // The date of the value's own calendar fields, as the caller made it (no zone conversion).
    // Throws ArgumentError ("dateTime") for an invalid value or a year outside 0..9999.
    static LocalDate fromDateTime(const QDateTime& dateTime);

    const QString& text() const { return text_; }

    int compareTo(const LocalDate& other) const;
    bool isBefore(const LocalDate& other) const { return compareTo(other) < 0; }
    bool isAfter(const LocalDate& other) const { return compareTo(other) > 0; }

    friend bool operator==(const LocalDate& a, const LocalDate& b) { return a.text_ == b.text_; }
    friend std::strong_ordering operator<=>(const LocalDate& a, const LocalDate& b) {
        return a.compareTo(b) <=> 0;
    }

private:
    explicit LocalDate(QString text) : text_(std::move(text)) {}

    QString text_;
};

inline size_t qHash(const LocalDate& date, size_t seed = 0) noexcept {
    return qHash(date.text(), seed);
}

}  // namespace corvel::domain
