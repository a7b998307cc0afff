#include "corvel_domain/mortgage/mortgage_annual_rental_share.h"
#include "corvel_domain/mortgage/mortgage_category_amount.h"
#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"
#include "corvel_domain/mortgage/mortgage_rental_use_basis.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;
using Method = MortgageRentalUseMethod;
using Share = MortgageMonthlyRentalShare;

std::optional<QString> t(const char* text) {
    return QString::fromLatin1(text);
}

Share dated(std::initializer_list<std::tuple<const char*, const char*, Share>> periods) {
    QList<MortgageRentalSharePeriod> list;
    for (const auto& [start, end, choice] : periods) {
        list.append(MortgageRentalSharePeriod(date(start), date(end), choice));
    }
    return Share(Method::rentedNights, std::nullopt, std::nullopt, std::nullopt, list);
}

TEST(MortgageCategoryAmountTest, KeyAndJsonFormRoundTrip) {
    MortgageCategoryAmount amount(
        std::nullopt, MortgageCostCategory::propertyTax, date("2024-12-31"), date("2024-01-01"),
        MortgageAmountEvidence::reportedCost, id(5), "tax bill", {.escrowLoanIds = {id(9), id(8)}});
    EXPECT_EQ(amount.key(), QStringLiteral("propertyTax:") + id(5).text() +
                                QStringLiteral(":2024-01-01:2024-12-31"));
    const QByteArray written = base::writeCompactJson(amount.toJson());
    EXPECT_TRUE(written.contains("\"amount_minor\":null"));
    EXPECT_TRUE(written.contains("\"payment_funding\":\"unknown\""));
    EXPECT_FALSE(written.contains("escrow_coverage_complete_reviewed"));
    EXPECT_TRUE(written.contains(
        ("\"escrow_loan_ids\":[\"" + id(8).text() + "\",\"" + id(9).text() + "\"]").toUtf8()));
    const auto reread = MortgageCategoryAmount::fromJson(object(written));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(base::writeCompactJson(reread->toJson()), written);

    QByteArray textVersion = written;
    textVersion.replace("\"estimate_basis_version\":null", "\"estimate_basis_version\":\"3\"");
    EXPECT_FALSE(MortgageCategoryAmount::fromJson(object(textVersion)).has_value());
    MortgageCategoryAmount withIdentity(0, MortgageCostCategory::propertyTax, date("2024-12-31"),
                                        date("2024-01-01"), MortgageAmountEvidence::appliedPayment,
                                        id(5), "", {.paymentIdentityId = id(6)});
    EXPECT_EQ(withIdentity.key(), amount.key() + u':' + id(6).text());
}

TEST(MortgageMonthlyRentalShareTest, ValidityRules) {
    const struct {
        const char* what;
        Share share;
        bool valid;
    } cases[] = {
        {"custom 100.0000", Share(Method::custom, t("100.0000")), true},
        {"custom 37.5", Share(Method::custom, t("37.5")), true},
        {"custom 100.5", Share(Method::custom, t("100.5")), false},
        {"custom 1000", Share(Method::custom, t("1000")), false},
        {"custom 12.34567", Share(Method::custom, t("12.34567")), false},
        {"custom absent", Share(Method::custom), false},
        {"area with percentage", Share(Method::area, t("5")), false},
        {"area 0/5", Share(Method::area, std::nullopt, t("0"), t("5")), true},
        {"area 5/5", Share(Method::area, std::nullopt, t("5"), t("5")), true},
        {"area 6/5", Share(Method::area, std::nullopt, t("6"), t("5")), false},
        {"area 1/0", Share(Method::area, std::nullopt, t("1"), t("0")), false},
        {"nights with fraction", Share(Method::rentedNights, std::nullopt, t("1"), t("2")), false},
        {"numerator only", Share(Method::area, std::nullopt, t("1")), false},
        {"professional", Share(Method::professional), false},
        {"contiguous",
         dated({{"2024-01-01", "2024-03-31", Share(Method::area)},
                {"2024-04-01", "2024-12-31", Share(Method::noReduction)}}),
         true},
        {"gap",
         dated({{"2024-01-01", "2024-03-31", Share(Method::area)},
                {"2024-04-02", "2024-12-31", Share(Method::area)}}),
         false},
        {"overlap",
         dated({{"2024-01-01", "2024-03-31", Share(Method::area)},
                {"2024-03-31", "2024-12-31", Share(Method::area)}}),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.share.isValid(), c.valid) << c.what;
    }
}

TEST(MortgageMonthlyRentalShareTest, JsonVersionsAndLookups) {
    const auto readError = [](const char* text) {
        const auto read = Share::fromJson(object(text));
        return read ? QStringLiteral("accepted") : read.error().message();
    };
    EXPECT_EQ(readError(R"({"version":1,"method":"area","periods":null})"),
              QStringLiteral("Invalid rental share version"));
    EXPECT_EQ(readError(R"({"version":2,"method":"area","periods":[]})"),
              QStringLiteral("Invalid rental share version"));
    EXPECT_EQ(readError(R"({"version":2,"method":"area","periods":[{"start":"2024-01-01",)"
                        R"("end":"2024-01-31","choice":{"version":2,"method":"area"}}]})"),
              QStringLiteral("Nested cost periods"));
    EXPECT_EQ(readError(R"({"version":1,"method":"custom","percentage":"101"})"),
              QStringLiteral("Invalid rental share"));

    const Share share = dated({{"2024-01-01", "2024-06-30", Share(Method::area)},
                               {"2024-07-01", "2024-12-31", Share(Method::custom, t("20"))}});
    const QByteArray written = base::writeCompactJson(share.toJson());
    EXPECT_EQ(base::writeCompactJson(Share::fromJson(object(written))->toJson()), written);
    EXPECT_EQ(share.at(date("2024-07-01"))->percentage(), t("20"));
    EXPECT_FALSE(share.at(date("2025-01-01")).has_value());
    EXPECT_EQ(Share(Method::area).at(date("1999-01-01"))->method(), Method::area);

    const Share next = Share(Method::area, std::nullopt, t("3"), t("4")).forNewStatement();
    EXPECT_FALSE(next.areaNumerator().has_value());
    EXPECT_TRUE(next.isValid());
    EXPECT_EQ(Share(Method::custom, t("12")).forNewStatement().percentage(), t("12"));
}

TEST(MortgageAnnualRentalShareTest, AreaEntriesStayInsideOnePeriodOfTheChoice) {
    const Share choice = dated({{"2024-01-01", "2024-06-30", Share(Method::area)},
                                {"2024-07-01", "2024-12-31", Share(Method::noReduction)}});
    const Share fraction(Method::area, std::nullopt, t("1"), t("2"));
    EXPECT_FALSE(
        MortgageAnnualRentalShare(choice, {{QStringLiteral("2024-03-01/2024-08-31"), fraction}})
            .isValid());
    const MortgageAnnualRentalShare inside(choice,
                                           {{QStringLiteral("2024-02-01/2024-05-31"), fraction}});
    EXPECT_TRUE(inside.isValid());
    EXPECT_FALSE(
        MortgageAnnualRentalShare(choice, {{QStringLiteral("2024-02-01/x"), fraction}}).isValid());
    EXPECT_FALSE(MortgageAnnualRentalShare(Share(Method::noReduction),
                                           {{QStringLiteral("2024-02-01/2024-05-31"), fraction}})
                     .isValid());
    const QByteArray written = base::writeCompactJson(inside.toJson());
    EXPECT_EQ(
        base::writeCompactJson(MortgageAnnualRentalShare::fromJson(object(written))->toJson()),
        written);
}

TEST(MortgageRentalUseBasisTest, RoundTripsKeepingMicroseconds) {
    const MortgageRentalUseBasis basis{QStringLiteral("monthly.interest"),
                                       date("2024-03-01"),
                                       date("2024-03-31"),
                                       Method::area,
                                       QStringLiteral("1"),
                                       QStringLiteral("3"),
                                       -300,
                                       -100,
                                       QStringLiteral("USD"),
                                       QString(64, u'b'),
                                       QStringLiteral("reviewed"),
                                       instant("2024-04-01T10:00:00.123456Z"),
                                       std::nullopt};
    const QByteArray written = base::writeCompactJson(basis.toJson());
    EXPECT_TRUE(written.contains("\"reviewed_at\":\"2024-04-01T10:00:00.123456Z\""));
    EXPECT_TRUE(written.endsWith("\"profile_id\":null}"));
    EXPECT_EQ(base::writeCompactJson(MortgageRentalUseBasis::fromJson(object(written))->toJson()),
              written);
}

}  // namespace
}  // namespace corvel::domain
