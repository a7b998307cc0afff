#include "corvel_workflows/settings/portfolio_settings_service.h"

#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/database/open_test_workspace.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace corvel::workflows {
namespace {

using domain::Instant;
using domain::PortfolioSettings;

class PortfolioSettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        gateway_ = data::testing::openTestWorkspace(dir_.filePath("w.sqlite"));
    }

    PortfolioSettingsService service(Instant now) const {
        return PortfolioSettingsService(gateway_->portfolios(), [now] { return now; });
    }
    PortfolioSettings stored() const { return service(Instant::now()).load().value(); }
    static GeneralSettingsDraft draftOf(const PortfolioSettings& s) {
        return {s.regionCode,     s.localeTag,        s.defaultTimeZoneId,
                s.firstDayOfWeek, s.defaultDateRange, s.backupReminderEnabled};
    }
    void exec(const char* sql) {
        ASSERT_TRUE(gateway_->database().connection().exec(sql).has_value()) << sql;
    }

    QTemporaryDir dir_;
    std::unique_ptr<data::PortfolioDatabaseGateway> gateway_;
};

TEST_F(PortfolioSettingsServiceTest, GeneralDraftIsCheckedOnlyWhereItChangesTheLoadedSettings) {
    const PortfolioSettings loaded = stored();
    struct Case {
        const char* name;
        void (*edit)(GeneralSettingsDraft&);
        bool accepted;
    };
    const Case cases[]{
        {"region GB with locale en-US",
         [](GeneralSettingsDraft& d) {
             d.regionCode = "GB";
             d.localeTag = "en-US";
         },
         true},
        {"region FR", [](GeneralSettingsDraft& d) { d.regionCode = "FR"; }, false},
        {"locale fr-FR", [](GeneralSettingsDraft& d) { d.localeTag = "fr-FR"; }, false},
        {"zone Europe/Paris", [](GeneralSettingsDraft& d) { d.defaultTimeZoneId = "Europe/Paris"; },
         false},
        {"zone Australia/Sydney",
         [](GeneralSettingsDraft& d) { d.defaultTimeZoneId = "Australia/Sydney"; }, true},
        {"first day 0", [](GeneralSettingsDraft& d) { d.firstDayOfWeek = 0; }, false},
        {"first day 8", [](GeneralSettingsDraft& d) { d.firstDayOfWeek = 8; }, false},
        {"first day 1", [](GeneralSettingsDraft& d) { d.firstDayOfWeek = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralSettingsDraft draft = draftOf(loaded);
        c.edit(draft);
        const auto before = stored();
        const auto result = service(Instant::now()).saveGeneral(before, draft);
        ASSERT_EQ(result.isSuccess(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(result.failure().kind(), SettingsFailureKind::invalidInput);
            EXPECT_EQ(result.failure().code(), "settings_general_invalid");
            EXPECT_FALSE(result.failure().retryable());
            EXPECT_EQ(stored(), before);
        } else {
            EXPECT_EQ(stored(), result.value());
        }
    }
}

TEST_F(PortfolioSettingsServiceTest, ARegionWrittenByAnotherDeviceDoesNotBlockOtherChoices) {
    exec("UPDATE portfolio_settings SET region_code = 'FR'");
    const PortfolioSettings loaded = stored();
    ASSERT_EQ(loaded.regionCode, "FR");

    GeneralSettingsDraft draft = draftOf(loaded);
    draft.backupReminderEnabled = !loaded.backupReminderEnabled;
    const auto saved = service(Instant::now()).saveGeneral(loaded, draft);
    ASSERT_TRUE(saved.isSuccess());
    EXPECT_EQ(stored().backupReminderEnabled, draft.backupReminderEnabled);
    EXPECT_EQ(stored().regionCode, "FR");

    // Choosing a region outside the desktop's list is still refused.
    exec("UPDATE portfolio_settings SET region_code = 'US'");
    GeneralSettingsDraft toFrance = draftOf(stored());
    toFrance.regionCode = "FR";
    EXPECT_EQ(service(Instant::now()).saveGeneral(stored(), toFrance).failure().code(),
              "settings_general_invalid");
}

TEST_F(PortfolioSettingsServiceTest, RevisionsStrictlyIncreaseWhenTheClockStandsStillOrGoesBack) {
    const PortfolioSettings loaded = stored();
    for (const std::int64_t offset : {0, -5'000'000}) {
        SCOPED_TRACE(offset);
        const PortfolioSettings before = stored();
        const Instant clock =
            Instant::fromMicrosecondsSinceEpoch(before.updatedAt.microsecondsSinceEpoch() + offset);
        GeneralSettingsDraft draft = draftOf(before);
        draft.firstDayOfWeek = before.firstDayOfWeek == 1 ? 2 : 1;
        const auto saved = service(clock).saveGeneral(before, draft);
        ASSERT_TRUE(saved.isSuccess());
        EXPECT_EQ(saved.value().updatedAt.microsecondsSinceEpoch(),
                  before.updatedAt.microsecondsSinceEpoch() + 1);
        EXPECT_EQ(stored(), saved.value());
    }
    const Instant later = Instant::fromMicrosecondsSinceEpoch(
        stored().updatedAt.microsecondsSinceEpoch() + 90'000'000);
    EXPECT_EQ(service(later).nextRevision(stored().updatedAt), later);
    EXPECT_NE(loaded.updatedAt, stored().updatedAt);
}

TEST_F(PortfolioSettingsServiceTest, AStaleGeneralSaveIsAConflictAndWritesNothing) {
    const PortfolioSettings first = stored();
    GeneralSettingsDraft draft = draftOf(first);
    draft.defaultDateRange = domain::PortfolioDefaultDateRange::calendarMonth;
    ASSERT_TRUE(service(Instant::now()).saveGeneral(first, draft).isSuccess());
    const PortfolioSettings afterFirst = stored();

    draft.defaultDateRange = domain::PortfolioDefaultDateRange::monthToDate;
    const auto stale = service(Instant::now()).saveGeneral(first, draft);
    ASSERT_TRUE(stale.isRejected());
    EXPECT_EQ(stale.failure().kind(), SettingsFailureKind::conflict);
    EXPECT_EQ(stale.failure().code(), "portfolio_settings_stale");
    EXPECT_TRUE(stale.failure().retryable());
    EXPECT_EQ(stored(), afterFirst);
}

TEST_F(PortfolioSettingsServiceTest, SavingTheStoredThemeWritesNothingAndAnotherThemeSaves) {
    const PortfolioSettings before = stored();
    const auto same = service(Instant::now()).saveTheme(before.themePreference);
    ASSERT_TRUE(same.isSuccess());
    EXPECT_EQ(stored(), before);

    const auto other = before.themePreference == domain::PortfolioThemePreference::dark
                           ? domain::PortfolioThemePreference::light
                           : domain::PortfolioThemePreference::dark;
    const auto saved = service(Instant::now()).saveTheme(other);
    ASSERT_TRUE(saved.isSuccess());
    EXPECT_EQ(stored().themePreference, other);
    EXPECT_GT(stored().updatedAt, before.updatedAt);
}

}  // namespace
}  // namespace corvel::workflows
