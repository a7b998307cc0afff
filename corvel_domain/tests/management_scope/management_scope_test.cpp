#include "corvel_domain/management_scope/management_scope_descriptor.h"
#include "corvel_domain/management_scope/scope_service_enums.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

DomainId scopeId(const char* text) {
    return DomainId::parse(QString::fromLatin1(text)).value();
}

const DomainId first = scopeId("018f1f6e-3b2a-7c4d-8e5f-000000000001");
const DomainId second = scopeId("018f1f6e-3b2a-7c4d-8e5f-000000000002");
const DomainId third = scopeId("018f1f6e-3b2a-7c4d-8e5f-000000000003");

TEST(ManagementScopeDescriptorTest, SelectionIsSortedAndFreeOfRepeats) {
    const auto one = ManagementScopeDescriptor::selectedProperties({third, first, second});
    const auto other = ManagementScopeDescriptor::selectedProperties({second, third, first});
    EXPECT_EQ(one.kind(), ManagementScopeKind::selectedProperties);
    EXPECT_FALSE(one.targetId().has_value());
    EXPECT_EQ(one.selectedPropertyIds(), (QList<DomainId>{first, second, third}));
    EXPECT_EQ(other.selectedPropertyIds(), one.selectedPropertyIds());

    EXPECT_EQ(ManagementScopeDescriptor::selectedProperties({second, second}).selectedPropertyIds(),
              QList<DomainId>{second});
}

TEST(ManagementScopeDescriptorTest, RefusesAnEmptySelection) {
    try {
        ManagementScopeDescriptor::selectedProperties({});
        FAIL() << "expected an argument error";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.name(), QStringLiteral("propertyIds"));
        EXPECT_EQ(error.message(), QStringLiteral("Must not be empty."));
    }
}

TEST(ManagementScopeDescriptorTest, SingleTargetKindsCarryOnlyTheirTarget) {
    const auto portfolio = ManagementScopeDescriptor::portfolio();
    EXPECT_EQ(portfolio.kind(), ManagementScopeKind::portfolio);
    EXPECT_FALSE(portfolio.targetId().has_value());
    EXPECT_TRUE(portfolio.selectedPropertyIds().isEmpty());

    const auto property = ManagementScopeDescriptor::property(first);
    EXPECT_EQ(property.kind(), ManagementScopeKind::property);
    EXPECT_EQ(property.targetId(), first);
    EXPECT_TRUE(property.selectedPropertyIds().isEmpty());

    const auto group = ManagementScopeDescriptor::propertyGroup(second);
    EXPECT_EQ(group.kind(), ManagementScopeKind::propertyGroup);
    EXPECT_EQ(group.targetId(), second);
}

TEST(ManagementScopeKindTest, StoredNamesReadBackExactly) {
    for (const auto kind :
         {ManagementScopeKind::portfolio, ManagementScopeKind::propertyGroup,
          ManagementScopeKind::property, ManagementScopeKind::selectedProperties}) {
        EXPECT_EQ(managementScopeKindFromName(managementScopeKindName(kind)), kind);
    }
    EXPECT_EQ(managementScopeKindName(ManagementScopeKind::propertyGroup),
              QStringLiteral("propertyGroup"));
    EXPECT_FALSE(managementScopeKindFromName(u"property_group").has_value());
    EXPECT_FALSE(managementScopeKindFromName(u"Portfolio").has_value());

    EXPECT_EQ(archivedScopeInclusionWireText(ArchivedScopeInclusion::includeExplicitTarget),
              QStringLiteral("include_explicit_target"));
    EXPECT_EQ(archivedScopeInclusionFromWireText(u"exclude"), ArchivedScopeInclusion::exclude);
    EXPECT_FALSE(archivedScopeInclusionFromWireText(u"includeExplicitTarget").has_value());
}

}  // namespace
}  // namespace corvel::domain
