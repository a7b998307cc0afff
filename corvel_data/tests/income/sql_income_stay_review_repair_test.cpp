#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::StayLifecycleKind;
using testing::incomeDate;

class StayReviewRepairTest : public testing::IncomeRepositoryTest {
protected:
    // An imported stay held in review whose import said it was booked.
    domain::StayRecord importedInReview(const char* checkIn, const char* checkOut, int nights) {
        auto draft = stayDraft();
        draft.propertyId = property;
        draft.sourceKind = domain::RecordSourceKind::import;
        draft.subtype = std::nullopt;
        draft.requestId = std::nullopt;
        draft.lifecycle = StayLifecycleKind::reviewRequired;
        draft.suggestedLifecycle = StayLifecycleKind::booked;
        draft.checkIn = incomeDate(checkIn);
        draft.checkOut = incomeDate(checkOut);
        draft.amount = 10000 * nights;
        return committed(stayCommand(draft, {}, {}, domain::NightlyBreakdownState::incomplete,
                                     std::nullopt))
            .stay;
    }

    StayLifecycleKind lifecycleOf(const DomainId& stayId) {
        return income().stayById(portfolio, stayId).value()->lifecycle;
    }

    std::int64_t revisionOf(const DomainId& stayId) {
        return income().stayById(portfolio, stayId).value()->authorityRevision;
    }
};

TEST_F(StayReviewRepairTest, ReturnsUntouchedStaysAndCountsUnreadableOnes) {
    const auto untouched = importedInReview("2030-06-01", "2030-06-04", 3);
    auto booked = stayDraft();
    booked.checkIn = incomeDate("2030-06-03");
    booked.checkOut = incomeDate("2030-06-05");
    booked.amount = 20000;
    const auto blocker =
        committed(
            stayCommand(booked, {}, {}, domain::NightlyBreakdownState::incomplete, std::nullopt))
            .stay;
    const auto revised = importedInReview("2030-07-01", "2030-07-03", 2);
    ok(db().run("UPDATE stay_record_extensions SET authority_revision = 2 WHERE stay_id = ?",
                revised.id.text()));
    // On a listing of its own: as a peer of the others it would fail their overlap reads too.
    property = usdListing(QStringLiteral("Garden Suite"));
    const auto unreadable = importedInReview("2030-08-01", "2030-08-03", 2);
    // Written by hand around the table's guards, as an outside tool could.
    const QStringList guards =
        query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'stays'");
    for (const QString& guard : guards) {
        ok(db().run(QByteArray("DROP TRIGGER ") + guard.section(QLatin1Char('|'), 0, 0).toUtf8()));
    }
    ok(db().run("PRAGMA foreign_keys = OFF"));
    ok(db().run("PRAGMA ignore_check_constraints = ON"));
    ok(db().run("UPDATE stays SET id = upper(id) WHERE id = ?", unreadable.id.text()));
    ok(db().run("UPDATE stay_record_extensions SET stay_id = upper(stay_id) WHERE stay_id = ?",
                unreadable.id.text()));
    ok(db().run("PRAGMA ignore_check_constraints = OFF"));
    ok(db().run("PRAGMA foreign_keys = ON"));
    for (const QString& guard : guards) {
        ok(db().run(guard.section(QLatin1Char('|'), 1).toUtf8()));
    }
    ASSERT_EQ(query("SELECT count(*) FROM stays WHERE id = upper(id)"), QStringList{"1"});

    // Still overlapped by a booked stay: left in review, and not counted as a failure.
    const auto blocked =
        income().reconcileUnblockedImportedStayReviews(testing::scopeInstant(savedText));
    EXPECT_FALSE(blocked.endedBy);
    EXPECT_TRUE(blocked.repaired.isEmpty());
    EXPECT_EQ(blocked.skipped, 1);
    EXPECT_EQ(lifecycleOf(untouched.id), StayLifecycleKind::reviewRequired);

    ok(db().run("UPDATE stays SET archived_at = updated_at WHERE id = ?", blocker.id.text()));
    const auto repair =
        income().reconcileUnblockedImportedStayReviews(testing::scopeInstant(savedText));
    EXPECT_FALSE(repair.endedBy);
    EXPECT_EQ(repair.skipped, 1);
    ASSERT_EQ(repair.repaired.size(), 1);
    EXPECT_EQ(repair.repaired.first().stayId, untouched.id);
    EXPECT_EQ(repair.repaired.first().lifecycle, StayLifecycleKind::booked);
    EXPECT_EQ(lifecycleOf(untouched.id), StayLifecycleKind::booked);
    EXPECT_EQ(lifecycleOf(revised.id), StayLifecycleKind::reviewRequired);
    EXPECT_EQ(revisionOf(revised.id), 2);

    // Nothing is left to repair.
    const auto again =
        income().reconcileUnblockedImportedStayReviews(testing::scopeInstant(savedText));
    EXPECT_TRUE(again.repaired.isEmpty());
    EXPECT_EQ(again.skipped, 1);
}

}  // namespace
}  // namespace corvel::data
