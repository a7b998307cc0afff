#include "corvel_data/replica/shared_settings_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_data/tests/replica/replica_mutations.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::Instant;
using domain::PortfolioSettings;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const settingsPortfolioId = "01890a5d-ac96-774b-9cce-b302099a8300";
const char* const settingsComparisonId = "01890a5d-ac96-774b-9cce-b302099a8301";

CanonicalMap settingsContent() {
    return CanonicalMap{{"version", "1"},
                        {"portfolio_id", settingsPortfolioId},
                        {"region_code", "US"},
                        {"currency_code", "USD"},
                        {"default_time_zone_id", "America/Chicago"},
                        {"first_day_of_week", "7"},
                        {"default_date_range_preset_id", "year_to_date"},
                        {"default_saved_comparison_id", settingsComparisonId},
                        {"created_at", "2024-01-02T03:04:05.000Z"},
                        {"updated_at", "2024-03-01T10:00:00.000Z"}};
}

CanonicalMap settingsWith(const char* field, CanonicalValue value) {
    CanonicalMap content = settingsContent();
    content.insert(QString::fromLatin1(field), std::move(value));
    return content;
}

SharedSettingsV1 settingsValue(const CanonicalMap& content = settingsContent()) {
    return SharedSettingsV1::decode(content).value();
}

QStringList settingsUnits(const CanonicalList& changes) {
    QStringList units;
    for (const CanonicalValue& change : changes) {
        const CanonicalValue unit = change.toObject()->value(QStringLiteral("unit"));
        units << *unit.toString();
    }
    return units;
}

TEST(SharedSettingsV1Test, ChangesSinceListsTheMovedUnitsRegionAndCurrencyTogether) {
    const SharedSettingsV1 base = settingsValue();
    EXPECT_EQ(settingsUnits(base.changesSince(std::nullopt).value()),
              (QStringList{QStringLiteral("regional_defaults"), QStringLiteral("time_zone"),
                           QStringLiteral("week_start"), QStringLiteral("date_range"),
                           QStringLiteral("saved_comparison"), QStringLiteral("modified_at")}));
    EXPECT_TRUE(base.changesSince(base).value().isEmpty());

    CanonicalMap euro = settingsWith("currency_code", "EUR");
    euro.insert(QStringLiteral("updated_at"), "2024-03-02T10:00:00.000Z");
    const CanonicalList currency = settingsValue(euro).changesSince(base).value();
    ASSERT_EQ(settingsUnits(currency),
              (QStringList{QStringLiteral("regional_defaults"), QStringLiteral("modified_at")}));
    EXPECT_EQ(currency.front().toObject()->value(QStringLiteral("value")),
              CanonicalValue(CanonicalMap{{"version", "1"},
                                          {"created_at", "2024-01-02T03:04:05.000Z"},
                                          {"region_code", "US"},
                                          {"currency_code", "EUR"}}));

    const CanonicalList cleared =
        settingsValue(settingsWith("default_saved_comparison_id", CanonicalValue()))
            .changesSince(base)
            .value();
    ASSERT_EQ(settingsUnits(cleared), QStringList{QStringLiteral("saved_comparison")});
    const CanonicalValue clearedValue = cleared.front().toObject()->value(QStringLiteral("value"));
    EXPECT_TRUE(
        clearedValue.toObject()->value(QStringLiteral("default_saved_comparison_id")).isNull());

    EXPECT_EQ(base.fields(QStringLiteral("currency")).error().code,
              QStringLiteral("unsupported_settings_unit"));
    EXPECT_EQ(settingsValue(settingsWith("created_at", "2024-01-02T03:04:05.001Z"))
                  .changesSince(base)
                  .error()
                  .code,
              QStringLiteral("settings_identity_changed"));
}

TEST(SharedSettingsV1Test, DecodeChecksEveryReplicatedField) {
    const QString zone64 = QStringLiteral("America/") + QString(56, u'a');
    struct Case {
        const char* name;
        CanonicalMap content;
        bool decodes;
    };
    CanonicalMap extra = settingsContent();
    extra.insert(QStringLiteral("locale_tag"), "en-US");
    const Case cases[] = {
        {"as written", settingsContent(), true},
        {"zone of 64", settingsWith("default_time_zone_id", zone64), true},
        {"zone of 65", settingsWith("default_time_zone_id", zone64 + u'a'), false},
        {"zone without a slash", settingsWith("default_time_zone_id", "UTC"), false},
        {"day 1", settingsWith("first_day_of_week", "1"), true},
        {"day 0", settingsWith("first_day_of_week", "0"), false},
        {"day 8", settingsWith("first_day_of_week", "8"), false},
        {"day 01", settingsWith("first_day_of_week", "01"), false},
        {"unknown preset", settingsWith("default_date_range_preset_id", "last_year"), false},
        {"region lower", settingsWith("region_code", "us"), false},
        {"currency long", settingsWith("currency_code", "USDX"), false},
        {"comparison not an id", settingsWith("default_saved_comparison_id", "x"), false},
        {"version 2", settingsWith("version", "2"), false},
        {"instant with offset", settingsWith("updated_at", "2024-03-01T10:00:00.000+00:00"), false},
        {"extra key", extra, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedSettingsV1::decode(c.content);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
            EXPECT_EQ(decoded->settings().localeTag, QStringLiteral("en"));
            EXPECT_FALSE(decoded->settings().backupReminderEnabled);
        } else {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_shared_settings"));
        }
    }
    EXPECT_FALSE(domain::tryParsePortfolioDefaultDateRange(u"last_year").has_value());
}

TEST(SharedSettingsV1Test, ApplyNeedsEveryUnitOnlyWithoutAPreviousValue) {
    const SharedSettingsV1 base = settingsValue();
    CanonicalMap weekly = settingsWith("first_day_of_week", "1");
    const CanonicalList all = settingsValue(weekly).changesSince(std::nullopt).value();
    CanonicalMap noFraction = *all.at(2).toObject();
    const CanonicalValue held = noFraction.value(QStringLiteral("value"));
    CanonicalMap inner = *held.toObject();
    inner.insert(QStringLiteral("created_at"), "2024-01-02T03:04:05Z");
    noFraction.insert(QStringLiteral("value"), inner);
    struct Case {
        const char* name;
        std::optional<SharedSettingsV1> previous;
        CanonicalList changes;
        std::optional<CanonicalMap> result;
    };
    const Case cases[] = {
        {"six from nothing", std::nullopt, all, weekly},
        {"five from nothing", std::nullopt, all.mid(0, 5), std::nullopt},
        {"one over a previous value", base, CanonicalList{all.at(2)}, weekly},
        {"created_at without milliseconds", base, CanonicalList{noFraction}, std::nullopt},
        {"nothing", base, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = SharedSettingsV1::apply(c.previous, c.changes);
        ASSERT_EQ(applied.has_value(), c.result.has_value());
        if (applied) {
            EXPECT_EQ(applied->content(), *c.result);
        } else {
            EXPECT_EQ(applied.error().code, QStringLiteral("invalid_settings_revision"));
        }
    }
    CanonicalMap other = *all.front().toObject();
    other.insert(QStringLiteral("entity"), "portfolios");
    EXPECT_EQ(SharedSettingsV1::keyOf(other).error().code,
              QStringLiteral("unsupported_settings_entity"));
    EXPECT_EQ(SharedSettingsV1::keyOf(all.front()).value(),
              QStringLiteral("portfolio_settings:") + QLatin1String(settingsPortfolioId));
}

TEST(SharedSettingsV1Test, MutatedInputsNeverCrashTheDecoders) {
    const CanonicalList all = settingsValue().changesSince(std::nullopt).value();
    testing::ReplicaMutator mutator(
        {"regional_defaults", "modified_at", "portfolio_settings", settingsPortfolioId, "US"});
    for (int round = 0; round < 2000; ++round) {
        const CanonicalList changes = mutator.mutateOne(all);
        const auto applied = SharedSettingsV1::apply(std::nullopt, changes);
        if (!applied) {
            EXPECT_EQ(applied.error().code, QStringLiteral("invalid_settings_revision"));
        }
        for (const CanonicalValue& change : changes) {
            (void)SharedSettingsV1::keyOf(change);
        }
        const CanonicalValue content = mutator.mutate(settingsContent());
        if (const CanonicalMap* map = content.toObject(); map != nullptr) {
            const auto decoded = SharedSettingsV1::decode(*map);
            if (!decoded) {
                EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_shared_settings"));
            }
        }
    }
}

class SharedSettingsV1MaterializeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        gateway_ = testing::openTestWorkspace(dir_.filePath(QStringLiteral("workspace.sqlite")));
        // Device-local fields that a replica value never carries.
        runStatement(connection(),
                     "UPDATE portfolio_settings SET locale_tag = 'de-DE', theme_preference_id = "
                     "'dark', backup_reminder_enabled = 1");
        stored_ = storedSettings();
    }

    const PortfolioSettings& stored() const { return *stored_; }
    sqlite::Connection& connection() { return gateway_->database().connection(); }
    PortfolioSettings storedSettings() {
        return gateway_->portfolios().settings(portfolioId()).value();
    }
    DomainId portfolioId() {
        return DomainId::parse(
                   selectRows(connection(), "SELECT id FROM portfolios").front().text(u"id"))
            .value();
    }
    QStringList settingsRows() {
        QStringList rows;
        for (const SqlRow& row : selectRows(connection(), "SELECT * FROM portfolio_settings")) {
            QStringList values;
            for (const QVariant& value : row.values) {
                values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
            }
            rows << values.join(u'|');
        }
        return rows;
    }
    // A saved comparison row of the given portfolio, adding that portfolio when it is new.
    void addComparison(const QString& owner) {
        runStatement(connection(),
                     "INSERT OR IGNORE INTO portfolios (id, display_name, is_active, created_at, "
                     "updated_at) VALUES (?, 'Other', 0, '2024-01-01T00:00:00.000Z', "
                     "'2024-01-01T00:00:00.000Z')",
                     {owner});
        runStatement(connection(), "PRAGMA ignore_check_constraints = 1");
        runStatement(connection(),
                     "INSERT INTO saved_comparisons VALUES (?, ?, 'C', 'p', '2024-01-01', "
                     "'2024-02-01', 'p', '2023-01-01', '2023-02-01', 'portfolio', '{}', '[\"m\"]', "
                     "'[]', 'b', '{}', '[]', 0, 0, 1, '2024-01-01T00:00:00.000Z', "
                     "'2024-01-01T00:00:00.000Z', NULL)",
                     {QString::fromLatin1(settingsComparisonId), owner});
        runStatement(connection(), "PRAGMA ignore_check_constraints = 0");
    }
    std::optional<QString> materialized(const SharedSettingsV1& value) {
        SyncTransaction transaction(gateway_->database());
        try {
            value.materialize(*gateway_, transaction);
        } catch (const sync::SyncFailure& failure) {
            return failure.code;
        }
        return std::nullopt;
    }
    SharedSettingsV1 resolved(PortfolioSettings settings) {
        return SharedSettingsV1::capture(settings).value();
    }

    QTemporaryDir dir_;
    std::unique_ptr<PortfolioDatabaseGateway> gateway_;
    std::optional<PortfolioSettings> stored_;
};

TEST_F(SharedSettingsV1MaterializeTest,
       UnchangedValuesLeaveTheRowAndOthersAreWrittenEvenWhenOlder) {
    const QStringList before = settingsRows();
    EXPECT_EQ(materialized(resolved(stored())), std::nullopt);
    EXPECT_EQ(settingsRows(), before);

    // Another device's resolved state may be older than this device's row; it still lands.
    PortfolioSettings older = stored();
    older.currencyCode = QStringLiteral("EUR");
    older.regionCode = QStringLiteral("DE");
    older.firstDayOfWeek = 1;
    older.updatedAt = Instant::fromMicrosecondsSinceEpoch(
        stored().updatedAt.microsecondsSinceEpoch() - 60'000'000);
    EXPECT_EQ(materialized(resolved(older)), std::nullopt);
    const PortfolioSettings written = storedSettings();
    EXPECT_EQ(written.currencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(written.regionCode, QStringLiteral("DE"));
    EXPECT_EQ(written.firstDayOfWeek, 1);
    EXPECT_EQ(written.updatedAt, older.updatedAt);
    // The device-local fields and the created instant stay as stored.
    EXPECT_EQ(written.localeTag, QStringLiteral("de-DE"));
    EXPECT_EQ(written.themePreference, domain::PortfolioThemePreference::dark);
    EXPECT_TRUE(written.backupReminderEnabled);
    EXPECT_EQ(written.createdAt, stored().createdAt);

    // A comparison of this portfolio may be the default.
    addComparison(portfolioId().text());
    PortfolioSettings compared = older;
    compared.defaultSavedComparisonId =
        DomainId::parse(QString::fromLatin1(settingsComparisonId)).value();
    EXPECT_EQ(materialized(resolved(compared)), std::nullopt);
    EXPECT_EQ(storedSettings().defaultSavedComparisonId, compared.defaultSavedComparisonId);
}

TEST_F(SharedSettingsV1MaterializeTest, RefusalsWriteNothing) {
    addComparison(QStringLiteral("01890a5d-ac96-774b-9cce-b302099a83ff"));
    const QStringList before = settingsRows();
    auto later = [this] {
        PortfolioSettings settings = stored();
        settings.currencyCode = QStringLiteral("EUR");
        return settings;
    };
    PortfolioSettings foreignComparison = later();
    foreignComparison.defaultSavedComparisonId =
        DomainId::parse(QString::fromLatin1(settingsComparisonId)).value();
    PortfolioSettings missingComparison = later();
    missingComparison.defaultSavedComparisonId =
        DomainId::parse(QStringLiteral("01890a5d-ac96-774b-9cce-b302099a83fe")).value();
    PortfolioSettings reborn = later();
    reborn.createdAt = Instant::fromMicrosecondsSinceEpoch(0);
    PortfolioSettings orphan = later();
    orphan.portfolioId = DomainId::parse(QString::fromLatin1(settingsPortfolioId)).value();
    PortfolioSettings unknownZone = later();
    unknownZone.defaultTimeZoneId = QStringLiteral("Mars/Olympus_Mons");
    struct Case {
        const char* name;
        PortfolioSettings settings;
        const char* failure;
    };
    const Case cases[] = {
        {"another portfolio's comparison", foreignComparison, "invalid_settings_comparison"},
        {"missing comparison", missingComparison, "invalid_settings_comparison"},
        {"another created instant", reborn, "settings_identity_changed"},
        {"no settings row", orphan, "missing_settings_parent"},
        {"zone the device does not know", unknownZone, "settings_projection_rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(materialized(resolved(c.settings)), QString::fromLatin1(c.failure));
        EXPECT_EQ(settingsRows(), before);
    }

    SyncTransaction ended(gateway_->database());
    ended.close();
    try {
        resolved(later()).materialize(*gateway_, ended);
        ADD_FAILURE() << "an ended transaction was used";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("transaction_ended"));
    }
    EXPECT_EQ(settingsRows(), before);
}

}  // namespace
}  // namespace corvel::data
