#include "corvel_domain/properties/property_cost_settings.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;
using CostMethod = PropertyCostMethod;
using CostCategory = PropertyCostCategory;

std::optional<QString> maybeText(const char* text) {
    return QString::fromLatin1(text);
}

TEST(PropertyCostSettingsTest, ValidityOfMethodsPercentagesAndPrincipal) {
    EXPECT_FALSE(PropertyCostSettings(CostMethod::rentalArea, false, std::nullopt).isValid());
    EXPECT_TRUE(PropertyCostSettings(CostMethod::rentalArea, true, std::nullopt).isValid());
    for (const char* good : {"100", "0", "37.5", "12.3456"}) {
        EXPECT_TRUE(PropertyCostSettings(CostMethod::custom, true, maybeText(good)).isValid())
            << good;
    }
    for (const char* bad : {"100.0001", "1000", ".5", "5.", "37,5"}) {
        EXPECT_FALSE(PropertyCostSettings(CostMethod::custom, true, maybeText(bad)).isValid())
            << bad;
    }
    EXPECT_FALSE(PropertyCostSettings(CostMethod::bookedNights, false, maybeText("5")).isValid());
    EXPECT_FALSE(
        PropertyCostSettings(CostMethod::bookedNights, false, std::nullopt, false, true).isValid());
}

TEST(PropertyCostSettingsTest, MetadataDecodesBackAndRefusesStrayKeys) {
    const PropertyCostSettings settings(CostMethod::custom, true, maybeText("37.5"), true, true);
    const PropertyCostMetadata stored = settings.metadata(date("2024-04-01"));
    const auto decoded = PropertyCostSettings::decode(stored);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->first, date("2024-04-01"));
    EXPECT_TRUE(decoded->second.sameAs(settings));

    PropertyCostMetadata extra = stored;
    extra.append({QStringLiteral("other"), QStringLiteral("x")});
    EXPECT_EQ(PropertyCostSettings::decode(extra).error().message(),
              QStringLiteral("Unsupported property cost settings"));
    PropertyCostMetadata yes = stored;
    yes[6].second = QStringLiteral("yes");
    EXPECT_EQ(PropertyCostSettings::decode(yes).error().message(),
              QStringLiteral("Unsupported property cost settings"));
    PropertyCostMetadata invalid = stored;
    invalid[5].second = QStringLiteral("101");
    EXPECT_EQ(PropertyCostSettings::decode(invalid).error().message(),
              QStringLiteral("Invalid property cost settings"));
}

TEST(PropertyCostCategoryOverrideTest, ValidityApplyAndStoredForm) {
    const PropertyCostCategoryOverride both{.reimbursement = true, .includePrincipal = true};
    EXPECT_FALSE(both.validFor(CostCategory::utilities));
    EXPECT_TRUE(both.validFor(CostCategory::monthlyMortgage));
    const PropertyCostCategoryOverride principalOnly{.reimbursement = false,
                                                     .includePrincipal = true};
    EXPECT_FALSE(principalOnly.validFor(CostCategory::monthlyMortgage));
    const PropertyCostCategoryOverride percentageOnly{.percentage = maybeText("20")};
    EXPECT_FALSE(percentageOnly.validFor(CostCategory::utilities));
    const PropertyCostCategoryOverride nights{.method = CostMethod::bookedNights};
    EXPECT_TRUE(nights.validFor(CostCategory::utilities));

    const PropertyCostSettings base(CostMethod::rentalArea, true, std::nullopt, true, true);
    const PropertyCostSettings applied = nights.apply(base);
    EXPECT_EQ(applied.method(), CostMethod::bookedNights);
    EXPECT_TRUE(applied.needsReimbursement());
    EXPECT_TRUE(applied.includeMortgagePrincipal());
    const PropertyCostSettings custom =
        PropertyCostCategoryOverride{.method = CostMethod::custom, .percentage = maybeText("20")}
            .apply(base);
    EXPECT_EQ(custom.method(), CostMethod::custom);
    EXPECT_EQ(custom.percentage(), maybeText("20"));
    const PropertyCostSettings whole =
        PropertyCostCategoryOverride{.method = CostMethod::wholeRental}.apply(
            PropertyCostSettings(CostMethod::custom, true, maybeText("20")));
    EXPECT_EQ(whole.percentage(), std::nullopt);

    const auto decoded =
        PropertyCostCategoryOverride::decode(both.metadata(CostCategory::monthlyMortgage));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->first, CostCategory::monthlyMortgage);
    EXPECT_EQ(decoded->second, both);
    EXPECT_EQ(PropertyCostCategoryOverride::decode(both.metadata(CostCategory::utilities))
                  .error()
                  .message(),
              QStringLiteral("Invalid category defaults"));
}

TEST(DatedPropertyCostEvidenceTest, RowsInAnyOrderGiveTheSameEvidenceAndFingerprint) {
    const auto row = [](const char* from, const char* to, const char* method) {
        return PropertyCostMetadata{{QStringLiteral("schema_version"), QStringLiteral("1")},
                                    {QStringLiteral("cost_effective_from"), *maybeText(from)},
                                    {QStringLiteral("cost_effective_to"), *maybeText(to)},
                                    {QStringLiteral("method"), *maybeText(method)}};
    };
    const QList<PropertyCostMetadata> rows = {row("2024-01-01", "2024-06-30", "rentedNights"),
                                              row("2024-07-01", "2024-12-31", "noReduction")};
    const auto forward = DatedPropertyCostEvidence::fromMetadata(rows);
    const auto backward = DatedPropertyCostEvidence::fromMetadata({rows[1], rows[0]});
    ASSERT_TRUE(forward.has_value());
    ASSERT_TRUE(backward.has_value());
    EXPECT_EQ(backward->share().periods()[0].start(), date("2024-01-01"));
    EXPECT_EQ(forward->fingerprint(), backward->fingerprint());
    EXPECT_EQ(forward->metadata(), rows);
    EXPECT_TRUE(forward->reason().startsWith(QStringLiteral("Dated property settings: ")));

    const auto gap = DatedPropertyCostEvidence::fromMetadata(
        {rows[0], row("2024-07-02", "2024-12-31", "noReduction")});
    EXPECT_EQ(gap.error().message(), QStringLiteral("Invalid dated property cost evidence"));
    EXPECT_EQ(DatedPropertyCostEvidence::fromMetadata({}).error().message(),
              QStringLiteral("Missing dated cost periods"));
    EXPECT_EQ(DatedPropertyCostEvidence::decodePeriod(row("2024-02-01", "2024-01-01", "area"))
                  .error()
                  .message(),
              QStringLiteral("Invalid cost period dates"));
    PropertyCostMetadata stray = rows[0];
    stray.append({QStringLiteral("note"), QStringLiteral("x")});
    EXPECT_EQ(DatedPropertyCostEvidence::decodePeriod(stray).error().message(),
              QStringLiteral("Invalid cost period metadata"));
}

}  // namespace
}  // namespace corvel::domain
