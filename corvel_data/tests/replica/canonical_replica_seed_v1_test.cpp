#include "corvel_data/replica/canonical_replica_seed_v1.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/built_in_expense_category_seed.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/replica/shared_expense_category_writer_v1.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/tests/database/open_test_workspace.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const seedPortfolioId = "01890a5d-ac96-774b-9cce-b302099a8600";
const char* const seedOtherPortfolio = "01890a5d-ac96-774b-9cce-b302099a8601";
const char* const seedComparisonId = "01890a5d-ac96-774b-9cce-b302099a8602";

SharedPortfolioV1 seedPortfolio(const char* id = seedPortfolioId) {
    return SharedPortfolioV1::decode(CanonicalMap{{"version", "1"},
                                                  {"id", id},
                                                  {"display_name", "Lake houses"},
                                                  {"created_at", "2024-01-02T03:04:05.000Z"},
                                                  {"updated_at", "2024-03-01T10:00:00.123456Z"},
                                                  {"archived_at", CanonicalValue()}})
        .value();
}

SharedSettingsV1 seedSettings(const char* portfolio = seedPortfolioId) {
    return SharedSettingsV1::decode(CanonicalMap{{"version", "1"},
                                                 {"portfolio_id", portfolio},
                                                 {"region_code", "NZ"},
                                                 {"currency_code", "NZD"},
                                                 {"default_time_zone_id", "Pacific/Auckland"},
                                                 {"first_day_of_week", "1"},
                                                 {"default_date_range_preset_id", "calendar_year"},
                                                 {"default_saved_comparison_id", seedComparisonId},
                                                 {"created_at", "2024-01-02T03:04:05.000Z"},
                                                 {"updated_at", "2024-02-01T00:00:00.000Z"}})
        .value();
}

// One category of the catalogue entry, under the n-th id of the test.
SharedExpenseCategoryV1 seedCategory(const BuiltInExpenseCategorySeed& entry, int n,
                                     const char* portfolio = seedPortfolioId) {
    return SharedExpenseCategoryV1::decode(
               CanonicalMap{{"codec_version", "1"},
                            {"id", QStringLiteral("01890a5d-ac96-774b-9cce-b302099a87%1")
                                       .arg(n, 2, 16, QLatin1Char('0'))},
                            {"portfolio_id", portfolio},
                            {"origin", "builtIn"},
                            {"built_in_key", entry.key()},
                            {"display_name", entry.displayName()},
                            {"display_order", QString::number(entry.displayOrder())},
                            {"receipt_expectation", base::enumText(entry.receiptExpectation)},
                            {"allowed_treatments_json", entry.allowedTreatmentsJson()},
                            {"is_utility_service", false},
                            {"created_at", "2024-01-02T03:04:05.000Z"},
                            {"updated_at", "2024-01-02T03:04:05.000Z"},
                            {"archived_at", CanonicalValue()}})
        .value();
}

QList<SharedExpenseCategoryV1> seedCategories() {
    QList<SharedExpenseCategoryV1> categories;
    const QList<BuiltInExpenseCategorySeed>& entries = builtInExpenseCategorySeeds();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        categories.append(seedCategory(entries.at(i), static_cast<int>(i)));
    }
    return categories;
}

CanonicalReplicaSeedV1 seedOf() {
    return CanonicalReplicaSeedV1::create(seedCategories(), seedPortfolio(), seedSettings())
        .value();
}

QStringList seedTableRows(sqlite::Connection& connection) {
    QStringList rows;
    for (const SqlRow& table :
         selectRows(connection,
                    "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY "
                    "name")) {
        const QString name = table.text(u"name");
        for (const SqlRow& row :
             selectRows(connection, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").toUtf8())) {
            QStringList values{name};
            for (const QVariant& value : row.values) {
                values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
            }
            rows << values.join(u'|');
        }
    }
    return rows;
}

TEST(CanonicalReplicaSeedV1Test, CreateAcceptsOnlyOnePortfoliosBuiltInSet) {
    const QList<SharedExpenseCategoryV1> all = seedCategories();
    const auto custom = [&all] {
        CanonicalMap content = all.front().content();
        content.insert(QStringLiteral("id"), "01890a5d-ac96-774b-9cce-b302099a88ff");
        content.insert(QStringLiteral("origin"), "custom");
        content.insert(QStringLiteral("built_in_key"), CanonicalValue());
        return SharedExpenseCategoryV1::decode(content).value();
    }();
    const auto with = [&all](qsizetype index, const SharedExpenseCategoryV1& value) {
        QList<SharedExpenseCategoryV1> list = all;
        list[index] = value;
        return list;
    };
    const BuiltInExpenseCategorySeed& first = builtInExpenseCategorySeeds().front();
    struct Case {
        const char* name;
        QList<SharedExpenseCategoryV1> categories;
        SharedSettingsV1 settings;
        bool accepted;
    };
    const Case cases[] = {
        {"the whole catalogue", all, seedSettings(), true},
        {"the catalogue in another order", QList(all.crbegin(), all.crend()), seedSettings(), true},
        {"26 categories", all.mid(1), seedSettings(), false},
        {"26 and a custom one", with(0, custom), seedSettings(), false},
        {"27 and a custom one", all + QList{custom}, seedSettings(), false},
        {"a key twice", all + QList{seedCategory(first, 99)}, seedSettings(), false},
        {"a key twice in place of another", with(1, seedCategory(first, 99)), seedSettings(),
         false},
        {"an id twice", with(1, seedCategory(builtInExpenseCategorySeeds().at(1), 0)),
         seedSettings(), false},
        {"another portfolio's category", with(3, seedCategory(first, 0, seedOtherPortfolio)),
         seedSettings(), false},
        {"another portfolio's settings", all, seedSettings(seedOtherPortfolio), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seed = CanonicalReplicaSeedV1::create(c.categories, seedPortfolio(), c.settings);
        ASSERT_EQ(seed.has_value(), c.accepted);
        if (seed) {
            EXPECT_EQ(seed->categories().size(), 27);
            EXPECT_EQ(seed->categories().front().id(), c.categories.front().id());
        } else {
            EXPECT_EQ(seed.error().code, QStringLiteral("replica_seed_identity_mismatch"));
        }
    }
}

class CanonicalReplicaSeedV1InitializeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A schema-61 file as the owner makes it for a seed: migrated, nothing bootstrapped.
    std::unique_ptr<PortfolioDatabase> freshDatabase(const QString& name) {
        auto connection = sqlite::Connection::open(dir_.filePath(name));
        auto database = std::make_unique<PortfolioDatabase>(
            std::move(connection).value(), std::make_shared<PortfolioSchemaMigration>());
        EXPECT_TRUE(database->ensureOpen().has_value());
        return database;
    }
    std::optional<QString> initialized(const CanonicalReplicaSeedV1& seed,
                                       PortfolioDatabase& database) {
        try {
            seed.initialize(database);
        } catch (const sync::SyncFailure& failure) {
            return failure.code;
        }
        return std::nullopt;
    }

    QTemporaryDir dir_;
};

TEST_F(CanonicalReplicaSeedV1InitializeTest, AFreshFileEndsWithTheSeedsRows) {
    const CanonicalReplicaSeedV1 seed = seedOf();
    {
        const auto database = freshDatabase(QStringLiteral("seeded.sqlite"));
        EXPECT_TRUE(seedTableRows(database->connection()).filter(u"portfolios|").isEmpty());
        EXPECT_EQ(initialized(seed, *database), std::nullopt);
        const QList<SqlRow> settings = selectRows(
            database->connection(),
            "SELECT locale_tag, theme_preference_id, backup_reminder_enabled, "
            "default_saved_comparison_id, workspace_preferences_json FROM portfolio_settings");
        ASSERT_EQ(settings.size(), 1);
        EXPECT_EQ(settings.front().text(u"locale_tag"), QStringLiteral("en-US"));
        EXPECT_EQ(settings.front().text(u"theme_preference_id"), QStringLiteral("system"));
        EXPECT_EQ(settings.front().value(u"backup_reminder_enabled").toLongLong(), 1);
        EXPECT_EQ(settings.front().text(u"default_saved_comparison_id"),
                  QLatin1String(seedComparisonId));
        EXPECT_TRUE(settings.front().isNull(u"workspace_preferences_json"));
        EXPECT_EQ(
            selectRows(database->connection(), "SELECT is_active FROM portfolios WHERE id = ?",
                       {QString::fromLatin1(seedPortfolioId)})
                .front()
                .value(u"is_active")
                .toLongLong(),
            1);
        EXPECT_TRUE(selectRows(database->connection(), "PRAGMA foreign_key_check").isEmpty());
        database->close();
    }
    // Opened as a workspace, the file holds the seed's values and nothing the bootstrap adds.
    const auto gateway = testing::openTestWorkspace(dir_.filePath(QStringLiteral("seeded.sqlite")));
    const auto portfolioId = domain::DomainId::parse(QString::fromLatin1(seedPortfolioId)).value();
    EXPECT_EQ(selectRows(gateway->database().connection(), "SELECT id FROM portfolios").size(), 1);
    const auto stored = gateway->portfolios().settings(portfolioId);
    ASSERT_TRUE(stored.isSuccess());
    EXPECT_EQ(SharedSettingsV1::capture(stored.value()).value(), seed.settings());
    const auto categories = SharedExpenseCategoryWriterV1::capture(*gateway, portfolioId);
    ASSERT_TRUE(categories.has_value());
    ASSERT_EQ(categories->size(), 27);
    for (const SharedExpenseCategoryV1& category : seed.categories()) {
        const auto found =
            std::find_if(categories->cbegin(), categories->cend(),
                         [&category](const auto& held) { return held.id() == category.id(); });
        ASSERT_NE(found, categories->cend());
        EXPECT_EQ(found->content(), category.content());
    }
}

TEST_F(CanonicalReplicaSeedV1InitializeTest, AFileHoldingAnyRowIsLeftUnchanged) {
    const CanonicalReplicaSeedV1 seed = seedOf();
    // A bootstrapped workspace holds a portfolio, its settings and categories.
    const auto gateway = testing::openTestWorkspace(dir_.filePath(QStringLiteral("used.sqlite")));
    sqlite::Connection& used = gateway->database().connection();
    const QStringList before = seedTableRows(used);
    EXPECT_EQ(initialized(seed, gateway->database()),
              QStringLiteral("replica_seed_database_not_empty"));
    EXPECT_EQ(seedTableRows(used), before);

    // A single row in a table the declared schema does not list is enough.
    const auto database = freshDatabase(QStringLiteral("late.sqlite"));
    runStatement(database->connection(), "PRAGMA foreign_keys = OFF");
    runStatement(database->connection(),
                 "INSERT INTO expense_category_counterparty_kinds (category_id, kind) VALUES "
                 "('01890a5d-ac96-774b-9cce-b302099a86ff', 'vendor')");
    const QStringList lateBefore = seedTableRows(database->connection());
    EXPECT_EQ(initialized(seed, *database), QStringLiteral("replica_seed_database_not_empty"));
    EXPECT_EQ(seedTableRows(database->connection()), lateBefore);
}

}  // namespace
}  // namespace corvel::data
