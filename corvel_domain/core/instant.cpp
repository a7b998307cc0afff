#include "corvel_domain/core/instant.h"

#include <chrono>
#include <optional>

namespace corvel::domain {

namespace {

constexpr std::int64_t microsecondsPerSecond = 1'000'000;
constexpr std::int64_t microsecondsPerDay = 86'400 * microsecondsPerSecond;

QString invalidInstantMessage() {
    return QStringLiteral("Invalid UTC instant.");
}

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) {
        --quotient;
    }
    return quotient;
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads `count` ASCII digits at `position`; nullopt when any is not a digit.
std::optional<int> readDigits(QStringView text, qsizetype position, qsizetype count) {
    if (position + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (qsizetype i = position; i < position + count; ++i) {
        if (!isAsciiDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

bool hasChar(QStringView text, qsizetype position, char16_t expected) {
    return position < text.size() && text[position].unicode() == expected;
}

}  // namespace

Instant Instant::fromMicrosecondsSinceEpoch(std::int64_t microseconds) {
    if (microseconds < minimumMicroseconds || microseconds > maximumMicroseconds) {
        throw ArgumentError(QStringLiteral("microseconds"),
                            QStringLiteral("Must lie within the years 0000 to 9999."),
                            QString::number(microseconds));
    }
    return Instant(microseconds);
}

Instant Instant::now() {
    const auto now =
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    return fromMicrosecondsSinceEpoch(now.time_since_epoch().count());
}

std::expected<Instant, DomainError> Instant::parse(QStringView text) {
    const auto fail = [] { return std::unexpected(DomainError::format(invalidInstantMessage())); };
    const auto year = readDigits(text, 0, 4);
    const auto month = readDigits(text, 5, 2);
    const auto day = readDigits(text, 8, 2);
    const auto hour = readDigits(text, 11, 2);
    const auto minute = readDigits(text, 14, 2);
    const auto second = readDigits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !hasChar(text, 4, u'-') ||
        !hasChar(text, 7, u'-') || !hasChar(text, 10, u'T') || !hasChar(text, 13, u':') ||
        !hasChar(text, 16, u':')) {
        return fail();
    }
    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return fail();
    }

    qsizetype position = 19;
    std::int64_t fraction = 0;
    if (hasChar(text, position, u'.')) {
        ++position;
        qsizetype digits = 0;
        while (position < text.size() && isAsciiDigit(text[position])) {
            if (++digits > 6) {
                return fail();  // finer than a microsecond would be lost
            }
            fraction = fraction * 10 + (text[position].unicode() - u'0');
            ++position;
        }
        if (digits == 0) {
            return fail();
        }
        for (qsizetype i = digits; i < 6; ++i) {
            fraction *= 10;
        }
    }

    std::int64_t offsetMinutes = 0;
    if (hasChar(text, position, u'Z')) {
        ++position;
    } else if (hasChar(text, position, u'+') || hasChar(text, position, u'-')) {
        const bool negative = text[position].unicode() == u'-';
        const auto offsetHour = readDigits(text, position + 1, 2);
        const auto offsetMinute = readDigits(text, position + 4, 2);
        if (!offsetHour || !offsetMinute || !hasChar(text, position + 3, u':') ||
            *offsetHour > 23 || *offsetMinute > 59) {
            return fail();
        }
        offsetMinutes = *offsetHour * 60 + *offsetMinute;
        if (negative) {
            offsetMinutes = -offsetMinutes;
        }
        position += 6;
    } else {
        return fail();
    }
    if (position != text.size()) {
        return fail();
    }

    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    const std::int64_t seconds = *hour * 3600 + *minute * 60 + *second - offsetMinutes * 60;
    const std::int64_t microseconds =
        days * microsecondsPerDay + seconds * microsecondsPerSecond + fraction;
    if (microseconds < minimumMicroseconds || microseconds > maximumMicroseconds) {
        return fail();
    }
    return Instant(microseconds);
}

QString Instant::toCanonicalText() const {
    const std::int64_t days = floorDiv(microseconds_, microsecondsPerDay);
    const std::int64_t withinDay = microseconds_ - days * microsecondsPerDay;
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    const std::int64_t seconds = withinDay / microsecondsPerSecond;
    const std::int64_t fraction = withinDay % microsecondsPerSecond;

    const QChar zero(u'0');
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(static_cast<int>(date.year()), 4, 10, zero)
                       .arg(static_cast<unsigned>(date.month()), 2, 10, zero)
                       .arg(static_cast<unsigned>(date.day()), 2, 10, zero)
                       .arg(seconds / 3600, 2, 10, zero)
                       .arg(seconds / 60 % 60, 2, 10, zero)
                       .arg(seconds % 60, 2, 10, zero);
    if (fraction % 1000 == 0) {
        text += QStringLiteral(".%1Z").arg(fraction / 1000, 3, 10, zero);
    } else {
        text += QStringLiteral(".%1Z").arg(fraction, 6, 10, zero);
    }
    return text;
}

}  // namespace corvel::domain
