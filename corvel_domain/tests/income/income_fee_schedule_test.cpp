#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_fee_schedule.h"

#include "test_support/qt_test_printers.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

DomainId id(const char* text) {
    return *DomainId::parse(QString::fromLatin1(text));
}

IncomeFeeSchedule schedule(QString earlier, QString later, std::optional<QString> changedOn,
                           bool enabled = true) {
    return IncomeFeeSchedule(id("018f1f6e-3b2a-7c4d-8e5f-000000000001"),
                             id("018f1f6e-3b2a-7c4d-8e5f-000000000002"), std::move(earlier),
                             std::move(later), std::move(changedOn), false, enabled);
}

std::expected<base::JsonObject, DomainError> parse(const char* text) {
    const auto value = base::readJson(QByteArray(text));
    if (!value || !value->isObject()) {
        return std::unexpected(DomainError::format(QStringLiteral("not an object")));
    }
    return *value->toObject();
}

TEST(IncomeFeeScheduleTest, RateForPicksTheRateInForceOnTheBookingDate) {
    const auto changing = schedule(QStringLiteral("3"), QStringLiteral("15"),
                                   QStringLiteral("2024-06-01"));
    EXPECT_EQ(changing.rateFor(QStringLiteral("2024-05-31")), QStringLiteral("3"));
    EXPECT_EQ(changing.rateFor(QStringLiteral("2024-06-01")), QStringLiteral("15"));
    EXPECT_EQ(changing.rateFor(QStringLiteral("2025-01-01")), QStringLiteral("15"));
    EXPECT_EQ(changing.rateFor(QStringLiteral("2024-02-30")), std::nullopt);
    EXPECT_EQ(changing.rateFor(std::nullopt), std::nullopt);

    const auto off = schedule(QStringLiteral("3"), QStringLiteral("15"),
                              QStringLiteral("2024-06-01"), false);
    EXPECT_EQ(off.rateFor(QStringLiteral("2024-05-31")), std::nullopt);
    EXPECT_EQ(off.rateFor(QStringLiteral("2024-06-01")), std::nullopt);

    const auto constant = schedule(QStringLiteral("3"), QStringLiteral("15.5"), std::nullopt);
    EXPECT_EQ(constant.rateFor(QStringLiteral("1999-01-01")), QStringLiteral("15.5"));
    EXPECT_EQ(constant.rateFor(QStringLiteral("2099-12-31")), QStringLiteral("15.5"));
}

TEST(IncomeFeeScheduleTest, ValidityFollowsRateTextAndChangeDate) {
    struct Case {
        const char* earlier;
        const char* later;
        std::optional<QString> changedOn;
        bool valid;
    };
    const Case cases[] = {
        {"3", "15", QStringLiteral("2024-06-01"), true},
        {"0", "99.999999", std::nullopt, true},
        {"3", "100", std::nullopt, false},
        {"15.1234567", "3", std::nullopt, false},
        {"3", "", std::nullopt, false},
        {"3", "-1", std::nullopt, false},
        {"3", "15", QStringLiteral("2023-13-01"), false},
    };
    for (const Case& c : cases) {
        const auto value = schedule(QString::fromLatin1(c.earlier), QString::fromLatin1(c.later),
                                    c.changedOn);
        EXPECT_EQ(value.valid(), c.valid) << c.earlier << " " << c.later;
        if (!c.valid) {
            EXPECT_EQ(value.rateFor(QStringLiteral("2024-07-01")), std::nullopt);
        }
        // Invalid schedules still read back, so a stored one never fails to load.
        const auto again = IncomeFeeSchedule::fromJson(value.toJson());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, value);
    }
}

TEST(IncomeFeeScheduleTest, JsonFormWritesEveryKeyAndRefusesMistypedOnes) {
    const auto value = schedule(QStringLiteral("3"), QStringLiteral("15"), std::nullopt);
    EXPECT_EQ(base::writeCompactJson(value.toJson()),
              QByteArray(R"({"property_id":"018f1f6e-3b2a-7c4d-8e5f-000000000001",)"
                         R"("platform_id":"018f1f6e-3b2a-7c4d-8e5f-000000000002",)"
                         R"("earlier_rate_percent":"3","later_rate_percent":"15",)"
                         R"("changed_on":null,"approximate":false,"enabled":true})"));

    for (const char* key : {"changed_on", "enabled", "earlier_rate_percent"}) {
        base::JsonObject object = value.toJson();
        object.remove(QString::fromLatin1(key));
        const auto missing = IncomeFeeSchedule::fromJson(object);
        ASSERT_FALSE(missing.has_value()) << key;
        EXPECT_EQ(missing.error().kind(), DomainErrorKind::argument);
        EXPECT_EQ(missing.error().name(), QString::fromLatin1(key));
    }
    base::JsonObject numericRate = value.toJson();
    numericRate.insert(QStringLiteral("later_rate_percent"), 15);
    EXPECT_EQ(IncomeFeeSchedule::fromJson(numericRate).error().name(),
              QStringLiteral("later_rate_percent"));
    base::JsonObject badId = value.toJson();
    badId.insert(QStringLiteral("platform_id"), QStringLiteral("018F1F6E-3B2A-7C4D-8E5F-000000000002"));
    EXPECT_EQ(IncomeFeeSchedule::fromJson(badId).error(),
              DomainId::parse(QStringLiteral("x")).error());
}

TEST(IncomeFeeScheduleTest, ImportFingerprintSeparatesTheFeeLine) {
    const QString row = QStringLiteral("ab12");
    EXPECT_EQ(importIncomeSourceFingerprint(false, row), row);
    const QString fee = importIncomeSourceFingerprint(true, row);
    EXPECT_NE(fee, row);
    EXPECT_EQ(fee, base::Sha256::hexDigest(QByteArrayLiteral("ab12|platform_fee")));
    EXPECT_NE(importIncomeSourceFingerprint(true, QStringLiteral("ab13")), fee);
}

TEST(IncomeBookingMetadataTest, WritesOnlyPresentValuesAfterTheVersion) {
    const auto onlyReference =
        IncomeBookingMetadata::create(std::nullopt, std::nullopt, std::nullopt,
                                      QStringLiteral("PAY-1"));
    ASSERT_TRUE(onlyReference.has_value());
    EXPECT_EQ(base::writeCompactJson(onlyReference->toJson()),
              QByteArray(R"({"version":1,"payout_reference":"PAY-1"})"));

    const auto full = parse(R"({"version":1.0,"booked_on":"2024-01-02","check_in":"2024-03-05",)"
                            R"("check_out":"2024-03-01","payout_reference":"R"})");
    const auto read = IncomeBookingMetadata::fromJson(*full);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->checkIn(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(base::writeCompactJson(read->toJson()),
              QByteArray(R"({"version":1,"booked_on":"2024-01-02","check_in":"2024-03-05",)"
                         R"("check_out":"2024-03-01","payout_reference":"R"})"));
    const auto nulls = parse(R"({"version":1,"booked_on":null,"payout_reference":null})");
    EXPECT_EQ(base::writeCompactJson(IncomeBookingMetadata::fromJson(*nulls)->toJson()),
              QByteArray(R"({"version":1})"));
}

TEST(IncomeBookingMetadataTest, RefusesWithItsCodes) {
    const QString max(160, QLatin1Char('r'));
    EXPECT_TRUE(IncomeBookingMetadata::create(std::nullopt, std::nullopt, std::nullopt, max));

    struct Case {
        const char* json;
        const char* code;
    };
    const QByteArray tooLong = R"({"version":1,"payout_reference":")" +
                               QByteArray(161, 'r') + R"("})";
    const Case cases[] = {
        {R"({})", "booking_metadata_version"},
        {R"({"version":2})", "booking_metadata_version"},
        {R"({"version":"1"})", "booking_metadata_version"},
        {R"({"version":1,"payout_reference":""})", "booking_metadata_reference"},
        {tooLong.constData(), "booking_metadata_reference"},
        {R"({"version":1,"payout_reference":"a\tb"})", "booking_metadata_reference"},
        {R"({"version":1,"payout_reference":"a\u007fb"})", "booking_metadata_reference"},
        {R"({"version":1,"check_in":"2024-2-1"})", "booking_metadata_date"},
        {R"({"version":1,"check_out":"2023-02-30"})", "booking_metadata_date"},
        {R"({"version":1,"booked_on":"2024-02-29T00:00"})", "booking_metadata_date"},
    };
    for (const Case& c : cases) {
        const auto result = IncomeBookingMetadata::fromJson(*parse(c.json));
        ASSERT_FALSE(result.has_value()) << c.json;
        EXPECT_EQ(result.error(), DomainError::format(QString::fromLatin1(c.code))) << c.json;
    }
    const auto mistyped = IncomeBookingMetadata::fromJson(*parse(R"({"version":1,"check_in":5})"));
    ASSERT_FALSE(mistyped.has_value());
    EXPECT_EQ(mistyped.error().name(), QStringLiteral("check_in"));
}

}  // namespace
}  // namespace corvel::domain
