#include "corvel_domain/core/local_date.h"
#include "corvel_domain/core/effective_date_period.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace corvel::domain {
namespace {

using test_values::date;

TEST(LocalDateTest, ParsesRealCalendarDatesOnly) {
    for (const char* text :
         {"2024-02-29", "0000-02-29", "0000-01-01", "9999-12-31", "2023-04-30"}) {
        const auto parsed = LocalDate::parse(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->text(), QString::fromLatin1(text));
    }
    const QStringList refused{
        QStringLiteral("2023-02-29"),
        QStringLiteral("2024-04-31"),
        QStringLiteral("2024-00-10"),
        QStringLiteral("2024-13-01"),
        QStringLiteral("2024-01-00"),
        QStringLiteral("2100-02-29"),
        QStringLiteral("2024-1-05"),
        QStringLiteral(" 2024-01-05"),
        QStringLiteral("2024-01-05 "),
        QStringLiteral("2024/01/05"),
        QStringLiteral("20240105"),
        QStringLiteral("+2024-01-05"),
        QString::fromUtf16(u"\uff12024-01-05"),  // a full-width digit is not an ASCII digit
        QString(),
    };
    for (const QString& text : refused) {
        const auto parsed = LocalDate::parse(text);
        ASSERT_FALSE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(parsed.error().kind(), DomainErrorKind::format);
        EXPECT_EQ(parsed.error().message(), QStringLiteral("Invalid local calendar date."));
    }
}

TEST(LocalDateTest, ComparesInCalendarOrder) {
    const LocalDate earlier = date("2024-12-31");
    const LocalDate later = date("2025-01-01");
    EXPECT_LT(earlier.compareTo(later), 0);
    EXPECT_TRUE(earlier.isBefore(later));
    EXPECT_FALSE(earlier.isAfter(later));
    EXPECT_TRUE(later.isAfter(earlier));
    EXPECT_FALSE(earlier.isBefore(earlier));
    EXPECT_FALSE(earlier.isAfter(earlier));
    EXPECT_EQ(earlier, date("2024-12-31"));
}

TEST(LocalDateTest, TakesTheDateTimesOwnCalendarFields) {
    EXPECT_EQ(LocalDate::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(23, 59), Qt::UTC)).text(),
              QStringLiteral("2024-03-05"));
    // No conversion to UTC: 01:00 at +14:00 is still the 5th.
    EXPECT_EQ(LocalDate::fromDateTime(
                  QDateTime(QDate(2024, 3, 5), QTime(1, 0), Qt::OffsetFromUTC, 14 * 3600))
                  .text(),
              QStringLiteral("2024-03-05"));
    EXPECT_EQ(LocalDate::fromDateTime(QDateTime(QDate(987, 6, 7), QTime(12, 0), Qt::UTC)).text(),
              QStringLiteral("0987-06-07"));
    // QDate's year -1 is the year before 0001.
    EXPECT_EQ(LocalDate::fromDateTime(QDateTime(QDate(-1, 2, 29), QTime(12, 0), Qt::UTC)).text(),
              QStringLiteral("0000-02-29"));
    EXPECT_THROW(LocalDate::fromDateTime(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)),
                 ArgumentError);
    EXPECT_THROW(LocalDate::fromDateTime(QDateTime()), ArgumentError);
}

TEST(EffectiveDatePeriodTest, ContainsFromStartUpToTheExclusiveEnd) {
    const EffectiveDatePeriod january(date("2024-01-01"), date("2024-02-01"));
    EXPECT_TRUE(january.contains(date("2024-01-01")));
    EXPECT_TRUE(january.contains(date("2024-01-31")));
    EXPECT_FALSE(january.contains(date("2024-02-01")));
    EXPECT_FALSE(january.contains(date("2023-12-31")));

    const EffectiveDatePeriod oneDay(date("2024-01-01"), date("2024-01-02"));
    EXPECT_TRUE(oneDay.contains(date("2024-01-01")));
    EXPECT_FALSE(oneDay.contains(date("2024-01-02")));

    const EffectiveDatePeriod open(date("2024-01-01"), std::nullopt);
    EXPECT_TRUE(open.contains(date("9999-12-31")));
    EXPECT_FALSE(open.contains(date("2023-12-31")));
}

TEST(EffectiveDatePeriodTest, RefusesAnEndOnOrBeforeTheStart) {
    for (const char* end : {"2024-01-01", "2023-12-31"}) {
        try {
            EffectiveDatePeriod(date("2024-01-01"), date(end));
            FAIL() << "expected an argument error for " << end;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.name(), QStringLiteral("endExclusive"));
            EXPECT_EQ(error.message(),
                      QStringLiteral("Must be later than the inclusive start date."));
            EXPECT_EQ(error.invalidValue(), QString::fromLatin1(end));
        }
    }
}

TEST(EffectiveDatePeriodTest, OverlapsOnlyWhenSharingADay) {
    const auto period = [](const char* start, const char* end) {
        return EffectiveDatePeriod(date(start),
                                   end ? std::optional<LocalDate>(date(end)) : std::nullopt);
    };
    struct Case {
        EffectiveDatePeriod a;
        EffectiveDatePeriod b;
        bool overlap;
    };
    const Case cases[] = {
        {period("2024-01-01", "2024-02-01"), period("2024-02-01", nullptr), false},  // touching
        {period("2024-01-01", nullptr), period("2023-01-01", "2024-01-02"), true},
        {period("2024-01-01", nullptr), period("2020-01-01", nullptr), true},
        {period("2024-01-01", "2024-03-01"), period("2024-02-01", "2024-02-02"), true},  // inside
        {period("2024-01-01", "2024-01-02"), period("2024-01-02", "2024-01-03"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlap) << c.a.start().text().toStdString();
        EXPECT_EQ(c.b.overlaps(c.a), c.overlap) << c.b.start().text().toStdString();
    }
}

}  // namespace
}  // namespace corvel::domain
