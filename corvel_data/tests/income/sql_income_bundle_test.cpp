#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeFailureKind;
using testing::expectFailure;
using testing::IncomeDraft;

class IncomeBundleTest : public testing::IncomeRepositoryTest {
protected:
    void SetUp() override {
        IncomeRepositoryTest::SetUp();
        request = newId();
        group = newId();
    }

    DomainId request = testing::scopeId(correlationText);
    DomainId group = testing::scopeId(correlationText);

    // Lines of the group without stay; the first carries the request.
    domain::CommitIncomeBundleCommand bundle(QList<IncomeDraft> lines) {
        std::vector<domain::IncomeInput> inputs;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            IncomeDraft line = lines[i];
            line.belongsToStay = false;
            line.groupId = line.groupId.value_or(group);
            if (i == 0) {
                line.requestId = request;
            }
            inputs.push_back(line.build());
        }
        return domain::CommitIncomeBundleCommand{
            portfolio,
            property,
            request,
            group,
            QList<domain::IncomeInput>(inputs.cbegin(), inputs.cend()),
            testing::scopeId(correlationText),
            testing::scopeInstant(savedText)};
    }

    domain::CreateIncomeCommand single(IncomeDraft line) {
        return domain::CreateIncomeCommand{portfolio, property, line.build(),
                                           testing::scopeId(correlationText),
                                           testing::scopeInstant(savedText)};
    }
};

TEST_F(IncomeBundleTest, RepeatedBundleIsReplayedWithoutWriting) {
    IncomeDraft payout = payoutLine(breakdown(platform()));
    IncomeDraft cleaning;
    const auto command = bundle({payout, cleaning});
    const auto first = income().commitIncomeBundle(command);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_FALSE(first.value().replay);
    ASSERT_EQ(first.value().incomeTransactions.size(), 2);
    EXPECT_EQ(first.value().incomeTransactions.first().requestId, std::optional(request));
    EXPECT_FALSE(first.value().incomeTransactions.first().stayId.has_value());

    const auto again = income().commitIncomeBundle(command);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_TRUE(again.value().replay);
    EXPECT_EQ(again.value().incomeTransactions, first.value().incomeTransactions);
    EXPECT_EQ(count("income_transactions"), 2);
    EXPECT_EQ(incomeAudit(),
              QStringList{QStringLiteral("application|incomeCreated|manual_income_group|{"
                                         "\"operation\":\"income_bundle_commit\",\"record_count\":"
                                         "\"2\"}")});

    // The same request with another estimated fee is not a repeat.
    const auto changed = income().commitIncomeBundle(
        bundle({payoutLine(breakdown(*payout.breakdown->platformId, 1400)), cleaning}));
    expectFailure(changed.failure(), IncomeFailureKind::conflict, "income_estimate_retry_changed");
}

TEST_F(IncomeBundleTest, RefusesBrokenBundles) {
    IncomeDraft second;
    second.requestId = newId();
    IncomeDraft euro;
    euro.currency = QStringLiteral("EUR");
    IncomeDraft otherGroup;
    otherGroup.groupId = newId();
    const QList<QList<IncomeDraft>> cases{
        {},
        {IncomeDraft{}, second},
        {IncomeDraft{}, euro},
        {IncomeDraft{}, otherGroup},
    };
    for (const QList<IncomeDraft>& lines : cases) {
        SCOPED_TRACE(lines.size());
        expectFailure(income().commitIncomeBundle(bundle(lines)).failure(),
                      IncomeFailureKind::invalidInput, "income_bundle_input_invalid");
    }
    EXPECT_EQ(count("income_transactions"), 0);
}

TEST_F(IncomeBundleTest, RequestOfAStayOrAStoredSourceIsAConflict) {
    auto stay = stayDraft();
    stay.requestId = request;
    committed(stayCommand(stay, threeNights()));
    expectFailure(income().commitIncomeBundle(bundle({IncomeDraft{}})).failure(),
                  IncomeFailureKind::conflict, "manual_request_identity_conflict");

    request = newId();
    IncomeDraft keyed;
    keyed.sourceKey = QStringLiteral("BANK-7");
    keyed.belongsToStay = false;
    ASSERT_TRUE(income().createIncome(single(keyed)).isSuccess());
    expectFailure(income().commitIncomeBundle(bundle({IncomeDraft{}, keyed})).failure(),
                  IncomeFailureKind::conflict, "income_source_identity_conflict");
    EXPECT_EQ(count("income_transactions"), 1);
}

TEST_F(IncomeBundleTest, SingleIncomeRepeatsOnlyWhenTheFingerprintProvesIt) {
    IncomeDraft imported;
    imported.belongsToStay = false;
    imported.sourceKind = domain::RecordSourceKind::import;
    imported.sourceKey = QStringLiteral("ROW-3");
    imported.sourceFingerprint = QString(64, QLatin1Char('d'));
    const auto created = income().createIncome(single(imported));
    ASSERT_TRUE(created.isSuccess()) << created.failure().code().toStdString();
    EXPECT_EQ(incomeAudit(), QStringList{QStringLiteral(
                                 "application|incomeCreated|income_transaction|{"
                                 "\"operation\":\"income_create\",\"record_count\":\"1\"}")});

    IncomeDraft sameSource = imported;
    sameSource.amount = 9999;
    const auto repeated = income().createIncome(single(sameSource));
    ASSERT_TRUE(repeated.isSuccess());
    EXPECT_EQ(repeated.value(), created.value());

    // Keys without fingerprints prove nothing.
    IncomeDraft manual;
    manual.belongsToStay = false;
    manual.sourceKey = QStringLiteral("CASH-1");
    ASSERT_TRUE(income().createIncome(single(manual)).isSuccess());
    expectFailure(income().createIncome(single(manual)).failure(), IncomeFailureKind::conflict,
                  "income_source_identity_conflict");
    EXPECT_EQ(count("income_transactions"), 2);
    EXPECT_EQ(incomeAudit().size(), 2);
}

TEST_F(IncomeBundleTest, SingleIncomeNeedsAStandaloneLineOfAnActiveListing) {
    expectFailure(income().createIncome(single(IncomeDraft{})).failure(),
                  IncomeFailureKind::invalidInput, "standalone_income_input_invalid");
    IncomeDraft euro;
    euro.belongsToStay = false;
    euro.currency = QStringLiteral("EUR");
    expectFailure(income().createIncome(single(euro)).failure(), IncomeFailureKind::notFound,
                  "income_property_not_found");
    IncomeDraft archived = payoutLine(breakdown(platform(true)));
    archived.belongsToStay = false;
    expectFailure(income().createIncome(single(archived)).failure(), IncomeFailureKind::persistence,
                  "db_internal_failure");
    EXPECT_EQ(count("income_transactions"), 0);
    EXPECT_TRUE(incomeAudit().isEmpty());
}

}  // namespace
}  // namespace corvel::data
