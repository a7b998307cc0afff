#include "corvel_data/repositories/sql_portfolio_repository.h"

#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tests/core_schema_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

namespace failures = persistence_failures;
using domain::DomainId;
using domain::Instant;

Instant settingsInstant(const char* text) {
    return Instant::parse(QString::fromLatin1(text)).value();
}

class SqlPortfolioRepositoryTest : public testing::CoreSchemaTest {
protected:
    PortfolioSettings stored() {
        auto read =
            repository().settings(DomainId::parse(QString::fromLatin1(portfolioId)).value());
        EXPECT_TRUE(read.isSuccess());
        return read.value();
    }

    // The record a settings screen would save: changed fields and a later version.
    PortfolioSettings edited(const char* updatedAt = "2025-03-02T08:00:00.000Z") {
        PortfolioSettings settings = stored();
        settings.regionCode = QStringLiteral("GB");
        settings.currencyCode = QStringLiteral("GBP");
        settings.localeTag = QStringLiteral("en-GB");
        settings.defaultTimeZoneId = QStringLiteral("Europe/London");
        settings.firstDayOfWeek = 1;
        settings.defaultDateRange = PortfolioDefaultDateRange::calendarMonth;
        settings.themePreference = domain::PortfolioThemePreference::dark;
        settings.backupReminderEnabled = false;
        settings.defaultSavedComparisonId =
            DomainId::parse(QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8100")).value();
        settings.updatedAt = settingsInstant(updatedAt);
        return settings;
    }

    QStringList storedRow() { return rows(db, "SELECT * FROM portfolio_settings"); }

    SqlPortfolioRepository repository() { return SqlPortfolioRepository(db); }
};

TEST_F(SqlPortfolioRepositoryTest, ReadsTheActivePortfolioAndItsSettings) {
    const auto active = repository().activePortfolio();
    ASSERT_TRUE(active.isSuccess());
    EXPECT_EQ(active.value().portfolioId().text(), QString::fromLatin1(portfolioId));
    EXPECT_EQ(active.value().displayName(), QStringLiteral("My Portfolio"));

    const PortfolioSettings settings = stored();
    EXPECT_EQ(settings.regionCode, QStringLiteral("US"));
    EXPECT_EQ(settings.localeTag, QStringLiteral("en-US"));
    EXPECT_EQ(settings.defaultTimeZoneId, QStringLiteral("America/Chicago"));
    EXPECT_EQ(settings.firstDayOfWeek, 7);
    EXPECT_EQ(settings.defaultDateRange, PortfolioDefaultDateRange::yearToDate);
    EXPECT_EQ(settings.themePreference, domain::PortfolioThemePreference::system);
    EXPECT_TRUE(settings.backupReminderEnabled);
    EXPECT_FALSE(settings.defaultSavedComparisonId.has_value());
    EXPECT_EQ(settings.updatedAt, settingsInstant(createdAt));
}

TEST_F(SqlPortfolioRepositoryTest, MissingRowsAndUnknownWireNamesFailTheRead) {
    const auto other = DomainId::parse(QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8099"));
    EXPECT_EQ(repository().settings(other.value()).failure(), failures::internalFailure());

    // Only a file changed outside the application can hold an unknown wire name.
    ok(
        db.exec("PRAGMA ignore_check_constraints = ON; "
                "UPDATE portfolio_settings SET theme_preference_id = 'sepia'; "
                "PRAGMA ignore_check_constraints = OFF;"));
    EXPECT_EQ(
        repository().settings(DomainId::parse(QString::fromLatin1(portfolioId)).value()).failure(),
        failures::metadataInvalid());

    ok(db.exec("UPDATE portfolios SET is_active = 0"));
    EXPECT_EQ(repository().activePortfolio().failure(), failures::internalFailure());
}

TEST_F(SqlPortfolioRepositoryTest, SaveWritesTheRecordAndReturnsIt) {
    const PortfolioSettings settings = edited("2025-03-02T08:00:00.123456Z");
    const auto saved = repository().saveSettings(settings, settingsInstant(createdAt));
    ASSERT_TRUE(saved.isSuccess()) << saved.failure().code().toStdString();
    EXPECT_EQ(saved.value(), settings);
    EXPECT_EQ(stored(), settings);
    EXPECT_EQ(rows(db,
                   "SELECT updated_at, created_at, workspace_preferences_json FROM "
                   "portfolio_settings"),
              QStringList{"2025-03-02T08:00:00.123456Z|2025-03-01T14:05:09.000Z|NULL"});
}

TEST_F(SqlPortfolioRepositoryTest, StaleSavesAreRefusedAndChangeNothing) {
    const QStringList before = storedRow();
    struct Case {
        const char* name;
        const char* expected;
        const char* updatedAt;
    };
    const Case cases[] = {
        {"expected one microsecond late", "2025-03-01T14:05:09.000001Z", "2025-03-02T08:00:00Z"},
        {"expected one microsecond early", "2025-03-01T14:05:08.999999Z", "2025-03-02T08:00:00Z"},
        {"new version equal to the stored one", createdAt, createdAt},
        {"new version earlier than the stored one", createdAt, "2025-03-01T14:05:08.999Z"},
    };
    for (const Case& item : cases) {
        const auto saved =
            repository().saveSettings(edited(item.updatedAt), settingsInstant(item.expected));
        ASSERT_TRUE(saved.isRejected()) << item.name;
        EXPECT_EQ(saved.failure(), failures::settingsStale()) << item.name;
        EXPECT_TRUE(saved.failure().retryable());
        EXPECT_EQ(storedRow(), before) << item.name;
    }
}

TEST_F(SqlPortfolioRepositoryTest, ProjectionsMayCarryAnOlderVersionButNotAWrongExpectedOne) {
    struct Case {
        const char* name;
        const char* expected;
        const char* updatedAt;
        bool written;
    };
    const Case cases[] = {
        {"expected one microsecond early", "2025-03-01T14:05:08.999999Z", "2025-03-02T08:00:00Z",
         false},
        {"older version", createdAt, "2024-12-01T00:00:00.000Z", true},
        {"equal version", "2024-12-01T00:00:00.000Z", "2024-12-01T00:00:00.000Z", true},
    };
    for (const Case& item : cases) {
        const QStringList before = storedRow();
        const PortfolioSettings settings = edited(item.updatedAt);
        const auto saved = repository().projectSettings(settings, settingsInstant(item.expected));
        ASSERT_EQ(saved.isSuccess(), item.written) << item.name;
        if (item.written) {
            EXPECT_EQ(stored(), settings) << item.name;
        } else {
            EXPECT_EQ(saved.failure(), failures::settingsStale()) << item.name;
            EXPECT_EQ(storedRow(), before) << item.name;
        }
    }
    PortfolioSettings invalid = edited("2024-12-02T00:00:00.000Z");
    invalid.firstDayOfWeek = 8;
    const QStringList before = storedRow();
    EXPECT_EQ(repository()
                  .projectSettings(invalid, settingsInstant("2024-12-01T00:00:00.000Z"))
                  .failure(),
              failures::settingsInvalid());
    EXPECT_EQ(storedRow(), before);
}

TEST_F(SqlPortfolioRepositoryTest, SecondSaveFromTheSameVersionIsStale) {
    ASSERT_TRUE(repository().saveSettings(edited(), settingsInstant(createdAt)).isSuccess());
    const QStringList afterFirst = storedRow();

    PortfolioSettings other = edited("2025-03-03T08:00:00.000Z");
    other.localeTag = QStringLiteral("fr-FR");
    EXPECT_EQ(repository().saveSettings(other, settingsInstant(createdAt)).failure(),
              failures::settingsStale());
    EXPECT_EQ(storedRow(), afterFirst);

    EXPECT_TRUE(
        repository().saveSettings(other, settingsInstant("2025-03-02T08:00:00.000Z")).isSuccess());
}

TEST_F(SqlPortfolioRepositoryTest, StoredVersionHasOnlyItsCanonicalText) {
    // The same instant without a fraction is not a stored form: the table refuses it, so the
    // version text the save guards on is always the one it writes.
    const QStringList before = storedRow();
    EXPECT_FALSE(
        db.exec("UPDATE portfolio_settings SET updated_at = '2025-03-01T14:05:09Z'").has_value());
    EXPECT_EQ(storedRow(), before);
    EXPECT_TRUE(repository().saveSettings(edited(), settingsInstant(createdAt)).isSuccess());
}

TEST_F(SqlPortfolioRepositoryTest, InvalidRecordsAreRefusedWithoutTouchingTheDatabase) {
    const QStringList before = storedRow();
    struct Case {
        const char* field;
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"locale", "en-GB", true},
        {"locale", "english", false},
        {"locale", "e", false},
        {"zone", "America/New_York", true},
        {"zone", "UTC", false},
        {"zone", "America/New York", false},
        {"zone", "America/Chicago", true},
        {"zone", "America/Chicago ", false},
        {"zone", "Mars/Olympus", false},
        {"zone", "America/Chicago\n", false},
        {"region", "us", false},
        {"region", "USA", false},
        {"currency", "US", false},
        {"day", "0", false},
        {"day", "8", false},
        {"day", "1", true},
    };
    for (const Case& item : cases) {
        PortfolioSettings settings = edited();
        const QString value = QString::fromLatin1(item.value);
        const QString field = QString::fromLatin1(item.field);
        if (field == u"locale") {
            settings.localeTag = value;
        } else if (field == u"zone") {
            settings.defaultTimeZoneId = value;
        } else if (field == u"region") {
            settings.regionCode = value;
        } else if (field == u"currency") {
            settings.currencyCode = value;
        } else {
            settings.firstDayOfWeek = value.toInt();
        }
        const auto saved = repository().saveSettings(settings, settingsInstant(createdAt));
        if (item.accepted) {
            ASSERT_TRUE(saved.isSuccess()) << item.field << "=" << item.value;
            // Back to the fixture's version for the next case.
            ok(db.run("UPDATE portfolio_settings SET updated_at = ?", createdAt));
        } else {
            EXPECT_EQ(saved.failure(), failures::settingsInvalid())
                << item.field << "=" << item.value;
            EXPECT_FALSE(saved.failure().retryable());
        }
    }
    ok(
        db.run("UPDATE portfolio_settings SET region_code = 'US', currency_code = 'USD', "
               "locale_tag = 'en-US', default_time_zone_id = 'America/Chicago', "
               "first_day_of_week = 7, default_date_range_preset_id = 'year_to_date', "
               "theme_preference_id = 'system', backup_reminder_enabled = 1, "
               "default_saved_comparison_id = NULL, updated_at = ?",
               createdAt));
    EXPECT_EQ(storedRow(), before);
}

TEST_F(SqlPortfolioRepositoryTest, TableChecksAndLocksAreClassified) {
    PortfolioSettings longLocale = edited();
    longLocale.localeTag = QStringLiteral("en-aaaaaaaa-bbbbbbbb-cccccccc-dddddddd");
    EXPECT_EQ(repository().saveSettings(longLocale, settingsInstant(createdAt)).failure(),
              failures::operationFailed());

    sqlite::OpenOptions quick;
    quick.busyTimeout = std::chrono::milliseconds(20);
    sqlite::Connection holder = open(QStringLiteral("test.sqlite3"));
    auto lock = holder.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(lock.has_value());
    sqlite::Connection writer = open(QStringLiteral("test.sqlite3"), quick);
    const auto busy =
        SqlPortfolioRepository(writer).saveSettings(edited(), settingsInstant(createdAt));
    EXPECT_EQ(busy.failure(), failures::temporarilyBusy());
    EXPECT_TRUE(busy.failure().retryable());
    ASSERT_TRUE(lock->rollback().has_value());
    EXPECT_TRUE(SqlPortfolioRepository(writer)
                    .saveSettings(edited(), settingsInstant(createdAt))
                    .isSuccess());
}

}  // namespace
}  // namespace corvel::data
