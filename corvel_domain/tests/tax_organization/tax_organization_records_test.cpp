#include "corvel_domain/tax_organization/tax_organization_records.h"
#include "corvel_domain/reports/contracts/report_vocabulary.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::date;

TEST(TaxOrganizationScopeTest, StableKeyNamesKindAndTarget) {
    EXPECT_EQ(TaxOrganizationScope::portfolio().stableKey(), QStringLiteral("portfolio:all"));
    const QString property = TaxOrganizationScope::property(id(3)).stableKey();
    EXPECT_EQ(property, QStringLiteral("property:") + id(3).text());
    EXPECT_EQ(property.size(), QStringLiteral("property:").size() + 36);
    EXPECT_EQ(TaxOrganizationScope::propertyGroup(id(4)).stableKey(),
              QStringLiteral("property_group:") + id(4).text());

    EXPECT_FALSE(TaxOrganizationScope::create(TaxOrganizationScopeKind::portfolio, id(3)));
    EXPECT_FALSE(TaxOrganizationScope::create(TaxOrganizationScopeKind::property, std::nullopt));
    EXPECT_EQ(TaxOrganizationScope::create(TaxOrganizationScopeKind::propertyGroup, id(4)),
              TaxOrganizationScope::propertyGroup(id(4)));

    EXPECT_EQ(tax_organization_scope_kind::fromWireName(u"property_group"),
              TaxOrganizationScopeKind::propertyGroup);
    EXPECT_EQ(tax_organization_scope_kind::fromWireName(u"propertyGroup"), std::nullopt);
}

TEST(TaxExpectedPeriodTest, EndMustFollowStartWhenBothArePresent) {
    const auto same =
        TaxExpectedPeriod::create(date("2024-03-01"), date("2024-03-01"), std::nullopt);
    ASSERT_FALSE(same.has_value());
    EXPECT_EQ(same.error().name(), QStringLiteral("expectedEndExclusive"));
    EXPECT_FALSE(TaxExpectedPeriod::create(date("2024-03-02"), date("2024-03-01"), std::nullopt));
    EXPECT_TRUE(
        TaxExpectedPeriod::create(date("2024-03-01"), date("2024-03-02"), date("2024-04-15")));
    EXPECT_TRUE(TaxExpectedPeriod::create(std::nullopt, date("2024-03-01"), std::nullopt));
    EXPECT_TRUE(TaxExpectedPeriod::create(std::nullopt, std::nullopt, std::nullopt));
}

TEST(TaxVocabularyTest, StoredNamesAndReportWireTextsReadBack) {
    EXPECT_EQ(taxReadinessStateFromName(u"readyForReview"), TaxReadinessState::readyForReview);
    EXPECT_EQ(taxChecklistStateName(TaxChecklistState::notApplicable),
              QStringLiteral("notApplicable"));
    EXPECT_EQ(taxAllocationReviewStateFromName(u"needs_correction"), std::nullopt);

    EXPECT_EQ(reportScopeKindWireText(ReportScopeKind::selectedEntities),
              QStringLiteral("selected_entities"));
    EXPECT_EQ(reportScopeKindFromWireText(u"property_group"), ReportScopeKind::propertyGroup);
    EXPECT_EQ(reportBasisWireText(ReportBasis::recordedCost), QStringLiteral("recorded_cost"));
    EXPECT_EQ(reportBasisFromWireText(u"rentalUse"), std::nullopt);
    EXPECT_EQ(reportQualityStateFromWireText(u"noncomparable"), ReportQualityState::noncomparable);
    EXPECT_EQ(coreInputCoverageWireText(CoreInputCoverage::incomplete),
              QStringLiteral("incomplete"));
}

}  // namespace
}  // namespace corvel::domain
