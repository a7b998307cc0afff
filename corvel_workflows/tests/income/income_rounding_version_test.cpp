#include "corvel_data/replica/income_value_texts.h"
#include "corvel_engine/version/calculation_version_registry.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

// The replica keeps its own copy of the engine's money-types version (the data library does not
// link the engine); a net-payout estimate the engine rounds must pass the replica's check.
TEST(IncomeRoundingVersionTest, ReplicaCopyIsTheEnginesMoneyTypesVersion) {
    EXPECT_EQ(
        sync::contentDigest(u"income_rounding_version",
                            engine::CalculationVersionRegistry::moneyTypes().toJson()),
        sync::contentDigest(u"income_rounding_version", data::currentIncomeRoundingVersion()));
}

}  // namespace
}  // namespace corvel::workflows
