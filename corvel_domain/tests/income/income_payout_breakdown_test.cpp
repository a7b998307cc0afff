#include "corvel_domain/income/income_payout_breakdown.h"

#include "corvel_domain/tests/expenses/record_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::domain {
namespace {

using testing::hexOf;
using testing::idOf;

IncomePayoutBreakdown estimate() {
    return IncomePayoutBreakdown{
        .platformId = idOf(1),
        .payoutMinor = 9000,
        .grossMinor = 10000,
        .feeMinor = 1000,
        .currency = QStringLiteral("USD"),
        .bookingDate = QStringLiteral("2024-02-29"),
        .ratePercent = QStringLiteral("10"),
        .provenance = {{QStringLiteral("basis"), "estimated_from_net_payout"}}};
}

TEST(IncomePayoutBreakdownTest, ValidityRules) {
    EXPECT_TRUE(estimate().valid());
    EXPECT_TRUE(estimate().estimated());
    const auto with = [](auto change) {
        IncomePayoutBreakdown b = estimate();
        change(b);
        return b.valid();
    };
    EXPECT_FALSE(with([](auto& b) { b.bookingDate = QStringLiteral("2023-02-29"); }));
    for (const char* rate : {"100", "1.1234567", ".5", "5."}) {
        EXPECT_FALSE(with([&](auto& b) { b.ratePercent = QString::fromLatin1(rate); })) << rate;
    }
    for (const char* rate : {"0", "99.999999"}) {
        EXPECT_TRUE(with([&](auto& b) { b.ratePercent = QString::fromLatin1(rate); })) << rate;
    }
    EXPECT_FALSE(with([](auto& b) { b.feeMinor = 999; }));
    EXPECT_TRUE(with([](auto& b) {
        b.feeMinor = 0;
        b.grossMinor = 9000;
    }));
    EXPECT_FALSE(with([](auto& b) {
        b.feeMinor = -1;
        b.grossMinor = 8999;
    }));
    EXPECT_TRUE(with([](auto& b) {
        b.grossMinor = 9'223'372'036'854'775'807;
        b.feeMinor = 1;
        b.payoutMinor = 9'223'372'036'854'775'806;
    }));
    EXPECT_FALSE(with([](auto& b) { b.provenance = {}; }));
    EXPECT_FALSE(with([](auto& b) { b.importBatchId = idOf(5); }));
    EXPECT_TRUE(with([](auto& b) {
        b.importBatchId = idOf(5);
        b.importRowFingerprint = hexOf('f');
    }));
    EXPECT_FALSE(with([](auto& b) {
        b.provenance = {{QStringLiteral("basis"), "documented_csv"}};
        b.importRowFingerprint = hexOf('f');
    }));
    EXPECT_FALSE(with([](auto& b) {
        b.provenance = {{QStringLiteral("basis"), "documented_csv"}};
        b.importBatchId = idOf(5);
        b.importRowFingerprint = hexOf('F');
    }));

    IncomePayoutBreakdown user = estimate();
    user.provenance = {{QStringLiteral("basis"), "user_entered_fee"}};
    user.platformId.reset();
    user.bookingDate = QStringLiteral("not a date");
    EXPECT_TRUE(user.valid());
    EXPECT_TRUE(user.userEntered());
    EXPECT_FALSE(user.estimated());
    user.importBatchId = idOf(5);
    EXPECT_FALSE(user.valid());
}

TEST(IncomePayoutBreakdownTest, JsonRoundTripAndRefusals) {
    IncomePayoutBreakdown b = estimate();
    b.platformId.reset();
    b.provenance = {{QStringLiteral("basis"), "user_entered_fee"}, {QStringLiteral("x"), 1}};
    const QByteArray text = base::writeCompactJson(b.toJson());
    EXPECT_TRUE(text.contains("\"platform_id\":null"));
    const auto read = IncomePayoutBreakdown::fromJson(*base::readJson(text)->toObject());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, b);
    EXPECT_EQ(base::writeCompactJson(read->toJson()), text);

    for (const base::JsonValue& version :
         {base::JsonValue(2), base::JsonValue("1"), base::JsonValue()}) {
        base::JsonObject o = b.toJson();
        o.insert(QStringLiteral("version"), version);
        EXPECT_EQ(IncomePayoutBreakdown::fromJson(o).error().message(),
                  QStringLiteral("payout_breakdown_version"));
    }
    base::JsonObject real = b.toJson();
    real.insert(QStringLiteral("version"), 1.0);
    EXPECT_TRUE(IncomePayoutBreakdown::fromJson(real).has_value());
    base::JsonObject invalid = b.toJson();
    invalid.insert(QStringLiteral("fee_minor"), 1);
    EXPECT_EQ(IncomePayoutBreakdown::fromJson(invalid).error().message(),
              QStringLiteral("payout_breakdown_invalid"));
    base::JsonObject mistyped = b.toJson();
    mistyped.insert(QStringLiteral("fee_minor"), "1000");
    EXPECT_EQ(IncomePayoutBreakdown::fromJson(mistyped).error().kind(), DomainErrorKind::argument);
}

TEST(IncomePayoutBreakdownTest, AmountsAtTheSixtyFourBitLimitRoundTripAsTheSameText) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t payout;
        std::int64_t gross;
        std::int64_t fee;
        bool valid;
    };
    const Case cases[] = {
        {max - 1, max, 1, true},
        {max, max, 0, true},
        {1, max, max - 1, true},
        // Gross minus fee taken exactly: no wrap-around can make these hold.
        {1, max, max, false},
        {max, max, std::numeric_limits<std::int64_t>::min(), false},
    };
    for (const Case& c : cases) {
        IncomePayoutBreakdown b = estimate();
        b.payoutMinor = c.payout;
        b.grossMinor = c.gross;
        b.feeMinor = c.fee;
        EXPECT_EQ(b.valid(), c.valid) << c.payout << " " << c.fee;
        const QByteArray text = base::writeCompactJson(b.toJson());
        const auto read = IncomePayoutBreakdown::fromJson(*base::readJson(text)->toObject());
        if (!c.valid) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().message(), QStringLiteral("payout_breakdown_invalid"));
            continue;
        }
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        EXPECT_EQ(*read, b);
        EXPECT_EQ(base::writeCompactJson(read->toJson()), text);
        EXPECT_TRUE(text.contains(QByteArray::number(c.gross)));
    }
}

}  // namespace
}  // namespace corvel::domain
