#include "corvel_workflows/imports/csv/certified_import_profile_catalog.h"

#include "corvel_workflows/imports/csv/certified_airbnb_profiles.h"
#include "corvel_workflows/imports/csv/csv_header_token.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using Issue = CertifiedImportProfileCatalogIssue;

CertifiedImportProfileFamily reservationsFamily(QList<CertifiedImportProfileVersion> versions) {
    return {ImportListingPlatformKey::airbnb, QStringLiteral("airbnb_reservations_us_en"),
            QStringLiteral("airbnb_reservations_csv_us_en_v1"), std::move(versions)};
}

CsvImportProfile reservationsWithVersion(const QString& version) {
    const CsvImportProfile base = airbnbReservationsProfile(true);
    CsvImportProfile::Fields fields{
        .descriptor = ImportParserProfileDescriptor(
            base.descriptor().id(), version, base.descriptor().supportState(),
            base.descriptor().reportFamily(), base.descriptor().currencies(),
            base.descriptor().requiredHeaderKeys(), base.descriptor().optionalHeaderKeys()),
        .delimiters = base.delimiters(),
        .headerAliases = base.headerAliases(),
        .rowClassHeaderKey = base.rowClassHeaderKey(),
        .rowClasses = base.rowClasses(),
        .nightCountHeaderKey = base.nightCountHeaderKey(),
        .componentBindings = base.componentBindings(),
    };
    return CsvImportProfile(std::move(fields));
}

TEST(CertifiedImportProfileCatalogTest, BuiltInCatalogueOffersTheCurrentVersions) {
    const CertifiedImportProfileCatalog& catalog = CertifiedImportProfileCatalog::builtIn();
    EXPECT_TRUE(catalog.isValid());
    const auto profiles = catalog.currentDetectionProfiles();
    ASSERT_TRUE(profiles.has_value());
    ASSERT_EQ(profiles->size(), 2);
    EXPECT_EQ(profiles->at(0).descriptor().id(), "airbnb_earnings_us_en");
    EXPECT_EQ(profiles->at(0).descriptor().version(), "1.0.0");
    EXPECT_EQ(profiles->at(1).descriptor().id(), "airbnb_reservations_us_en");
    EXPECT_EQ(profiles->at(1).descriptor().version(), "1.1.0");

    const auto metadata = catalog.currentMetadataForProfileId("airbnb_reservations_us_en");
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(*metadata, (CertifiedImportProfileMetadata{
                             ImportListingPlatformKey::airbnb, "airbnb_reservations_us_en",
                             domain::ImportProfileSupportState::certified, true}));
    EXPECT_EQ(catalog.currentMetadataForProfileId("vrbo_us_en").error().code,
              "import_profile_not_registered");

    EXPECT_EQ(CertifiedImportProfileCatalog::detectionSignature(profiles->at(1)),
              "ascii_trim_lower_v1|,|"
              "confirmation_code,earnings,end_date,listing,night_count,start_date,status");
}

TEST(CertifiedImportProfileCatalogTest, ProfilesKeepOnlyTheirRetainedColumns) {
    const CsvImportProfile earnings = airbnbEarningsProfile();
    EXPECT_TRUE(earnings.retains(u"reference_code"));
    EXPECT_FALSE(earnings.retains(u"guest"));
    EXPECT_FALSE(earnings.retains(u"details"));
    EXPECT_FALSE(earnings.retains(u"arriving_by_date"));
    EXPECT_EQ(earnings.retainedHeaderKeys().size(), 18);

    const CsvImportProfile current = airbnbReservationsProfile(true);
    EXPECT_EQ(current.retainedHeaderKeys(),
              (QStringList{"booked_date", "confirmation_code", "earnings", "end_date", "listing",
                           "night_count", "start_date", "status"}));
    EXPECT_EQ(current.rowClassOf(QUtf8StringView("Confirmed")),
              ImportRowClass::scheduledReservation);
    EXPECT_EQ(current.componentBindings().front().component,
              domain::ImportFinancialComponent::netRentalPayout);

    const CsvImportProfile first = airbnbReservationsProfile(false);
    EXPECT_FALSE(first.retains(u"booked_date"));
    EXPECT_FALSE(first.transactionDateHeaderKey().has_value());
    EXPECT_EQ(first.rowClassOf(u"Canceled by guest"), ImportRowClass::informational);
    EXPECT_EQ(first.rowClassOf(u"confirmed"), std::nullopt);
    EXPECT_EQ(first.componentBindings().front().component,
              domain::ImportFinancialComponent::otherGuestRevenue);
}

TEST(CertifiedImportProfileCatalogTest, SelfCheckFindsBrokenCatalogues) {
    const CertifiedImportProfileCatalog empty({});
    EXPECT_EQ(empty.issues(), QList<Issue>{Issue::emptyCatalog});
    EXPECT_EQ(empty.currentDetectionProfiles().error().code, "import_profile_catalog_invalid");
    EXPECT_EQ(empty.familyForProfileId("airbnb_reservations_us_en").error().code,
              "import_profile_catalog_invalid");

    const CertifiedImportProfileCatalog twoCurrent({reservationsFamily(
        {{airbnbReservationsProfile(false), true}, {airbnbReservationsProfile(true), true}})});
    // Both current versions also share one layout; issues are sorted by name.
    EXPECT_EQ(twoCurrent.issues(), (QList<Issue>{Issue::currentDetectionCandidateCount,
                                                 Issue::duplicateDetectionSignature}));

    CertifiedImportProfileFamily copy =
        reservationsFamily({{airbnbReservationsProfile(true), true}});
    copy.profileId = "airbnb_reservations_copy";
    copy.familyId = "airbnb_reservations_copy_v1";
    const CertifiedImportProfileCatalog sameShape(
        {reservationsFamily({{airbnbReservationsProfile(true), true}}), copy});
    // The copy's profile also carries another id than its family: both issues, sorted by name.
    EXPECT_EQ(sameShape.issues(),
              (QList<Issue>{Issue::duplicateDetectionSignature, Issue::profileIdMismatch}));

    const CertifiedImportProfileCatalog badVersion(
        {reservationsFamily({{reservationsWithVersion("1.0"), true}})});
    EXPECT_EQ(badVersion.issues(), QList<Issue>{Issue::invalidSemanticVersion});

    const CertifiedImportProfileCatalog repeated(
        {reservationsFamily({{airbnbReservationsProfile(true), true}}), reservationsFamily({})});
    EXPECT_EQ(repeated.issues(),
              (QList<Issue>{Issue::duplicateCompatibleShape, Issue::duplicateProfileId,
                            Issue::emptyVersionHistory}));
}

TEST(CertifiedImportProfileCatalogTest, HeaderTokensAreNormalisedStrictly) {
    EXPECT_EQ(normalizeHeaderToken(u" Confirmation\u00A0Code "), "confirmation code");
    EXPECT_EQ(normalizeHeaderToken(u"\uFEFF# of nights"), "# of nights");
    EXPECT_EQ(normalizeHeaderToken(u"START  DATE"), "start  date");
    EXPECT_EQ(normalizeHeaderToken(u""), std::nullopt);
    EXPECT_EQ(normalizeHeaderToken(u" \t "), std::nullopt);
    EXPECT_EQ(normalizeHeaderToken(u"Earnings ($)"), std::nullopt);
    EXPECT_EQ(normalizeHeaderToken(u"-listing"), std::nullopt);
    EXPECT_EQ(normalizeHeaderToken(QString(128, u'a')), QString(128, u'a'));
    EXPECT_EQ(normalizeHeaderToken(QString(129, u'a')), std::nullopt);
}

}  // namespace
}  // namespace corvel::workflows
