#include "corvel_domain/core/types/allocation/stage_a_allocation.h"
#include "corvel_domain/core/types/properties/property_commands.h"
#include "corvel_domain/core/types/rental_use/rental_use_commands.h"

#include "corvel_domain/tests/core/qt_test_printers.h"
#include "corvel_domain/tests/core/types/buildings/building_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;

StageAAllocationShare share(int n, std::int64_t minor) {
    const Instant at = instant("2024-01-01T00:00:00Z");
    return {id(n),
            id(3),
            id(40),
            id(21),
            1,
            1,
            StageAAllocationLifecycle::draft,
            StageAAllocationMethod::fixedAmount,
            QStringLiteral("building-area/1.0.0"),
            minor,
            QStringLiteral("USD"),
            std::nullopt,
            minor,
            0,
            QString(64, u'a'),
            QStringLiteral("key"),
            at,
            std::nullopt,
            id(9),
            at};
}

TEST(StageAAllocationTest, RemainderCountsTheBuildingsPrivatePart) {
    StageAAllocationSet set{id(40),
                            1,
                            1,
                            StageAAllocationLifecycle::draft,
                            StageAAllocationMethod::fixedAmount,
                            QStringLiteral("x"),
                            1000,
                            QStringLiteral("USD"),
                            QString(64, u'a'),
                            QStringLiteral("key"),
                            {share(1, 400), share(2, 350)},
                            {}};
    EXPECT_EQ(set.allocatedMinor(), 750);
    EXPECT_EQ(set.remainderMinor(), 250);
    set.buildingSnapshot = BuildingCostSnapshot(
        BuildingCostReview::create(
            id(41), id(40), id(2), 1, 1, 1, 1000, QStringLiteral("USD"), date("2024-01-01"),
            date("2024-01-31"),
            {BuildingCostSlice::create(date("2024-01-01"), date("2024-01-31"), 1000, {id(21)}, true)
                 .value()})
            .value(),
        configuration({layout(31, 1, "0001-01-01")}), 250, QString(64, u'b'));
    EXPECT_EQ(set.remainderMinor(), 0);
}

TEST(StageAAllocationTest, RetainCommandHoldsEachListingOnceSorted) {
    const RetainStageASharedCommand command({id(3), id(9), instant("2024-01-01T00:00:00Z")}, id(40),
                                            {id(23), id(21), id(23), id(22)});
    EXPECT_EQ(command.propertyIds(), (QList<DomainId>{id(21), id(22), id(23)}));
}

TEST(PropertyRecordsTest, MembershipIntervalAndWeekendMask) {
    const PropertyGroupMembershipRecord membership{id(1),
                                                   id(3),
                                                   id(2),
                                                   id(21),
                                                   instant("2024-01-01T00:00:00Z"),
                                                   instant("2024-02-01T00:00:00Z"),
                                                   instant("2024-01-01T00:00:00Z")};
    EXPECT_TRUE(membership.isEffectiveAt(instant("2024-01-01T00:00:00Z")));
    EXPECT_FALSE(membership.isEffectiveAt(instant("2024-02-01T00:00:00Z")));
    // 2024-01-31T23:30 at UTC-01:00 is already February in UTC.
    EXPECT_FALSE(membership.isEffectiveAt(instant("2024-01-31T23:30:00-01:00")));
    EXPECT_TRUE(membership.isEffectiveAt(instant("2024-02-01T00:30:00+01:00")));
    EXPECT_EQ(WeekendConfigurationRecord::daysFromMask(96), (QSet<int>{6, 7}));
}

}  // namespace
}  // namespace corvel::domain
