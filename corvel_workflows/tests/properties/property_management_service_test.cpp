#include "corvel_workflows/properties/property_management_service.h"

#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/property_use/sql_property_use_repository.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tests/database/open_test_workspace.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

#include <functional>

namespace corvel::workflows {
namespace {

using domain::DomainId;
using domain::LocalDate;
using domain::PropertyCostMethod;
using domain::PropertyCostSettings;
using domain::PropertyListingPlatformDefinition;
using domain::PropertyListingPlatformKind;

LocalDate managedDate(const char* text) {
    return *LocalDate::parse(QString::fromLatin1(text));
}

const PropertyCostSettings wholeSettings(PropertyCostMethod::wholeRental, false, std::nullopt);
const PropertyCostSettings nightsSettings(PropertyCostMethod::bookedNights, false, std::nullopt);

PropertyListingPlatformDefinition managedPlatform(const char* key) {
    return {QString::fromLatin1(key), QStringLiteral("label"),
            PropertyListingPlatformKind::builtIn};
}

class PropertyManagementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        gateway = data::testing::openTestWorkspace(dir.filePath("w.sqlite"),
                                                   data::sqlite::Synchronous::Off);
        portfolio = *DomainId::tryParse(column("SELECT id FROM portfolios WHERE is_active = 1"));
    }
    void TearDown() override { gateway->dispose(); }

    PropertyManagementService service() {
        return PropertyManagementService(*gateway, QStringLiteral("USD"), [] {
            return QDateTime(QDate(2025, 6, 15), QTime(12, 0));
        });
    }

    SavePropertyCommand createCommand(const QString& name) {
        return SavePropertyCommand{
            .portfolioId = portfolio,
            .propertyId = std::nullopt,
            .displayName = name,
            .nickname = std::nullopt,
            .partialLocation = std::nullopt,
            .timeZoneId = QStringLiteral("America/Chicago"),
            .activeFrom = std::nullopt,
            .activeTo = std::nullopt,
            .notes = std::nullopt,
            .displayOrder = 0,
            .expectedVersion = std::nullopt,
            .correlationId = gateway->idGenerator().next(),
            .occurredAt = *domain::Instant::parse(u"2025-06-15T10:00:00.000Z"),
            .rentalSpace = {PropertyRentalSpace::entireProperty, 1'000'000, 1'000'000},
            .rentalSpaceEffectiveFrom = managedDate("2024-05-01"),
            .costSettings = wholeSettings,
            .costSettingsEffectiveFrom = managedDate("2024-05-01"),
            .listingPlatforms = {managedPlatform("airbnb")},
        };
    }

    // The next save of a listing as the editor would send it after loading `loaded`.
    SavePropertyCommand editOf(const PropertyContractRecord& loaded) {
        SavePropertyCommand command = createCommand(loaded.displayName());
        command.propertyId = loaded.id();
        command.expectedVersion = loaded.version();
        command.rentalSpaceEffectiveFrom = std::nullopt;
        command.costSettingsEffectiveFrom = std::nullopt;
        return command;
    }

    PropertyContractRecord saved(const SavePropertyCommand& command) {
        const auto result = service().saveManaged(command);
        if (!result.isSuccess()) {
            throw std::runtime_error("save: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    QString column(QByteArrayView sql) {
        auto value = gateway->database().connection().scalar<QString>(sql);
        return value && *value ? **value : QString();
    }
    QStringList rows(QByteArrayView sql) {
        QStringList lines;
        auto statement = gateway->database().connection().prepare(sql);
        EXPECT_TRUE(statement.has_value());
        (void)statement->forEach([&lines](const data::sqlite::Statement& row) {
            QStringList cells;
            for (int i = 0; i < row.columnCount(); ++i) {
                cells << (row.isNull(i) ? QStringLiteral("-") : row.columnText(i));
            }
            lines << cells.join(u'|');
        });
        return lines;
    }
    QStringList profiles() {
        return rows(
            "SELECT total_area_milliunits, area_unit, effective_from, "
            "ifnull(effective_to, '-') FROM property_use_profiles ORDER BY effective_from");
    }
    QStringList costEvents() {
        return rows(
            "SELECT json_extract(metadata_json, '$.cost_effective_from'), "
            "json_extract(metadata_json, '$.method') FROM audit_events WHERE entity_type "
            "= 'property_cost_settings' ORDER BY rowid");
    }

    QTemporaryDir dir;
    std::unique_ptr<data::PortfolioDatabaseGateway> gateway;
    DomainId portfolio = DomainId::parse(u"01890a5d-ac96-774b-bcce-b302099a80c0").value();
};

TEST_F(PropertyManagementTest, ANewListingStartsItsProfileAndCostSettingsAtTheInitialDate) {
    const PropertyContractRecord created = saved(createCommand(QStringLiteral("Harbour Loft")));
    EXPECT_EQ(profiles(), QStringList{"1000000|squareFeet|0001-01-01|-"});
    EXPECT_EQ(costEvents(), QStringList{"0001-01-01|wholeRental"});
    EXPECT_EQ(created.version(), 2);  // the platform set raised it once
    ASSERT_EQ(created.listingPlatforms().size(), 1);
    EXPECT_EQ(created.listingPlatforms().first().display_label, QStringLiteral("Airbnb"));
    ASSERT_TRUE(created.costSettings().has_value());
    EXPECT_TRUE(created.costSettings()->sameAs(wholeSettings));
    EXPECT_EQ(column("SELECT currency_code FROM properties"), QStringLiteral("USD"));

    const auto read = service().propertyById(portfolio, created.id());
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.value().version(), 2);
    ASSERT_TRUE(read.value().useProfile().has_value());
    EXPECT_EQ(read.value().useProfile()->id, created.useProfile()->id);
}

TEST_F(PropertyManagementTest, AnAreaChangeClosesTheOpenProfileOnItsDate) {
    const PropertyContractRecord created = saved(createCommand(QStringLiteral("Harbour Loft")));
    SavePropertyCommand change = editOf(created);
    change.rentalSpace = {PropertyRentalSpace::partialProperty, 1'000'000, 400'000};
    change.rentalSpaceEffectiveFrom = managedDate("2025-03-01");
    change.costSettings = PropertyCostSettings(PropertyCostMethod::rentalArea, true, std::nullopt);
    change.costSettingsEffectiveFrom = managedDate("2025-03-01");
    const PropertyContractRecord changed = saved(change);
    EXPECT_EQ(profiles(), (QStringList{"1000000|squareFeet|0001-01-01|2025-03-01",
                                       "1000000|squareFeet|2025-03-01|-"}));
    EXPECT_EQ(costEvents(), (QStringList{"0001-01-01|wholeRental", "2025-03-01|rentalArea"}));
    EXPECT_EQ(changed.useProfile()->rental_area_milliunits, 400'000);

    // The same areas on any date write nothing more; another change on the day of the
    // profile in force is refused.
    SavePropertyCommand same = editOf(changed);
    same.rentalSpace = change.rentalSpace;
    same.costSettings = change.costSettings;
    same.rentalSpaceEffectiveFrom = managedDate("2025-05-01");
    const PropertyContractRecord kept = saved(same);
    EXPECT_EQ(kept.useProfile()->id, changed.useProfile()->id);

    SavePropertyCommand sameDay = editOf(kept);
    sameDay.rentalSpace = {PropertyRentalSpace::partialProperty, 1'000'000, 500'000};
    sameDay.costSettings = change.costSettings;
    sameDay.rentalSpaceEffectiveFrom = managedDate("2025-03-01");
    const auto refused = service().saveManaged(sameDay);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(), QStringLiteral("property_use_same_day_change_conflict"));
    EXPECT_FALSE(refused.failure().retryable());
    EXPECT_EQ(profiles().size(), 2);
}

TEST_F(PropertyManagementTest, EqualAreasInSquareMetresAreNoChange) {
    const auto listing = gateway->scopes().createProperty(domain::CreatePropertyCommand{
        .portfolioId = portfolio,
        .displayName = QStringLiteral("Metric Flat"),
        .currencyCode = QStringLiteral("USD"),
        .timeZoneId = QStringLiteral("Europe/Paris"),
        .correlationId = gateway->idGenerator().next(),
        .time = *domain::Instant::parse(u"2025-01-01T00:00:00.000Z"),
    });
    ASSERT_TRUE(listing.isSuccess());
    const auto profile = gateway->propertyUse().saveProfile(domain::SavePropertyUseProfileCommand{
        .portfolioId = portfolio,
        .propertyId = listing.value().id,
        .totalAreaMilliunits = 145'161,
        .rentalAreaMilliunits = 145'161,
        .areaUnit = domain::AreaUnit::squareMeters,
        .dedicatedRental = true,
        .optionalPercentageBasisPoints = std::nullopt,
        .percentageProvenance = std::nullopt,
        .notes = std::nullopt,
        .sourceKind = domain::ConfigurationSourceKind::professional,
        .period = domain::EffectiveDatePeriod(managedDate("0001-01-01"), std::nullopt),
        .correlationId = gateway->idGenerator().next(),
        .time = *domain::Instant::parse(u"2025-01-01T00:00:00.000Z"),
        .replace = false,
    });
    ASSERT_TRUE(profile.isSuccess());

    struct Case {
        std::int64_t squareFeet;
        int profileCount;
    };
    // 1562.5 square feet are exactly 145.161 square metres; 1562.625 are not.
    for (const Case entry : {Case{1'562'500, 1}, Case{1'562'625, 2}}) {
        SavePropertyCommand rename = createCommand(QStringLiteral("Metric Flat renamed"));
        rename.propertyId = listing.value().id;
        rename.expectedVersion =
            service().propertyById(portfolio, listing.value().id).value().version();
        rename.rentalSpace = {PropertyRentalSpace::entireProperty, entry.squareFeet,
                              entry.squareFeet};
        rename.rentalSpaceEffectiveFrom = managedDate("2025-06-01");
        const PropertyContractRecord renamed = saved(rename);
        EXPECT_EQ(profiles().size(), entry.profileCount) << entry.squareFeet;
        EXPECT_EQ(renamed.displayName(), QStringLiteral("Metric Flat renamed"));
    }
    EXPECT_EQ(profiles(), (QStringList{"145161|squareMeters|0001-01-01|2025-06-01",
                                       "1562625|squareFeet|2025-06-01|-"}));
    EXPECT_EQ(column("SELECT dedicated_rental FROM property_use_profiles WHERE area_unit = "
                     "'squareFeet'"),
              QStringLiteral("1"));
}

TEST_F(PropertyManagementTest, InvalidSavesAreRefusedBeforeAnythingIsRead) {
    struct Case {
        const char* code;
        std::function<void(SavePropertyCommand&)> change;
    };
    const DomainId someId = gateway->idGenerator().next();
    const Case cases[] = {
        {"property_name_required", [](auto& c) { c.displayName = QStringLiteral("  "); }},
        {"property_time_zone_required", [](auto& c) { c.timeZoneId = QString(); }},
        {"property_active_dates_invalid",
         [](auto& c) {
             c.activeFrom = managedDate("2025-02-01");
             c.activeTo = managedDate("2025-01-31");
         }},
        {"property_version_invalid", [&](auto& c) { c.propertyId = someId; }},
        {"property_version_invalid", [](auto& c) { c.expectedVersion = 1; }},
        {"property_listing_platform_key_duplicate",
         [](auto& c) {
             c.listingPlatforms = {managedPlatform("vrbo"), managedPlatform("vrbo")};
         }},
        {"property_total_area_invalid",
         [](auto& c) {
             c.rentalSpace = {{}, 0, 0};
         }},
        {"property_partial_area_invalid",
         [](auto& c) {
             c.rentalSpace = {PropertyRentalSpace::partialProperty, 1000, 1000};
             c.costSettings = PropertyCostSettings(PropertyCostMethod::rentalArea, true, {});
         }},
        {"property_entire_area_invalid", [](auto& c) { c.rentalSpace.rentedAreaMilliunits = 10; }},
        {"property_cost_settings_invalid",
         [](auto& c) {
             c.costSettings = PropertyCostSettings(PropertyCostMethod::rentalArea, true, {});
         }},
    };
    for (const Case& entry : cases) {
        SavePropertyCommand command = createCommand(QStringLiteral("Harbour Loft"));
        entry.change(command);
        const auto result = service().saveManaged(command);
        ASSERT_TRUE(result.isRejected()) << entry.code;
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(entry.code));
        EXPECT_FALSE(result.failure().retryable());
    }
    EXPECT_EQ(column("SELECT count(*) FROM properties"), QStringLiteral("0"));
}

TEST_F(PropertyManagementTest, AFailedPlatformReplacementLeavesTheWholeSaveUndone) {
    const PropertyContractRecord created = saved(createCommand(QStringLiteral("Harbour Loft")));
    const QStringList before =
        rows("SELECT display_name, updated_at FROM properties") + profiles() + costEvents();
    ASSERT_TRUE(gateway->database()
                    .connection()
                    .exec("CREATE TEMP TRIGGER managed_refuse_platform BEFORE INSERT ON "
                          "main.property_listing_platforms BEGIN SELECT RAISE(ABORT, 'refused'); "
                          "END")
                    .has_value());
    SavePropertyCommand change = editOf(created);
    change.displayName = QStringLiteral("Renamed");
    change.rentalSpace = {PropertyRentalSpace::entireProperty, 2'000'000, 2'000'000};
    change.costSettings = nightsSettings;
    change.listingPlatforms = {managedPlatform("airbnb"), managedPlatform("vrbo")};
    const auto refused = service().saveManaged(change);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(),
              QStringLiteral("property_listing_platform_constraint_conflict"));
    EXPECT_EQ(rows("SELECT display_name, updated_at FROM properties") + profiles() + costEvents(),
              before);
}

TEST_F(PropertyManagementTest, OnlyAChangedPlatformSetRaisesTheVersionAgain) {
    const PropertyContractRecord created = saved(createCommand(QStringLiteral("Harbour Loft")));
    const PropertyContractRecord same = saved(editOf(created));
    EXPECT_EQ(same.version(), created.version() + 1);  // the update alone
    SavePropertyCommand more = editOf(same);
    more.listingPlatforms = {managedPlatform("vrbo"), managedPlatform("airbnb")};
    const PropertyContractRecord added = saved(more);
    EXPECT_EQ(added.version(), same.version() + 2);  // the update, then the platform set
    EXPECT_EQ(added.listingPlatforms().size(), 2);
    EXPECT_EQ(column("SELECT version FROM property_lifecycle_extensions"),
              QString::number(added.version()));
}

TEST_F(PropertyManagementTest, SaveTellsFailuresInThePortfolioContract) {
    const PropertyContractRecord created = saved(createCommand(QStringLiteral("Harbour Loft")));
    SavePropertyCommand stale = editOf(created);
    stale.expectedVersion = created.version() - 1;
    const auto refused = service().save(stale);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(), PortfolioResultCode::staleEditReloadRequired);
    EXPECT_EQ(refused.failure().operation(), QStringLiteral("property_update"));

    const auto blank = service().save(createCommand(QString()));
    ASSERT_TRUE(blank.isRejected());
    EXPECT_EQ(blank.failure(), PortfolioContractFailure(PortfolioResultCode::propertyNameRequired,
                                                        QStringLiteral("property_create"), false));
    EXPECT_TRUE(service().save(editOf(created)).isSuccess());

    struct Case {
        const char* code;
        PortfolioResultCode expected;
    };
    const Case cases[] = {
        {"property_time_zone_required", PortfolioResultCode::propertyTimeZoneRequired},
        {"property_active_dates_invalid", PortfolioResultCode::propertyActiveDatesInvalid},
        {"lifecycle_preview_stale", PortfolioResultCode::staleEditReloadRequired},
        {"property_preview_required", PortfolioResultCode::propertyLinkedRecordsRequirePreview},
        {"surviving_references", PortfolioResultCode::propertyLinkedRecordsRequirePreview},
        {"hard_delete_policy_denied", PortfolioResultCode::propertyLinkedRecordsRequirePreview},
        {"property_use_same_day_change_conflict",
         PortfolioResultCode::crossFeatureCapabilityUnavailable},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(portfolioResultCodeForProperty(QString::fromLatin1(entry.code)), entry.expected)
            << entry.code;
    }
}

TEST_F(PropertyManagementTest, ListsArchivedListingsByOrderThenNameThenId) {
    struct Case {
        const char* name;
        int order;
    };
    QHash<QString, DomainId> ids;
    for (const Case entry :
         {Case{"beta", 1}, Case{"Alpha", 1}, Case{"Zulu", 0}, Case{"alpha", 1}}) {
        SavePropertyCommand command = createCommand(QString::fromLatin1(entry.name));
        command.displayOrder = entry.order;
        ids.insert(QString::fromLatin1(entry.name), saved(command).id());
    }
    ASSERT_TRUE(gateway->database()
                    .connection()
                    .run("UPDATE properties SET archived_at = '2025-06-16T00:00:00.000Z' WHERE id "
                         "= ?",
                         ids.constFind(QStringLiteral("Zulu")).value().text())
                    .has_value());
    const auto listed = service().list(portfolio);
    ASSERT_TRUE(listed.isSuccess()) << listed.failure().code().toStdString();
    QStringList names;
    for (const auto& record : listed.value()) {
        names << record.displayName();
    }
    // "Alpha" and "alpha" tie on the lower-cased name: the earlier id comes first.
    EXPECT_EQ(names, (QStringList{"Zulu", "Alpha", "alpha", "beta"}));
    EXPECT_TRUE(listed.value().first().archivedAt().has_value());
}

}  // namespace
}  // namespace corvel::workflows
