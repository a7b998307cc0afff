#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_group_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeComponentKind;
using domain::IncomeEditNightlyResolution;
using domain::IncomeFailureKind;
using domain::StayLifecycleKind;
using testing::expectFailure;
using testing::GroupEditDraft;
using testing::incomeDate;

QList<QString> codes(std::initializer_list<const char*> texts) {
    QList<QString> out;
    for (const char* text : texts) {
        out.append(QString::fromLatin1(text));
    }
    return out;
}

class IncomeGroupEditTest : public testing::IncomeGroupTest {
protected:
    QList<QString> blocking(const GroupEditDraft& draft) { return preview(draft).blockingCodes(); }

    int rowsWhere(const char* sql) { return query(sql).value(0).toInt(); }
};

TEST_F(IncomeGroupEditTest, BlockingCodesOfTheProposal) {
    const auto bundle = stayGroup();
    const auto group = detail(*bundle.stay.manualEntryGroupId);
    const GroupEditDraft same = GroupEditDraft::of(group);
    EXPECT_EQ(blocking(same), codes({"income_edit_no_changes"}));

    auto repeated = same;
    repeated.transactions[1] = repeated.transactions[0];
    EXPECT_TRUE(blocking(repeated).contains(QStringLiteral("income_edit_transaction_set_invalid")));

    // Moving a complete stay needs its nightly values marked incomplete.
    auto moved = same;
    moved.stay->checkIn = incomeDate("2025-06-02");
    moved.stay->checkOut = incomeDate("2025-06-05");
    EXPECT_EQ(blocking(moved), codes({"income_edit_nightly_resolution_required"}));
    moved.resolution = IncomeEditNightlyResolution::markIncomplete;
    EXPECT_TRUE(blocking(moved).isEmpty());

    auto stale = same;
    stale.stay->version = 7;
    stale.stay->lifecycle = StayLifecycleKind::completed;
    stale.expectedRevision = 2;
    EXPECT_EQ(blocking(stale), codes({"income_group_version_stale", "income_stay_version_stale"}));
}

TEST_F(IncomeGroupEditTest, MetadataAndAddedComponentRules) {
    const auto bundle = stayGroup();
    const auto group = detail(*bundle.stay.manualEntryGroupId);
    struct Case {
        qsizetype label;
        qsizetype reference;
        qsizetype notes;
        bool valid;
    };
    for (const Case& c : {Case{80, 160, 2000, true}, Case{81, 1, 0, false}, Case{1, 161, 0, false},
                          Case{1, 1, 2001, false}}) {
        auto draft = GroupEditDraft::of(group);
        draft.metadata = testing::MetadataDraft{
            domain::ManualIncomeSourceSubtype::directBooking, QString(c.label, QChar('l')),
            QString(c.reference, QChar('r')), QString(c.notes, QChar('n')), std::nullopt};
        EXPECT_EQ(blocking(draft).contains(QStringLiteral("income_edit_value_invalid")), !c.valid)
            << c.label << " " << c.reference << " " << c.notes;
    }

    auto added = GroupEditDraft::of(group);
    added.components = {domain::IncomeAdditionalComponentEdit{
        IncomeComponentKind::cleaningFee, QStringLiteral("qualifying_rental_income"), 100,
        incomeDate("2025-06-04")}};
    EXPECT_EQ(blocking(added), codes({"income_edit_value_invalid"}));
    added.components = {domain::IncomeAdditionalComponentEdit{
        IncomeComponentKind::tax, QStringLiteral("qualifying_rental_income"), 100,
        incomeDate("2025-06-04")}};
    EXPECT_EQ(blocking(added), codes({"income_edit_value_invalid"}));
    added.components = {domain::IncomeAdditionalComponentEdit{
        IncomeComponentKind::tax, QStringLiteral("pass_through_liability"), 100,
        incomeDate("2025-06-04")}};
    EXPECT_TRUE(blocking(added).isEmpty());
}

TEST_F(IncomeGroupEditTest, ACommitWritesOnceAndItsKeyServesNothingElse) {
    const auto bundle = stayGroup();
    const DomainId groupId = *bundle.stay.manualEntryGroupId;
    auto draft = GroupEditDraft::of(detail(groupId));
    draft.entry(accommodationOf(bundle)).amount = 33000;
    draft.resolution = IncomeEditNightlyResolution::markIncomplete;
    draft.metadata = testing::MetadataDraft{domain::ManualIncomeSourceSubtype::directBooking,
                                            QStringLiteral("Front desk"), QStringLiteral("R-17"),
                                            std::nullopt, std::nullopt};
    draft.components = {domain::IncomeAdditionalComponentEdit{
        IncomeComponentKind::tax, QStringLiteral("pass_through_liability"), 1200,
        incomeDate("2025-06-04")}};
    const auto made = preview(draft);
    ASSERT_TRUE(made.blockingCodes().isEmpty()) << made.blockingCodes().join(',').toStdString();

    const DomainId key = newId();
    const auto first = commit(made, key);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    const auto again = commit(made, key);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().group, first.value().group);

    const auto& group = first.value().group;
    EXPECT_EQ(group.revision(), 2);
    ASSERT_EQ(group.transactions().size(), 3);
    for (const auto& income : group.transactions()) {
        EXPECT_EQ(income.revision, 2);
        EXPECT_EQ(income.externalReference, QStringLiteral("R-17"));
        EXPECT_EQ(income.sourceLabel, QStringLiteral("Front desk"));
    }
    EXPECT_EQ(group.stay()->accommodationAmountMinor, 33000);
    EXPECT_EQ(group.stay()->nightlyBreakdownState, domain::NightlyBreakdownState::incomplete);
    EXPECT_FALSE(group.stay()->activeNightlyVersion.has_value());
    EXPECT_EQ(group.nightlyValues().size(), 3);
    EXPECT_EQ(count("income_operation_receipts"), 1);
    EXPECT_EQ(rowsWhere("SELECT count(*) FROM audit_events WHERE metadata_json LIKE "
                        "'%\"income_group_edit\"%'"),
              1);

    const auto archive = lifecycle(group, domain::IncomeGroupLifecycleOperation::archive);
    const auto reused = commitLifecycle(archive, key);
    ASSERT_FALSE(reused.isSuccess());
    expectFailure(reused.failure(), IncomeFailureKind::conflict,
                  "income_operation_idempotency_conflict");
}

TEST_F(IncomeGroupEditTest, APreviewOvertakenByAnotherEditIsStaleAndWritesNothing) {
    const auto bundle = stayGroup();
    const DomainId groupId = *bundle.stay.manualEntryGroupId;
    auto draft = GroupEditDraft::of(detail(groupId));
    draft.entry(cleaningOf(bundle)).amount = 6000;
    const auto older = preview(draft);
    draft.entry(cleaningOf(bundle)).amount = 7000;
    ASSERT_TRUE(commit(preview(draft), newId()).isSuccess());

    const QString before = dump();
    const auto stale = commit(older, newId());
    ASSERT_FALSE(stale.isSuccess());
    expectFailure(stale.failure(), IncomeFailureKind::conflict, "income_edit_preview_stale", true);
    EXPECT_EQ(dump(), before);

    // A preview that still blocks is refused with its first code.
    auto blocked = GroupEditDraft::of(detail(groupId));
    blocked.stay->version = 9;
    const auto refused = commit(preview(blocked), newId());
    ASSERT_FALSE(refused.isSuccess());
    expectFailure(refused.failure(), IncomeFailureKind::invalidInput, "income_stay_version_stale");
}

TEST_F(IncomeGroupEditTest, MovingAStayAwayReleasesTheImportedStayItHeld) {
    // An untouched imported stay, held in review because the manual stay overlaps it.
    auto imported = stayDraft();
    imported.sourceKind = domain::RecordSourceKind::import;
    imported.sourceKey = QStringLiteral("airbnb:HM-1");
    imported.subtype = std::nullopt;
    imported.lifecycle = StayLifecycleKind::reviewRequired;
    imported.suggestedLifecycle = StayLifecycleKind::completed;
    const auto held = committed(stayCommand(imported, threeNights()));
    // Of two events that carry the lifecycle, the earlier one counts.
    rawAudit(held.stay.id, "2025-06-05T09:59:59.999999Z",
             R"({"operation":"stay_bundle_commit","overlap_restore_lifecycle":"booked"})",
             "stayBundleCommitted", "stay");

    const auto bundle = stayGroup();
    auto draft = GroupEditDraft::of(detail(*bundle.stay.manualEntryGroupId));
    draft.stay->checkIn = incomeDate("2025-07-01");
    draft.stay->checkOut = incomeDate("2025-07-04");
    draft.resolution = IncomeEditNightlyResolution::markIncomplete;
    const auto made = preview(draft);
    ASSERT_TRUE(made.blockingCodes().isEmpty()) << made.blockingCodes().join(',').toStdString();
    ASSERT_EQ(made.otherAffectedStays().size(), 1);
    EXPECT_EQ(made.otherAffectedStays().front().stayId, held.stay.id);
    EXPECT_EQ(made.otherAffectedStays().front().lifecycle, StayLifecycleKind::booked);
    EXPECT_EQ(made.impact().firstDateBefore(), incomeDate("2025-06-01"));
    EXPECT_EQ(made.impact().lastDateAfter(), incomeDate("2025-07-04"));

    ASSERT_TRUE(commit(made, newId()).isSuccess());
    const auto released = income().stayById(portfolio, held.stay.id).value();
    EXPECT_EQ(released->lifecycle, StayLifecycleKind::booked);
    EXPECT_EQ(released->authorityRevision, 2);
    EXPECT_EQ(rowsWhere("SELECT count(*) FROM audit_events WHERE metadata_json LIKE "
                        "'%stay_overlap_hold_released%'"),
              1);
}

TEST_F(IncomeGroupEditTest, AStayReviewMovesOnlyTheStay) {
    auto imported = stayDraft();
    imported.sourceKind = domain::RecordSourceKind::import;
    imported.sourceKey = QStringLiteral("airbnb:HM-2");
    imported.subtype = std::nullopt;
    imported.lifecycle = StayLifecycleKind::reviewRequired;
    const auto bundle = committed(
        stayCommand(imported, {}, {}, domain::NightlyBreakdownState::incomplete, std::nullopt));
    auto draft = GroupEditDraft::of(detail(*imported.groupId));
    draft.stayReviewOnly = true;
    draft.stay->checkOut = incomeDate("2025-06-05");
    draft.stay->lifecycle = StayLifecycleKind::booked;
    ASSERT_TRUE(commit(preview(draft), newId()).isSuccess());
    const auto stay = income().stayById(portfolio, bundle.stay.id).value();
    EXPECT_EQ(stay->checkOutDate, incomeDate("2025-06-05"));
    EXPECT_EQ(stay->lifecycle, StayLifecycleKind::booked);
    EXPECT_EQ(stay->accommodationAmountMinor, bundle.stay.accommodationAmountMinor);
    EXPECT_EQ(stay->authorityRevision, 2);
    EXPECT_EQ(rowsWhere("SELECT count(*) FROM audit_events WHERE metadata_json LIKE "
                        "'%stay_dates_reviewed%'"),
              1);

    // In review the money stays as it is.
    auto money = GroupEditDraft::of(detail(*imported.groupId));
    money.stayReviewOnly = true;
    money.components = {domain::IncomeAdditionalComponentEdit{
        IncomeComponentKind::cleaningFee, QStringLiteral("qualifying_rental_income"), 100,
        incomeDate("2025-06-04")}};
    EXPECT_TRUE(blocking(money).contains(QStringLiteral("income_edit_component_addition_blocked")));
}

}  // namespace
}  // namespace corvel::data
