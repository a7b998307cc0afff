#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::data {
namespace {

using domain::DesiredPropertyListingPlatform;
using domain::DomainId;
using domain::PropertyListingPlatformExpectation;
using domain::PropertyListingPlatformFailureKind;
using domain::PropertyListingPlatformKind;
using domain::PropertyListingPlatformRecord;
using testing::scopeId;
using testing::scopeInstant;

constexpr auto builtIn = PropertyListingPlatformKind::builtIn;
constexpr auto custom = PropertyListingPlatformKind::custom;

class ListingPlatformTest : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        property = listing(QStringLiteral("Harbour Loft")).id;
    }

    // A fresh proposed id for each desired platform.
    DesiredPropertyListingPlatform want(const QString& key, const QString& label,
                                        PropertyListingPlatformKind kind) {
        return DesiredPropertyListingPlatform{gateway->idGenerator().next(), key, label, kind};
    }
    DesiredPropertyListingPlatform want(const char* builtInKey) {
        return want(QString::fromLatin1(builtInKey), QStringLiteral("Any label"), builtIn);
    }
    static QString customKey(const char* suffix) {
        return QStringLiteral("custom:01890a5d-ac96-774b-bcce-b302099a8") + QLatin1String(suffix);
    }

    QList<PropertyListingPlatformRecord> current(bool includeArchived = false) {
        const auto read = scopes().platformsForProperty(portfolio, property, includeArchived);
        if (!read.isSuccess()) {
            throw std::runtime_error("read: " + read.failure().code().toStdString());
        }
        return read.value();
    }

    static QList<PropertyListingPlatformExpectation> expectationsOf(
        const QList<PropertyListingPlatformRecord>& records) {
        std::vector<PropertyListingPlatformExpectation> expectations;
        for (const auto& record : records) {
            expectations.push_back({record.id, record.platform_key, record.version});
        }
        return QList<PropertyListingPlatformExpectation>(expectations.begin(), expectations.end());
    }

    domain::ReplacePropertyListingPlatformsCommand command(
        const QList<DesiredPropertyListingPlatform>& desired, int expectedVersion,
        const QList<PropertyListingPlatformExpectation>& expectations) {
        return domain::ReplacePropertyListingPlatformsCommand{
            portfolio,
            property,
            expectedVersion,
            expectations,
            desired,
            scopeId(correlationText),
            scopeInstant("2025-04-03T10:00:00.000Z")};
    }

    // Replaces from what is stored now.
    SqlPropertyScopeRepository::PlatformResult<domain::PropertyListingPlatformReplacement> replace(
        const QList<DesiredPropertyListingPlatform>& desired) {
        const int version = scopes().propertyById(portfolio, property).value().version;
        return scopes().replaceCurrentPlatforms(
            command(desired, version, expectationsOf(current())));
    }

    void replaced(const QList<DesiredPropertyListingPlatform>& desired) {
        const auto result = replace(desired);
        if (!result.isSuccess()) {
            throw std::runtime_error("replace: " + result.failure().code().toStdString());
        }
    }

    static QStringList shown(const QList<PropertyListingPlatformRecord>& records) {
        QStringList lines;
        for (const auto& record : records) {
            lines << QStringLiteral("%1|%2|%3")
                         .arg(record.display_label)
                         .arg(record.version)
                         .arg(record.archived_at ? QStringLiteral("archived")
                                                 : QStringLiteral("current"));
        }
        return lines;
    }

    QString snapshot() {
        return query(
                   "SELECT id, display_label, version, updated_at, ifnull(archived_at, '-') "
                   "FROM property_listing_platforms ORDER BY id")
                   .join(u'\n') +
               query("SELECT version, updated_at FROM property_lifecycle_extensions").join(u'\n') +
               query("SELECT count(*) FROM audit_events").join(u'\n');
    }

    DomainId property = scopeId(correlationText);
};

TEST_F(ListingPlatformTest, ExchangedCustomLabelsPassThroughTemporaryLabels) {
    replaced({want("airbnb"), want(customKey("f01"), QStringLiteral("Cabin Site"), custom),
              want(customKey("f02"), QStringLiteral("Lake Site"), custom),
              want(customKey("f03"), QStringLiteral("Meadow"), custom)});
    ASSERT_EQ(scopes().propertyById(portfolio, property).value().version, 2);
    ok(
        db().exec("CREATE TEMP TABLE label_trail (id TEXT, label TEXT, version INTEGER); "
                  "CREATE TEMP TRIGGER label_trail_log AFTER UPDATE OF display_label ON "
                  "main.property_listing_platforms BEGIN INSERT INTO label_trail VALUES (NEW.id, "
                  "NEW.display_label, NEW.version); END"));

    const auto result =
        replace({want("airbnb"), want(customKey("f01"), QStringLiteral("Lake  Site "), custom),
                 want(customKey("f02"), QStringLiteral("Cabin Site"), custom),
                 want(customKey("f03"), QStringLiteral("Meadow"), custom)});
    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    EXPECT_TRUE(result.value().changed);
    EXPECT_EQ(result.value().propertyVersion, 3);
    EXPECT_EQ(shown(result.value().platforms),
              (QStringList{"Airbnb|1|current", "Cabin Site|3|current", "Lake Site|3|current",
                           "Meadow|1|current"}));
    EXPECT_EQ(result.value().platforms[1].platform_key, customKey("f02"));
    const QString idCabin = result.value().platforms[2].id.text();
    const QString idLake = result.value().platforms[1].id.text();
    EXPECT_EQ(query("SELECT id, label, version FROM label_trail ORDER BY rowid"),
              (QStringList{idCabin + "|~0:" + idCabin + "|2", idLake + "|~0:" + idLake + "|2",
                           idCabin + "|Lake Site|3", idLake + "|Cabin Site|3"}));
    EXPECT_EQ(scopes().propertyById(portfolio, property).value().version, 3);
    EXPECT_EQ(query("SELECT metadata_json FROM audit_events WHERE action_kind = 'propertyUpdated' "
                    "AND entity_type = 'property' ORDER BY rowid DESC LIMIT 1"),
              QStringList{"{\"operation\":\"property_listing_platform_replace\","
                          "\"record_count\":\"4\"}"});
}

TEST_F(ListingPlatformTest, AnUnchangedSetWritesNothing) {
    replaced({want("vrbo"), want(customKey("f01"), QStringLiteral("Cabin Site"), custom)});
    const QString before = snapshot();
    const auto result =
        replace({want(customKey("f01"), QStringLiteral(" Cabin   Site"), custom), want("vrbo")});
    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    EXPECT_FALSE(result.value().changed);
    EXPECT_EQ(result.value().propertyVersion, 2);
    EXPECT_EQ(result.value().platforms.size(), 2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ListingPlatformTest, DroppedPlatformsStayAsHistoryAndComeBackAsNewRows) {
    replaced({want("airbnb"), want("vrbo")});
    const QString firstAirbnb = current().first().id.text();
    replaced({want("vrbo")});
    EXPECT_EQ(shown(current(true)), (QStringList{"Vrbo|1|current", "Airbnb|2|archived"}));
    EXPECT_EQ(shown(current()), QStringList{"Vrbo|1|current"});

    const DesiredPropertyListingPlatform again = want("airbnb");
    replaced({again, want("vrbo")});
    const auto all = current(true);
    EXPECT_EQ(shown(all), (QStringList{"Airbnb|1|current", "Vrbo|1|current", "Airbnb|2|archived"}));
    EXPECT_EQ(all[0].id, again.proposedId);
    EXPECT_EQ(all[2].id.text(), firstAirbnb);
    EXPECT_EQ(scopes().propertyById(portfolio, property).value().version, 4);
}

TEST_F(ListingPlatformTest, InvalidCommandsAreRefusedBeforeTheDatabaseIsRead) {
    replaced({want("airbnb")});
    const PropertyListingPlatformRecord airbnb = current().first();
    const DomainId sharedId = gateway->idGenerator().next();
    struct Case {
        const char* code;
        QList<DesiredPropertyListingPlatform> desired;
        int version;
        QList<PropertyListingPlatformExpectation> expectations;
    };
    const QList<PropertyListingPlatformExpectation> fine{{airbnb.id, airbnb.platform_key, 1}};
    const Case cases[] = {
        {"property_listing_platform_property_version_invalid", {want("airbnb")}, 0, fine},
        {"property_listing_platform_expectation_invalid",
         {want("airbnb")},
         2,
         {{airbnb.id, airbnb.platform_key, 0}}},
        {"property_listing_platform_expectation_invalid",
         {want("airbnb")},
         2,
         {{airbnb.id, QStringLiteral("expedia"), 1}}},
        {"property_listing_platform_expectation_invalid",
         {want("airbnb")},
         2,
         {{airbnb.id, airbnb.platform_key, 1}, {airbnb.id, QStringLiteral("vrbo"), 1}}},
        {"property_listing_platform_proposed_id_duplicate",
         {DesiredPropertyListingPlatform{sharedId, "airbnb", "Airbnb", builtIn},
          DesiredPropertyListingPlatform{sharedId, "vrbo", "Vrbo", builtIn}},
         2,
         fine},
        {"property_listing_platform_label_duplicate",
         {want(customKey("f01"), QStringLiteral("Cabin Site"), custom),
          want(customKey("f02"), QStringLiteral("cabin \t site"), custom)},
         2,
         fine},
        {"property_listing_platform_label_duplicate",
         {want("airbnb"), want(customKey("f01"), QStringLiteral("airbnb"), custom)},
         2,
         fine},
        {"property_listing_platform_key_duplicate", {want("airbnb"), want("airbnb")}, 2, fine},
        {"property_listing_platform_kind_mismatch",
         {want(QStringLiteral("vrbo"), QStringLiteral("Vrbo"), custom)},
         2,
         fine},
        {"property_listing_platform_key_invalid", {want("expedia")}, 2, fine},
    };
    const QString before = snapshot();
    for (const Case& entry : cases) {
        const auto result = scopes().replaceCurrentPlatforms(
            command(entry.desired, entry.version, entry.expectations));
        ASSERT_TRUE(result.isRejected()) << entry.code;
        EXPECT_EQ(result.failure().kind(), PropertyListingPlatformFailureKind::invalidInput);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(entry.code));
        EXPECT_FALSE(result.failure().retryable());
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ListingPlatformTest, StaleExpectationsAndVersionsAskForAReload) {
    replaced({want("airbnb"), want("vrbo")});
    const auto records = current();
    const QList<PropertyListingPlatformExpectation> all = expectationsOf(records);
    struct Case {
        const char* code;
        PropertyListingPlatformFailureKind kind;
        int version;
        QList<PropertyListingPlatformExpectation> expectations;
    };
    const Case cases[] = {
        {"property_listing_platform_association_stale",
         PropertyListingPlatformFailureKind::staleAssociation,
         2,
         {all[0]}},
        {"property_listing_platform_association_stale",
         PropertyListingPlatformFailureKind::staleAssociation,
         2,
         {all[0], {all[1].id, all[1].platformKey, 2}}},
        {"property_listing_platform_property_stale",
         PropertyListingPlatformFailureKind::staleProperty, 1, all},
    };
    const QString before = snapshot();
    for (const Case& entry : cases) {
        const auto result = scopes().replaceCurrentPlatforms(
            command({want("direct_booking")}, entry.version, entry.expectations));
        ASSERT_TRUE(result.isRejected()) << entry.code;
        EXPECT_EQ(result.failure().kind(), entry.kind);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(entry.code));
        EXPECT_TRUE(result.failure().retryable());
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ListingPlatformTest, OwnerProblemsAndStoredRowsAreCheckedOnRead) {
    replaced({want("booking_com")});
    ok(db().run("UPDATE property_listing_platforms SET display_label = 'Booking', version = 2"));
    EXPECT_EQ(current().first().display_label, QStringLiteral("Booking.com"));

    archive("properties", property);
    EXPECT_EQ(current().size(), 1);
    const auto refused = replace({});
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().kind(), PropertyListingPlatformFailureKind::archived);
    EXPECT_EQ(refused.failure().code(),
              QStringLiteral("property_listing_platform_property_archived"));

    const DomainId missing = scopeId("01890a5d-ac96-774b-bcce-b302099a8f11");
    const auto notFound = scopes().platformsForProperty(portfolio, missing);
    ASSERT_TRUE(notFound.isRejected());
    EXPECT_EQ(notFound.failure().code(),
              QStringLiteral("property_listing_platform_property_not_found"));
    const auto foreign = scopes().platformsForProperty(missing, property);
    ASSERT_TRUE(foreign.isRejected());
    EXPECT_EQ(foreign.failure().kind(), PropertyListingPlatformFailureKind::portfolioMismatch);

    // A listing written without its extension row has no version to edit against.
    ok(db().run(
        "INSERT INTO properties (id, portfolio_id, display_name, currency_code, "
        "time_zone_id, created_at, updated_at) VALUES (?1, ?2, 'Bare', 'EUR', 'UTC', ?3, ?3)",
        missing.text(), portfolio.text(), QString::fromLatin1(createdText)));
    const auto read = scopes().platformsForProperty(portfolio, missing);
    const auto write = scopes().replaceCurrentPlatforms(
        domain::ReplacePropertyListingPlatformsCommand{portfolio,
                                                       missing,
                                                       1,
                                                       {},
                                                       {want("vrbo")},
                                                       scopeId(correlationText),
                                                       scopeInstant(createdText)});
    for (const auto* failure : {&read.failure(), &write.failure()}) {
        EXPECT_EQ(failure->kind(), PropertyListingPlatformFailureKind::persistence);
        EXPECT_EQ(failure->code(), QStringLiteral("db_metadata_invalid"));
    }
}

}  // namespace
}  // namespace corvel::data
