#include "corvel_domain/core/local_date.h"

#include <QDateTime>

#include <chrono>

namespace corvel::domain {

namespace {

bool isDateDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

int digitsValue(QStringView text) {
    int value = 0;
    for (QChar c : text) {
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// ^\d{4}-\d{2}-\d{2}$ with ASCII digits only.
bool hasDateShape(QStringView text) {
    if (text.size() != 10) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != QChar(u'-') : !isDateDigit(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<LocalDate, DomainError> LocalDate::parse(QStringView text) {
    if (hasDateShape(text)) {
        const std::chrono::year_month_day date{
            std::chrono::year{digitsValue(text.sliced(0, 4))},
            std::chrono::month{static_cast<unsigned>(digitsValue(text.sliced(5, 2)))},
            std::chrono::day{static_cast<unsigned>(digitsValue(text.sliced(8, 2)))}};
        if (date.ok()) {
            return LocalDate(text.toString());
        }
    }
    return std::unexpected(DomainError::format(QStringLiteral("Invalid local calendar date.")));
}

LocalDate LocalDate::fromDateTime(const QDateTime& dateTime) {
    const QDate date = dateTime.date();
    if (!dateTime.isValid() || !date.isValid()) {
        throw ArgumentError(QStringLiteral("dateTime"),
                            QStringLiteral("Must be a valid date-time."));
    }
    // QDate has no year 0: its year -1 is the year before 0001, which is year 0000 here.
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    if (year < 0 || year > 9999) {
        throw ArgumentError(QStringLiteral("dateTime"),
                            QStringLiteral("The year must lie between 0 and 9999."),
                            QString::number(year));
    }
    const QChar zero(u'0');
    return LocalDate(QStringLiteral("%1-%2-%3")
                         .arg(year, 4, 10, zero)
                         .arg(date.month(), 2, 10, zero)
                         .arg(date.day(), 2, 10, zero));
}

int LocalDate::compareTo(const LocalDate& other) const {
    return QString::compare(text_, other.text_, Qt::CaseSensitive);
}

}  // namespace corvel::domain
