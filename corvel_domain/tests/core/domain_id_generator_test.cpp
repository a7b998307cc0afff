#include "corvel_domain/core/domain_id_generator.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace corvel::domain {
namespace {

Instant atMilliseconds(std::int64_t milliseconds) {
    return Instant::fromMicrosecondsSinceEpoch(milliseconds * 1000);
}

DomainIdGenerator::RandomByteSource fixedBytes(QList<int> bytes) {
    return [bytes](int) { return bytes; };
}

// RFC 9562, Appendix A.6: unix_ts_ms 0x017F22E279B0, rand_a 0xCC3, rand_b 0x18C4DC0C0C07398F.
constexpr std::int64_t rfcTimestamp = 0x017F22E279B0;
const QList<int> rfcRandomBytes{0x03, 0x30, 0xD8, 0xC4, 0xDC, 0x0C, 0x0C, 0x07, 0x39, 0x8F};

TEST(DomainIdGeneratorTest, ReproducesTheRfcExampleFromFixedInputs) {
    DomainIdGenerator generator([] { return atMilliseconds(rfcTimestamp); },
                                fixedBytes(rfcRandomBytes));
    EXPECT_EQ(generator.next().text(), QStringLiteral("017f22e2-79b0-7cc3-98c4-dc0c0c07398f"));

    // The top six bits of the first byte are not part of the 74 random bits.
    QList<int> withHighBitsSet = rfcRandomBytes;
    withHighBitsSet[0] = 0xFF;
    DomainIdGenerator other([] { return atMilliseconds(rfcTimestamp); },
                            fixedBytes(withHighBitsSet));
    EXPECT_EQ(other.next().text(), QStringLiteral("017f22e2-79b0-7cc3-98c4-dc0c0c07398f"));
}

TEST(DomainIdGeneratorTest, CountsUpWhenTheClockStandsStillOrStepsBack) {
    std::int64_t now = rfcTimestamp;
    DomainIdGenerator generator([&now] { return atMilliseconds(now); }, fixedBytes(rfcRandomBytes));
    const DomainId first = generator.next();
    const DomainId second = generator.next();
    EXPECT_EQ(second.text(), QStringLiteral("017f22e2-79b0-7cc3-98c4-dc0c0c073990"));

    now -= 1000;  // the wall clock steps back one second
    const DomainId third = generator.next();
    EXPECT_EQ(third.text(), QStringLiteral("017f22e2-79b0-7cc3-98c4-dc0c0c073991"));
    EXPECT_LT(second, third);
    EXPECT_EQ(third.text().left(13), first.text().left(13));

    now = rfcTimestamp + 1;  // once the clock passes the last timestamp, fresh bits again
    EXPECT_EQ(generator.next().text(), QStringLiteral("017f22e2-79b1-7cc3-98c4-dc0c0c07398f"));
}

TEST(DomainIdGeneratorTest, AdvancesTheTimestampWhenTheRandomPartWraps) {
    DomainIdGenerator generator([] { return atMilliseconds(rfcTimestamp); },
                                fixedBytes(QList<int>(10, 0xFF)));
    EXPECT_EQ(generator.next().text(), QStringLiteral("017f22e2-79b0-7fff-bfff-ffffffffffff"));
    EXPECT_EQ(generator.next().text(), QStringLiteral("017f22e2-79b1-7000-8000-000000000000"));
    EXPECT_EQ(generator.next().text(), QStringLiteral("017f22e2-79b1-7000-8000-000000000001"));
}

TEST(DomainIdGeneratorTest, CarriesFromTheLow62BitsIntoTheHigh12) {
    // rand_a 0x000, rand_b 2^62 - 1.
    DomainIdGenerator generator(
        [] { return atMilliseconds(0); },
        fixedBytes({0x00, 0x00, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(generator.next().text(), QStringLiteral("00000000-0000-7000-bfff-ffffffffffff"));
    EXPECT_EQ(generator.next().text(), QStringLiteral("00000000-0000-7001-8000-000000000000"));
}

TEST(DomainIdGeneratorTest, RefusesClocksBeforeTheEpochWithoutChangingState) {
    std::int64_t nowMicroseconds = 0;
    DomainIdGenerator generator(
        [&nowMicroseconds] { return Instant::fromMicrosecondsSinceEpoch(nowMicroseconds); },
        fixedBytes(QList<int>(10, 0)));
    const DomainId epoch = generator.next();
    EXPECT_EQ(epoch.text().left(14), QStringLiteral("00000000-0000-"));

    // One microsecond before the epoch rounds down to millisecond -1.
    for (const std::int64_t before : {std::int64_t{-1}, std::int64_t{-1000}}) {
        nowMicroseconds = before;
        try {
            generator.next();
            FAIL() << "expected a state error";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("UUIDv7 timestamp is outside the supported range."));
        }
    }
    nowMicroseconds = 0;
    EXPECT_EQ(generator.next().text(), QStringLiteral("00000000-0000-7000-8000-000000000001"));
}

TEST(DomainIdGeneratorTest, RefusesInvalidRandomBytesWithoutChangingState) {
    std::int64_t now = rfcTimestamp;
    std::deque<QList<int>> answers{rfcRandomBytes,
                                   QList<int>(9, 0),
                                   QList<int>(11, 0),
                                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 256},
                                   {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    DomainIdGenerator generator([&now] { return atMilliseconds(now); },
                                [&answers](int count) {
                                    EXPECT_EQ(count, 10);
                                    QList<int> answer = answers.front();
                                    answers.pop_front();
                                    return answer;
                                });
    generator.next();
    now += 1;
    while (!answers.empty()) {
        try {
            generator.next();
            FAIL() << "expected a state error";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Random byte source returned invalid data."));
        }
    }
    // The failed calls stored nothing: back on the first timestamp, the counter continues.
    now = rfcTimestamp;
    EXPECT_EQ(generator.next().text(), QStringLiteral("017f22e2-79b0-7cc3-98c4-dc0c0c073990"));
}

TEST(DomainIdGeneratorTest, DefaultSourcesGiveCanonicalIdsInCreationOrder) {
    DomainIdGenerator generator;
    QList<DomainId> ids;
    for (int i = 0; i < 2000; ++i) {
        ids.append(generator.next());
    }
    QList<DomainId> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ids);
    for (qsizetype i = 1; i < ids.size(); ++i) {
        ASSERT_LT(ids[i - 1], ids[i]);
    }
    for (const DomainId& id : ids) {
        ASSERT_TRUE(DomainId::tryParse(id.text()).has_value()) << id.text().toStdString();
    }
}

}  // namespace
}  // namespace corvel::domain
