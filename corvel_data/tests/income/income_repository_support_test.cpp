#include "corvel_data/income/income_repository_support.h"

#include "corvel_base/json/json.h"
#include "corvel_data/tests/income/income_repository_fixture.h"
#include "corvel_domain/core/domain_error.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::incomeDate;

TEST(IncomeDateBoundsTest, EndsTheDayAfterTheLastDateUnlessTheEndIsGiven) {
    using income_repository::dateBounds;
    const QList<domain::LocalDate> dates{incomeDate("2025-03-03"), incomeDate("2025-03-01")};
    const auto open = dateBounds(dates);
    EXPECT_EQ(open.first, incomeDate("2025-03-01"));
    EXPECT_EQ(open.end, incomeDate("2025-03-04"));
    const auto ended = dateBounds(dates, std::nullopt, incomeDate("2025-03-05"));
    EXPECT_EQ(ended.first, incomeDate("2025-03-01"));
    EXPECT_EQ(ended.end, incomeDate("2025-03-05"));
    const auto earlierEnd = dateBounds(dates, incomeDate("2025-02-27"), incomeDate("2025-03-02"));
    EXPECT_EQ(earlierEnd.first, incomeDate("2025-02-27"));
    EXPECT_EQ(earlierEnd.end, incomeDate("2025-03-04"));
    // Across a leap day and a year end.
    EXPECT_EQ(dateBounds({incomeDate("2024-02-28")}).end, incomeDate("2024-02-29"));
    EXPECT_EQ(dateBounds({incomeDate("2025-12-31")}).end, incomeDate("2026-01-01"));
    EXPECT_THROW(dateBounds({}), domain::ArgumentError);
}

TEST(IncomeHashTest, HashesTheCompactJsonInInsertionOrder) {
    const base::JsonObject object{{QStringLiteral("b"), base::JsonValue(QStringLiteral("1"))},
                                  {QStringLiteral("a"), base::JsonValue(std::int64_t{2})}};
    EXPECT_EQ(income_repository::hashJson(object),
              income_repository::hashText(QStringLiteral("{\"b\":\"1\",\"a\":2}")));
    EXPECT_EQ(income_repository::hashText(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// A leading match would let a line break into a stored currency or source fingerprint.
TEST(IncomeInputRulesTest, CodesMatchTheWholeText) {
    using income_repository::validCurrency;
    using income_repository::validSourceIdentity;
    const QString fingerprint(64, u'a');
    EXPECT_TRUE(validCurrency(QStringLiteral("USD")));
    EXPECT_TRUE(validSourceIdentity(std::nullopt, fingerprint, std::nullopt));
    for (const QString& ending : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        EXPECT_FALSE(validCurrency(QStringLiteral("USD") + ending));
        EXPECT_FALSE(validSourceIdentity(std::nullopt, fingerprint + ending, std::nullopt));
    }
}

class IncomeReceiptTest : public testing::IncomeRepositoryTest {};

TEST_F(IncomeReceiptTest, KeyIsAnsweredOnlyInItsOwnPortfolio) {
    const domain::DomainId key = newId();
    const domain::DomainId group = newId();
    EXPECT_FALSE(income_repository::operationReceipt(db(), portfolio, key).value().has_value());
    income_repository::insertOperationReceipt(
        db(), testing::scopeId(correlationText), group, testing::scopeInstant(savedText),
        QStringLiteral("edit"), portfolio, QString(64, QLatin1Char('e')), key, 2);
    EXPECT_EQ(query("SELECT idempotency_key_hash FROM income_operation_receipts"),
              QStringList{income_repository::hashText(key.text())});

    const auto receipt = income_repository::operationReceipt(db(), portfolio, key).value();
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->manualEntryGroupId, group);
    EXPECT_EQ(receipt->operationKind, QStringLiteral("edit"));
    EXPECT_EQ(receipt->previewFingerprint, QString(64, QLatin1Char('e')));

    const auto foreign = income_repository::operationReceipt(
        db(), testing::scopeId("01890a5d-ac96-774b-bcce-b302099a8f00"), key);
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().kind(), domain::IncomeFailureKind::conflict);
    EXPECT_EQ(foreign.error().code(), QStringLiteral("income_operation_idempotency_conflict"));
}

}  // namespace
}  // namespace corvel::data
