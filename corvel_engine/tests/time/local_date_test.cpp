#include "corvel_engine/time/local_date.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace corvel::engine;

namespace {

LocalDate parsedDate(const char* iso) {
    return LocalDate::parse(QString::fromLatin1(iso)).value();
}

template <class T>
void expectRejected(const TemporalResult<T>& result, TemporalFailureCode code,
                    const char* operation) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), TemporalFailure(code, QString::fromLatin1(operation)))
        << result.error().toString().toStdString();
}

}  // namespace

TEST(LocalDateTest, ParsesOnlyRealIsoDates) {
    struct Case {
        const char* text;
        bool valid;
        TemporalFailureCode code;
    };
    const Case cases[] = {
        {"2024-02-29", true, {}},
        {"2000-02-29", true, {}},
        {"0001-01-01", true, {}},
        {"9999-12-31", true, {}},
        {"2023-02-29", false, TemporalFailureCode::dateOutOfRange},
        {"1900-02-29", false, TemporalFailureCode::dateOutOfRange},
        {"0000-01-01", false, TemporalFailureCode::dateOutOfRange},
        {"2024-13-01", false, TemporalFailureCode::dateOutOfRange},
        {"2024-00-10", false, TemporalFailureCode::dateOutOfRange},
        {"2024-04-31", false, TemporalFailureCode::dateOutOfRange},
        {"2024-01-00", false, TemporalFailureCode::dateOutOfRange},
        {"2024-3-01", false, TemporalFailureCode::malformedLocalDate},
        {" 2024-03-01", false, TemporalFailureCode::malformedLocalDate},
        {"2024-03-01 ", false, TemporalFailureCode::malformedLocalDate},
        {"2024-03-01T00:00", false, TemporalFailureCode::malformedLocalDate},
        {"+024-03-01", false, TemporalFailureCode::malformedLocalDate},
        {"2024/03/01", false, TemporalFailureCode::malformedLocalDate},
        {"20240301", false, TemporalFailureCode::malformedLocalDate},
        {"10000-01-01", false, TemporalFailureCode::malformedLocalDate},
        {"2024-03-0\xd9\xa1", false,
         TemporalFailureCode::malformedLocalDate},  // Arabic-Indic digit
        {"", false, TemporalFailureCode::malformedLocalDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = LocalDate::parse(QString::fromUtf8(c.text));
        if (c.valid) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->toIso8601String(), QString::fromLatin1(c.text));
        } else {
            expectRejected(result, c.code, "local_date_parse");
        }
    }
    expectRejected(LocalDate::parse(QStringLiteral("x"), QStringLiteral("my_step")),
                   TemporalFailureCode::malformedLocalDate, "my_step");
    expectRejected(LocalDate::create(2023, 2, 29), TemporalFailureCode::dateOutOfRange,
                   "local_date_create");
    expectRejected(LocalDate::create(10000, 1, 1, QStringLiteral("my_step")),
                   TemporalFailureCode::dateOutOfRange, "my_step");
    EXPECT_EQ(LocalDate::create(7, 3, 9)->toJson(), QStringLiteral("0007-03-09"));
}

TEST(LocalDateTest, DaysInMonth) {
    EXPECT_EQ(LocalDate::daysInMonthFor(2024, 2), 29);
    EXPECT_EQ(LocalDate::daysInMonthFor(2023, 2), 28);
    EXPECT_EQ(LocalDate::daysInMonthFor(1900, 2), 28);
    EXPECT_EQ(LocalDate::daysInMonthFor(2000, 2), 29);
    EXPECT_EQ(LocalDate::daysInMonthFor(2023, 4), 30);
    EXPECT_EQ(LocalDate::daysInMonthFor(2023, 12), 31);
    EXPECT_EQ(LocalDate::daysInMonthFor(2023, 0), 0);
    EXPECT_EQ(LocalDate::daysInMonthFor(2023, 13), 0);
}

// Ordinals computed with Python's datetime.date.toordinal() at chosen and random points.
TEST(LocalDateTest, AgreesWithTheProlepticGregorianOrdinal) {
    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/time/proleptic_gregorian_ordinals.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    const LocalDate first = parsedDate("0001-01-01");
    int rows = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) || line.isEmpty()) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 2);
        const std::int64_t ordinal = fields[1].toLongLong();
        const LocalDate parsed = LocalDate::parse(fields[0]).value();
        EXPECT_EQ(first.daysUntil(parsed) + 1, ordinal) << line.toStdString();
        EXPECT_EQ(first.addDays(ordinal - 1).value(), parsed) << line.toStdString();
        EXPECT_EQ(parsed.toIso8601String(), fields[0]);
        ++rows;
    }
    EXPECT_GT(rows, 500);
}

// Walks every date of the range once: each step is one day, stepping by ordinal
// lands on the same date, and the order follows the walk.
TEST(LocalDateTest, EveryDateOfTheRangeFollowsTheLast) {
    const LocalDate first = parsedDate("0001-01-01");
    const LocalDateSequence all(first, LocalDate::maximumOrdinal);
    std::int64_t index = 0;
    LocalDate previous = first;
    for (const LocalDate& current : all) {
        if (index > 0) {
            ASSERT_EQ(previous.daysUntil(current), 1) << current.toIso8601String().toStdString();
            ASSERT_LT(previous, current);
        }
        if (index % 997 == 0) {
            ASSERT_EQ(first.addDays(index).value(), current);
        }
        previous = current;
        ++index;
    }
    EXPECT_EQ(index, 3652059);
    EXPECT_EQ(previous, parsedDate("9999-12-31"));
}

TEST(LocalDateTest, DayArithmeticStaysInRange) {
    EXPECT_EQ(parsedDate("2024-02-28").addDays(1).value(), parsedDate("2024-02-29"));
    EXPECT_EQ(parsedDate("2024-02-28").addDays(2).value(), parsedDate("2024-03-01"));
    EXPECT_EQ(parsedDate("2024-03-01").addDays(-1).value(), parsedDate("2024-02-29"));
    EXPECT_EQ(parsedDate("2024-12-31").addDays(1).value(), parsedDate("2025-01-01"));
    EXPECT_EQ(parsedDate("2024-03-01").daysUntil(parsedDate("2024-02-01")), -29);
    EXPECT_EQ(parsedDate("0001-01-01").daysUntil(parsedDate("9999-12-31")), 3652058);
    EXPECT_EQ(parsedDate("9999-12-31").addDays(-3652058).value(), parsedDate("0001-01-01"));

    expectRejected(parsedDate("9999-12-31").addDays(1), TemporalFailureCode::dateOutOfRange,
                   "local_date_add_days");
    expectRejected(parsedDate("0001-01-01").addDays(-1), TemporalFailureCode::dateOutOfRange,
                   "local_date_add_days");
    expectRejected(parsedDate("2024-01-01").addDays(INT64_MAX, QStringLiteral("my_step")),
                   TemporalFailureCode::dateOutOfRange, "my_step");
    expectRejected(parsedDate("2024-01-01").addDays(INT64_MIN), TemporalFailureCode::dateOutOfRange,
                   "local_date_add_days");
}

TEST(LocalDateTest, OrderEqualityAndHash) {
    EXPECT_LT(parsedDate("2023-12-31"), parsedDate("2024-01-01"));
    EXPECT_LT(parsedDate("0999-12-31"), parsedDate("1000-01-01"));
    EXPECT_EQ(parsedDate("2024-01-01").compareTo(parsedDate("2023-12-31")), 1);
    EXPECT_EQ(parsedDate("2024-01-01").compareTo(parsedDate("2024-01-01")), 0);
    EXPECT_EQ(parsedDate("2024-01-01").compareTo(parsedDate("2024-01-02")), -1);
    EXPECT_EQ(qHash(parsedDate("2024-05-06")), qHash(LocalDate::create(2024, 5, 6).value()));
}

TEST(LocalDateTest, CalendarFunctions) {
    const LocalDate leapDay = parsedDate("2024-02-29");
    EXPECT_EQ(parsedDate("2024-02-10").startOfMonth(), parsedDate("2024-02-01"));
    EXPECT_EQ(parsedDate("2024-02-10").endOfMonth(), leapDay);
    EXPECT_EQ(parsedDate("2023-02-10").endOfMonth(), parsedDate("2023-02-28"));
    EXPECT_EQ(leapDay.daysInMonth(), 29);
    EXPECT_EQ(leapDay.startOfYear(), parsedDate("2024-01-01"));
    EXPECT_EQ(leapDay.endOfYear(), parsedDate("2024-12-31"));

    const ClampedLocalDate toNonLeap =
        leapDay.withYearClamped(2023, QStringLiteral("period_year_to_date")).value();
    EXPECT_EQ(toNonLeap, ClampedLocalDate(parsedDate("2023-02-28"), true));
    EXPECT_EQ(leapDay.withYearClamped(2028, QStringLiteral("op")).value(),
              ClampedLocalDate(leapDay.addDays(1461).value(), false));
    EXPECT_EQ(parsedDate("2024-03-31").withYearMonthClamped(2024, 2).value(),
              ClampedLocalDate(leapDay, true));
    EXPECT_EQ(parsedDate("2024-03-31").withYearMonthClamped(2024, 4).value(),
              ClampedLocalDate(parsedDate("2024-04-30"), true));
    EXPECT_EQ(parsedDate("2024-03-15").withYearMonthClamped(1, 1).value(),
              ClampedLocalDate(parsedDate("0001-01-15"), false));

    expectRejected(leapDay.withYearClamped(0, QStringLiteral("period_same_prior_year")),
                   TemporalFailureCode::dateOutOfRange, "period_same_prior_year");
    expectRejected(leapDay.withYearClamped(10000, QStringLiteral("period_year_to_date")),
                   TemporalFailureCode::dateOutOfRange, "period_year_to_date");
    expectRejected(leapDay.withYearMonthClamped(2024, 13), TemporalFailureCode::dateOutOfRange,
                   "period_month_to_date");
    expectRejected(leapDay.withYearMonthClamped(2024, 0), TemporalFailureCode::dateOutOfRange,
                   "period_month_to_date");
    expectRejected(leapDay.withYearMonthClamped(0, 5), TemporalFailureCode::dateOutOfRange,
                   "period_month_to_date");
}
