#include "corvel_engine/rental_use/service_period.h"
#include "corvel_engine/rental_use/utc_audit_instant.h"
#include "corvel_engine/tests/compact_json.h"

#include <gtest/gtest.h>

using namespace corvel::engine;
using corvel::engine::fixtures::compact;

namespace {

LocalDate periodDay(const char* iso) {
    return LocalDate::parse(QString::fromLatin1(iso)).value();
}

}  // namespace

TEST(ServicePeriodTest, BothEndsCountAndEndBeforeStartIsRefused) {
    const ServicePeriod oneDay =
        ServicePeriod::create(periodDay("2024-02-29"), periodDay("2024-02-29")).value();
    EXPECT_EQ(oneDay.dayCount(), 1);
    EXPECT_EQ(
        compact(oneDay.toJson()),
        R"({"kind":"explicit_inclusive_service_period","range":{"start":"2024-02-29","end":"2024-02-29","inclusive_date_count":1}})");
    const ServicePeriod january =
        ServicePeriod::create(periodDay("2024-01-01"), periodDay("2024-01-31")).value();
    EXPECT_EQ(january.dayCount(), 31);
    EXPECT_EQ(january, ServicePeriod::create(periodDay("2024-01-01"), periodDay("2024-01-31")));
    EXPECT_NE(january, oneDay);

    const TemporalResult<ServicePeriod> backwards =
        ServicePeriod::create(periodDay("2024-03-01"), periodDay("2024-02-29"));
    ASSERT_FALSE(backwards.has_value());
    EXPECT_EQ(backwards.error(), TemporalFailure(TemporalFailureCode::invalidDateRange,
                                                 QStringLiteral("service_period_create")));
}

TEST(UtcAuditInstantTest, AcceptsOnlyRealUtcTimesWithThreeOrSixFractionDigits) {
    for (const char* text : {"2024-02-29T23:59:59Z", "2024-01-01T10:00:00.123456Z",
                             "2024-01-01T10:00:00.000Z", "0001-01-01T00:00:00Z"}) {
        const TemporalResult<UtcAuditInstant> instant =
            UtcAuditInstant::parse(QString::fromLatin1(text));
        ASSERT_TRUE(instant.has_value()) << text;
        EXPECT_EQ(instant->toJson(), QString::fromLatin1(text));
    }
    for (const char* text :
         {"2023-02-29T10:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T10:60:00Z",
          "2024-01-01T10:00:60Z", "2024-01-01T10:00:00.12Z", "2024-01-01T10:00:00.1234Z",
          "2024-01-01T10:00:00+00:00", "2024-01-01t10:00:00z", "2024-01-01T10:00:00",
          "0000-01-01T10:00:00Z", "2024-13-01T10:00:00Z", "2024-01-01T10:00:00Z\n",
          " 2024-01-01T10:00:00Z", "2024-01-01T10:00:00.Z", ""}) {
        const TemporalResult<UtcAuditInstant> instant =
            UtcAuditInstant::parse(QString::fromLatin1(text));
        ASSERT_FALSE(instant.has_value()) << text;
        EXPECT_EQ(instant.error(), TemporalFailure(TemporalFailureCode::invalidUtcAuditInstant,
                                                   QStringLiteral("utc_audit_instant_parse")));
    }
    // Non-ASCII digits are not digits here.
    EXPECT_FALSE(UtcAuditInstant::parse(QStringLiteral(u"2024-01-01T10:00:0\u0663Z")).has_value());
}

TEST(UtcAuditInstantTest, TheSameMomentWrittenTwiceIsTwoInstants) {
    const UtcAuditInstant plain =
        UtcAuditInstant::parse(QStringLiteral("2024-01-01T10:00:00Z")).value();
    const UtcAuditInstant millis =
        UtcAuditInstant::parse(QStringLiteral("2024-01-01T10:00:00.000Z")).value();
    EXPECT_NE(plain, millis);
    EXPECT_EQ(plain, UtcAuditInstant::parse(QStringLiteral("2024-01-01T10:00:00Z")).value());
}
