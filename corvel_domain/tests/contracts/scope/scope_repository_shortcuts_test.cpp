#include "corvel_domain/contracts/scope/scope_repository_shortcuts.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::kAt;

// An in-memory scope repository over two platform records, one of them archived.
class InMemoryScope final : public ScopeRepositoryShortcuts {
public:
    ScopeResult<PropertyGroupRecord> groupById(const DomainId& portfolioId,
                                               const DomainId& groupId) override {
        if (portfolioId == id(1) && groupId == id(5)) {
            return ScopeSuccess<PropertyGroupRecord>(
                PropertyGroupRecord{.id = id(5),
                                    .portfolio_id = id(1),
                                    .display_name = "Lake houses",
                                    .created_at = kAt,
                                    .updated_at = kAt});
        }
        return ScopeRejected<PropertyGroupRecord>(
            ScopeFailure(ScopeFailureKind::notFound, QStringLiteral("group_not_found"), false));
    }

protected:
    PropertyListingPlatformResult<QList<PropertyListingPlatformRecord>> readPlatformsForProperty(
        const DomainId&, const DomainId& propertyId, bool includeArchived) override {
        // The record's const members allow copying but not assignment, so the list is built
        // by copy construction only.
        std::vector<PropertyListingPlatformRecord> kept;
        for (const auto& record : all_) {
            if (record.property_id == propertyId && (includeArchived || !record.archived_at)) {
                kept.push_back(record);
            }
        }
        return PropertyListingPlatformSuccess<QList<PropertyListingPlatformRecord>>(
            QList<PropertyListingPlatformRecord>(kept.begin(), kept.end()));
    }

private:
    QList<PropertyListingPlatformRecord> all_{
        {id(10), id(1), id(3), "airbnb", "Airbnb", PropertyListingPlatformKind::builtIn, 1, kAt,
         kAt, std::nullopt},
        {id(11), id(1), id(3), "vrbo", "Vrbo", PropertyListingPlatformKind::builtIn, 2, kAt, kAt,
         kAt}};
};

TEST(ScopeRepositoryShortcutsTest, PlatformsLeaveArchivedOutUnlessAsked) {
    InMemoryScope scope;
    ScopeRepositoryShortcuts& shortcuts = scope;
    EXPECT_EQ(shortcuts.platformsForProperty(id(1), id(3)).value().size(), 1);
    EXPECT_EQ(shortcuts.platformsForProperty(id(1), id(3), true).value().size(), 2);
    EXPECT_EQ(shortcuts.groupById(id(1), id(6)).failure().code(),
              QStringLiteral("group_not_found"));
    EXPECT_EQ(shortcuts.groupById(id(1), id(5)).value().display_name,
              QStringLiteral("Lake houses"));
}

}  // namespace
}  // namespace corvel::domain
