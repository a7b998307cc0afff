#include "corvel_domain/reimbursements/year_end_check.h"

#include "corvel_domain/tests/expenses/record_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace corvel::domain {
namespace {

using testing::hexOf;
using testing::idOf;

YearEndTransfer yearEndTransfer(int id, std::int64_t amount,
                                YearEndTransferKind kind = YearEndTransferKind::reimbursement,
                                std::optional<int> reverses = {}) {
    return YearEndTransfer{
        .id = idOf(id),
        .kind = kind,
        .amountMinor = amount,
        .at = testing::instantOf("2025-01-10T09:00:00.123456Z"),
        .reversesId = reverses ? std::optional<DomainId>(idOf(*reverses)) : std::nullopt};
}

// Costs 1000, closing escrow 300, opening escrow 200, repaid 900: a balance of 200.
YearEndCheckFields yearEndFields() {
    return YearEndCheckFields{
        .key = {.portfolio = idOf(1), .property = idOf(3), .year = 2024, .currency = "USD"},
        .version = 1,
        .operationId = idOf(50),
        .sourceFingerprint = hexOf('b'),
        .propertyLabel = QStringLiteral("Cabin"),
        .costsMinor = 1000,
        .repaidMinor = 900,
        .openingEscrowMinor = 200,
        .closingEscrowMinor = 300,
        .openingCreditMinor = 0,
        .coveredKeys = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")},
        .transfers = {},
        .carryCredit = false,
        .reviewedAt = testing::instantOf("2025-01-09T10:00:00Z")};
}

TEST(YearEndCheckTest, ValidationRefusesEveryBrokenRuleWithItsMessage) {
    const char* invalid = "Invalid year-end reimbursement check";
    const char* reversal = "Invalid year-end transfer reversal";
    const char* range = "Reimbursement amount exceeds supported range";
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::function<void(YearEndCheckFields&)> change;
        const char* message;  // nullptr: accepted
    };
    const QList<Case> cases{
        {"year 1899", [](auto& f) { f.key.year = 1899; }, invalid},
        {"year 9999", [](auto& f) { f.key.year = 9999; }, invalid},
        {"year 1900", [](auto& f) { f.key.year = 1900; }, nullptr},
        {"year 9998", [](auto& f) { f.key.year = 9998; }, nullptr},
        {"currency", [](auto& f) { f.key.currency = "usd"; }, invalid},
        {"version 0", [](auto& f) { f.version = 0; }, invalid},
        {"fingerprint", [](auto& f) { f.sourceFingerprint = hexOf('B'); }, invalid},
        {"blank label", [](auto& f) { f.propertyLabel = " "; }, invalid},
        {"negative repaid", [](auto& f) { f.repaidMinor = -1; }, invalid},
        {"zero transfer", [](auto& f) { f.transfers = {yearEndTransfer(60, 0)}; }, invalid},
        {"repeated transfer id",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 1), yearEndTransfer(60, 2)};
         },
         invalid},
        {"carry with a balance due", [](auto& f) { f.carryCredit = true; }, invalid},
        {"carry when settled",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 200)};
             f.carryCredit = true;
         },
         invalid},
        {"carry with a credit",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 201)};
             f.carryCredit = true;
         },
         nullptr},
        {"costs beyond range",
         [max](auto& f) {
             f.costsMinor = max;
             f.closingEscrowMinor = max;
             f.openingEscrowMinor = max;
         },
         range},
        {"reversal of a later transfer",
         [](auto& f) {
             f.transfers = {yearEndTransfer(61, 5, YearEndTransferKind::reimbursement, 60),
                            yearEndTransfer(60, 5)};
         },
         reversal},
        {"reversal of a reversal",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 5),
                            yearEndTransfer(61, 5, YearEndTransferKind::reimbursement, 60),
                            yearEndTransfer(62, 5, YearEndTransferKind::reimbursement, 61)};
         },
         reversal},
        {"reversal of another amount",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 5),
                            yearEndTransfer(61, 6, YearEndTransferKind::reimbursement, 60)};
         },
         reversal},
        {"reversal of another kind",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 5),
                            yearEndTransfer(61, 5, YearEndTransferKind::returned, 60)};
         },
         reversal},
        {"second reversal",
         [](auto& f) {
             f.transfers = {yearEndTransfer(60, 5),
                            yearEndTransfer(61, 5, YearEndTransferKind::reimbursement, 60),
                            yearEndTransfer(62, 5, YearEndTransferKind::reimbursement, 60)};
         },
         reversal},
    };
    for (const Case& c : cases) {
        YearEndCheckFields fields = yearEndFields();
        c.change(fields);
        const auto check = YearEndCheck::create(fields);
        if (c.message == nullptr) {
            EXPECT_TRUE(check.has_value()) << c.name;
        } else {
            ASSERT_FALSE(check.has_value()) << c.name;
            EXPECT_EQ(check.error().message(), QString::fromLatin1(c.message)) << c.name;
        }
    }
}

TEST(YearEndCheckTest, BalanceAndLastActiveTransferFollowTransfersAndReversals) {
    YearEndCheckFields fields = yearEndFields();
    EXPECT_EQ(YearEndCheck::create(fields)->balanceMinor(), 200);
    fields.transfers = {yearEndTransfer(60, 200)};
    EXPECT_EQ(YearEndCheck::create(fields)->balanceMinor(), 0);
    fields.transfers.append(yearEndTransfer(61, 200, YearEndTransferKind::reimbursement, 60));
    const YearEndCheck reversed = YearEndCheck::create(fields).value();
    EXPECT_EQ(reversed.balanceMinor(), 200);
    EXPECT_FALSE(reversed.lastActiveTransfer().has_value());

    fields.transfers = {yearEndTransfer(60, 10), yearEndTransfer(61, 20),
                        yearEndTransfer(62, 20, YearEndTransferKind::reimbursement, 61)};
    EXPECT_EQ(YearEndCheck::create(fields)->lastActiveTransfer()->id, idOf(60));
}

TEST(YearEndCheckTest, JsonRoundTripsWithSortedCoveredKeysAndRefusesOtherSchemas) {
    YearEndCheckFields fields = yearEndFields();
    fields.transfers = {yearEndTransfer(60, 10),
                        yearEndTransfer(61, 10, YearEndTransferKind::reimbursement, 60)};
    const YearEndCheck check = YearEndCheck::create(fields).value();
    EXPECT_EQ(check.coveredKeys(), (QStringList{"a", "b"}));
    const base::JsonObject json = check.toJson();
    const auto read = YearEndCheck::fromJson(json);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->toJson(), json);
    EXPECT_EQ(read->key().value(), idOf(1).text() + "/" + idOf(3).text() + "/2024/USD");

    base::JsonObject other = json;
    other.insert(QStringLiteral("schema_version"), 2);
    EXPECT_EQ(YearEndCheck::fromJson(other).error().message(), "Unsupported year-end check");
    other = json;
    other.insert(QStringLiteral("costs"), 1000);
    EXPECT_FALSE(YearEndCheck::fromJson(other).has_value());
    other = json;
    other.remove(QStringLiteral("reviewed_at"));
    EXPECT_FALSE(YearEndCheck::fromJson(other).has_value());
}

}  // namespace
}  // namespace corvel::domain
