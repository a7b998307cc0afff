#include "corvel_workflows/income/manual_entry_review_state.h"
#include "corvel_workflows/income/manual_income_source_kind.h"
#include "corvel_workflows/income/stay_lifecycle_state.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using domain::ManualIncomeSourceSubtype;
using domain::StayLifecycleKind;

TEST(IncomeEnumerations, SourceKindsAndSubtypesShareTheirStoredTexts) {
    const ManualIncomeSourceKind kinds[] = {
        ManualIncomeSourceKind::directBooking,       ManualIncomeSourceKind::airbnbManual,
        ManualIncomeSourceKind::vrboManual,          ManualIncomeSourceKind::bookingComManual,
        ManualIncomeSourceKind::otherPlatformManual, ManualIncomeSourceKind::bankOrStatementManual,
        ManualIncomeSourceKind::cashOrOtherManual,   ManualIncomeSourceKind::adjustment,
    };
    const char* texts[] = {"direct_booking",        "airbnb_manual",
                           "vrbo_manual",           "booking_com_manual",
                           "other_platform_manual", "bank_or_statement_manual",
                           "cash_or_other_manual",  "adjustment"};
    ASSERT_EQ(enumTextTable(ManualIncomeSourceKind{}).entries.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const QString text = QString::fromLatin1(texts[i]);
        EXPECT_EQ(base::enumText(kinds[i]), text);
        EXPECT_EQ(manualIncomeSourceKindFromStoredName(text), kinds[i]);
        const ManualIncomeSourceSubtype subtype = manualIncomeSourceSubtypeOf(kinds[i]);
        EXPECT_EQ(base::enumText(subtype), text);
        EXPECT_EQ(manualIncomeSourceKindOf(subtype), kinds[i]);
    }
}

TEST(IncomeEnumerations, StoredTextsParseOnlyWhenExactlyEqual) {
    EXPECT_EQ(domain::manualIncomeSourceSubtypeFromStoredName(u"airbnb_manual"),
              ManualIncomeSourceSubtype::airbnbManual);
    EXPECT_EQ(manualIncomeSourceKindFromStoredName(u"airbnb_manual"),
              ManualIncomeSourceKind::airbnbManual);
    for (const char16_t* text :
         {u"Airbnb_Manual", u"AIRBNB_MANUAL", u"", u" airbnb_manual", u"airbnbManual"}) {
        EXPECT_EQ(domain::manualIncomeSourceSubtypeFromStoredName(text), std::nullopt);
        EXPECT_EQ(manualIncomeSourceKindFromStoredName(text), std::nullopt);
    }
    EXPECT_EQ(stayLifecycleStateFromStoredName(u"no_show"), StayLifecycleState::noShow);
    EXPECT_EQ(stayLifecycleStateFromStoredName(u"noShow"), std::nullopt);
    EXPECT_EQ(manualEntryReviewStateFromStoredName(u"review_required"),
              ManualEntryReviewState::reviewRequired);
    EXPECT_EQ(manualEntryReviewStateFromStoredName(u"Confirmed"), std::nullopt);
    EXPECT_EQ(base::enumText(ManualEntryReviewState::archived), QStringLiteral("archived"));
}

TEST(IncomeEnumerations, LifecycleStatesFollowTheStoredKindsAndCarryTheirFlags) {
    struct Case {
        StayLifecycleKind kind;
        StayLifecycleState state;
        const char* text;
        bool occupiesNights;
        bool finished;
    };
    const Case cases[] = {
        {StayLifecycleKind::booked, StayLifecycleState::booked, "booked", true, false},
        {StayLifecycleKind::completed, StayLifecycleState::completed, "completed", true, true},
        {StayLifecycleKind::cancelled, StayLifecycleState::cancelled, "cancelled", false, false},
        {StayLifecycleKind::noShow, StayLifecycleState::noShow, "no_show", false, false},
        {StayLifecycleKind::reviewRequired, StayLifecycleState::reviewRequired, "review_required",
         false, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(stayLifecycleStateOf(item.kind), item.state) << item.text;
        EXPECT_EQ(base::enumText(item.state), QString::fromLatin1(item.text));
        EXPECT_EQ(occupiesNights(item.state), item.occupiesNights) << item.text;
        EXPECT_EQ(finished(item.state), item.finished) << item.text;
    }
}

}  // namespace
}  // namespace corvel::workflows
