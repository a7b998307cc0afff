#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/income/income_group_detail_read.h"
#include "corvel_data/tests/income/income_group_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeFailureKind;
using testing::expectFailure;
using testing::incomeDate;

class IncomeGroupDetailTest : public testing::IncomeGroupTest {
protected:
    // A tax year of the portfolio with a review of the record; answers the review's id.
    QString taxReview(const DomainId& portfolioId, const DomainId& record, int year) {
        const QString yearId = newId().text();
        const QString reviewId = newId().text();
        ok(
            db().run("INSERT INTO tax_year_records (id, portfolio_id, tax_year, readiness_state, "
                     "created_at, updated_at) VALUES (?, ?, ?, 'inProgress', ?4, ?4)",
                     yearId, portfolioId.text(), year, QString::fromLatin1(createdText)));
        ok(
            db().run("INSERT INTO tax_allocation_reviews (id, tax_year_record_id, record_kind_id, "
                     "record_id, state, created_at, updated_at) VALUES (?, ?, 'income', ?, "
                     "'pending', ?4, ?4)",
                     reviewId, yearId, record.text(), QString::fromLatin1(createdText)));
        return reviewId;
    }

    QList<QString> relations(const domain::IncomeGroupDetailRecord& group) {
        QList<QString> names;
        for (const auto& impact : group.linkedImpacts()) {
            names.append(impact.relation);
        }
        return names;
    }
};

TEST_F(IncomeGroupDetailTest, ReadsTheWholeGroupAndNothingForAnUnknownOne) {
    const auto bundle = stayGroup();
    const auto group = detail(*bundle.stay.manualEntryGroupId);
    EXPECT_EQ(group.stay()->id, bundle.stay.id);
    ASSERT_EQ(group.transactions().size(), 2);
    EXPECT_EQ(group.nightlyValues().size(), 3);
    EXPECT_EQ(group.revision(), 1);
    EXPECT_FALSE(group.archived());
    EXPECT_TRUE(group.linkedImpacts().isEmpty());
    // The stay bundle's own audit event names the stay.
    ASSERT_EQ(group.auditEvents().size(), 1);
    EXPECT_EQ(group.auditEvents().front().entityId, bundle.stay.id);

    const auto missing = income().incomeGroupDetail(portfolio, newId());
    ASSERT_TRUE(missing.isSuccess());
    EXPECT_FALSE(missing.value().has_value());
}

TEST_F(IncomeGroupDetailTest, AStayWithoutIncomeStillFormsAGroupAndArchivingOneMemberShows) {
    auto stay = stayDraft();
    const auto bundle = committed(stayCommand(stay, threeNights()));
    const auto group = detail(*stay.groupId);
    EXPECT_EQ(group.propertyId(), property);
    EXPECT_EQ(group.revision(), 1);
    EXPECT_TRUE(group.transactions().isEmpty());

    // Revisions stay the same, yet the source revision moves with the archive instant.
    const auto withLines = stayGroup();
    const auto before = detail(*withLines.stay.manualEntryGroupId);
    archive("income_transactions", withLines.incomeTransactions.front().id);
    archive("income_transactions", withLines.incomeTransactions.back().id);
    const auto after = detail(*withLines.stay.manualEntryGroupId);
    EXPECT_EQ(after.revision(), before.revision());
    EXPECT_FALSE(after.archived());
    EXPECT_NE(income_repository::incomeSourceRevision(after),
              income_repository::incomeSourceRevision(before));
    EXPECT_EQ(income_repository::incomeSourceRevision(after),
              income_repository::incomeSourceRevision(detail(*withLines.stay.manualEntryGroupId)));
}

TEST_F(IncomeGroupDetailTest, TwoStaysInOneGroupFailEveryRead) {
    auto first = stayDraft();
    committed(stayCommand(first, threeNights()));
    auto second = stayDraft();
    second.checkIn = incomeDate("2025-07-01");
    second.checkOut = incomeDate("2025-07-04");
    const auto other = committed(
        stayCommand(second, {}, {}, domain::NightlyBreakdownState::incomplete, std::nullopt));
    ok(db().run("UPDATE stay_record_extensions SET manual_entry_group_id = ? WHERE stay_id = ?",
                first.groupId->text(), other.stay.id.text()));
    const auto read = income().incomeGroupDetail(portfolio, *first.groupId);
    ASSERT_FALSE(read.isSuccess());
    expectFailure(read.failure(), IncomeFailureKind::persistence, "db_metadata_invalid");
}

TEST_F(IncomeGroupDetailTest, PeerAuditEventsNeverBlockTheGroupAndSortByTheirInstant) {
    const auto bundle = stayGroup();
    const DomainId income = bundle.incomeTransactions.front().id;
    // Metadata that is no object, or an operation that is no text, reads as a record change.
    rawAudit(income, "2025-06-06T10:00:00.123Z", "[]");
    rawAudit(income, "2025-06-06T10:00:00.123456Z", R"({"operation":7})");
    rawAudit(income, "2025-06-06T09:00:00.000Z", R"({"operation":"peer_note"})");
    const auto group = detail(*bundle.stay.manualEntryGroupId);
    ASSERT_EQ(group.auditEvents().size(), 4);
    QList<QString> operations;
    for (const auto& event : group.auditEvents()) {
        operations.append(event.operation);
    }
    // Newest first by instant: ".123456Z" is later than ".123Z" although its text sorts first.
    EXPECT_EQ(operations,
              (QList<QString>{QStringLiteral("record_change"), QStringLiteral("record_change"),
                              QStringLiteral("peer_note"), QStringLiteral("stay_bundle_commit")}));
    EXPECT_EQ(group.auditEvents()[0].occurredAt,
              testing::scopeInstant("2025-06-06T10:00:00.123456Z"));

    // Such an event no longer stands in the way of an edit.
    auto draft = testing::GroupEditDraft::of(group);
    draft.entry(cleaningOf(bundle)).amount = 6000;
    EXPECT_TRUE(preview(draft).blockingCodes().isEmpty());
}

TEST_F(IncomeGroupDetailTest, LinkedRecordsAreListedByRelationWithTheirPortfolio) {
    const auto bundle = stayGroup();
    const DomainId first = bundle.incomeTransactions.front().id;
    const DomainId second = bundle.incomeTransactions.back().id;
    QList<QString> reviews{taxReview(portfolio, second, 2025), taxReview(portfolio, first, 2026)};
    std::sort(reviews.begin(), reviews.end());
    // A review in another portfolio's tax year that names the same income does not count.
    const DomainId stranger = newId();
    ok(
        db().run("INSERT INTO portfolios (id, display_name, created_at, updated_at, is_active) "
                 "VALUES (?, 'Other', ?3, ?3, 0)",
                 stranger.text(), QStringLiteral("Other"), QString::fromLatin1(createdText)));
    taxReview(stranger, first, 2024);
    const auto group = detail(*bundle.stay.manualEntryGroupId);
    EXPECT_EQ(relations(group), QList<QString>{QStringLiteral("tax_review")});

    EXPECT_EQ(group.linkedImpacts()[0].ids, reviews);
}

}  // namespace
}  // namespace corvel::data
