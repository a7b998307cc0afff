#include "corvel_engine/contributions/core_contribution_decision.h"
#include "corvel_engine/tests/support/contribution_builders.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;
using Identity = ScopeContributionIdentity;

TEST(ScopeContributionProjectionTest, ShapeFollowsTheIdentity) {
    const auto snapshot =
        CommittedAllocationTargetSnapshot::create(1, {"p2", "p1", "p2"}, "snap",
                                                  CommittedTargetKind::selectedProperties)
            .value();
    EXPECT_EQ(snapshot.resolvedPropertyIds(), (QList<QString>{"p1", "p2"}));
    struct Case {
        const char* name;
        Identity identity;
        ScopeContributionProjectionOptions options;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"direct without property", Identity::directProperty, {}, false},
        {"direct", Identity::directProperty, {.propertyId = "p1"}, true},
        {"retained group with property",
         Identity::retainedGroupShared,
         {.groupId = "g1", .propertyId = "p1"},
         false},
        {"retained group", Identity::retainedGroupShared, {.groupId = "g1"}, true},
        {"retained portfolio with group",
         Identity::retainedPortfolioShared,
         {.groupId = "g1"},
         false},
        {"allocation outside snapshot",
         Identity::allocationShare,
         {.allocationLineId = "L1", .committedTargetSnapshot = snapshot, .propertyId = "p3"},
         false},
        {"allocation without snapshot",
         Identity::allocationShare,
         {.allocationLineId = "L1", .propertyId = "p1"},
         false},
        {"allocation without line",
         Identity::allocationShare,
         {.committedTargetSnapshot = snapshot, .propertyId = "p1"},
         false},
        {"allocation",
         Identity::allocationShare,
         {.allocationLineId = "L1", .committedTargetSnapshot = snapshot, .propertyId = "p1"},
         true},
        {"malformed property", Identity::directProperty, {.propertyId = "p 1"}, false},
    };
    for (const Case& c : cases) {
        const auto result =
            ScopeContributionProjection::create("c1", c.identity, "R1", "pf1", c.options);
        EXPECT_EQ(result.has_value(), c.accepted) << c.name;
        if (!result) {
            EXPECT_EQ(result.error().operation(),
                      QStringLiteral("scope_contribution_projection_create"));
        }
    }
    EXPECT_EQ(
        ScopeContributionProjection::create(
            "c1", Identity::allocationShare, "R1", "pf1",
            {.allocationLineId = "L1", .committedTargetSnapshot = snapshot, .propertyId = "p1"})
            ->aggregationIdentityKey(),
        QStringLiteral("allocation:L1"));
    EXPECT_EQ(ScopeContributionProjection::create("c1", Identity::directProperty, "R1", "pf1",
                                                  {.propertyId = "p1"})
                  ->aggregationIdentityKey(),
              QStringLiteral("record:R1"));
}

TEST(CommittedAllocationTargetSnapshotTest, RefusesMalformedSnapshots) {
    using K = CommittedTargetKind;
    EXPECT_FALSE(CommittedAllocationTargetSnapshot::create(1, {"p1"}, "s", K::portfolio, "g1"));
    EXPECT_FALSE(CommittedAllocationTargetSnapshot::create(1, {"p1"}, "s", K::propertyGroup));
    EXPECT_FALSE(CommittedAllocationTargetSnapshot::create(0, {"p1"}, "s", K::portfolio));
    EXPECT_FALSE(CommittedAllocationTargetSnapshot::create(1, {}, "s", K::portfolio));
    const auto group =
        CommittedAllocationTargetSnapshot::create(2, {"p1"}, "s", K::propertyGroup, "g1");
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(
        base::writeCompactJson(group->toJson()),
        QByteArray(R"({"snapshot_id":"s","source_kind":"property_group","source_target_id":"g1",)"
                   R"("resolved_property_ids":["p1"],"authority_revision":2,)"
                   R"("membership_basis":"historical_committed_snapshot"})"));
}

TEST(CoreFinancialContributionTest, ShapeChecksNameTheContribution) {
    struct Case {
        const char* name;
        ContributionShape shape;
        CoreMetricFailureCode code;
        QList<QString> safeIds;
    };
    ContributionShape bothDates{.id = "c1"};
    const std::vector<Case> cases{
        {"coverage with normal usage",
         {.id = "c1", .coverage = range(date(2024, 1, 1), date(2024, 1, 31))},
         CoreMetricFailureCode::invalidContribution,
         {"c1"}},
        {"no date",
         {.id = "c1", .date = std::nullopt},
         CoreMetricFailureCode::invalidContribution,
         {"c1"}},
        {"qualifying without component",
         {.id = "c1", .treatment = "qualifying_rental_income"},
         CoreMetricFailureCode::invalidContribution,
         {"c1"}},
        {"component on another treatment",
         {.id = "c1", .revenueComponent = RevenueComponent::accommodation},
         CoreMetricFailureCode::invalidContribution,
         {"c1"}},
        {"unknown treatment",
         {.id = "c1", .treatment = "supplies"},
         CoreMetricFailureCode::invalidContribution,
         {}},
        {"bad category",
         {.id = "c1", .category = "a b"},
         CoreMetricFailureCode::malformedStableId,
         {}},
        {"bad source ids",
         {.id = "c1", .sourceIds = {"ok", "n o"}},
         CoreMetricFailureCode::malformedStableId,
         {}},
    };
    for (const Case& c : cases) {
        const auto result = tryContribution(c.shape);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code(), c.code) << c.name;
        EXPECT_EQ(result.error().safeIds(), c.safeIds) << c.name;
        EXPECT_EQ(result.error().operation(), QStringLiteral("core_financial_contribution_create"));
    }
    // Both an effective date and a coverage period.
    const auto projection =
        ScopeContributionProjection::create("c1", Identity::portfolioOriginal, "c1", "pf1").value();
    const auto both = CoreFinancialContribution::create(CoreFinancialContributionFields{
        .amount = money(1),
        .effectiveDate = date(2024, 1, 2),
        .propertyArchived = false,
        .recordType = "expense_record",
        .projection = projection,
        .sourceIds = {},
        .state = CoreContributionState::accepted,
        .treatmentId = "operating_expense",
        .coveragePeriod = range(date(2024, 1, 1), date(2024, 1, 31)),
        .usage = CoreContributionUsage::costsOnly});
    EXPECT_EQ(both.error().safeIds(), QList<QString>{"c1"});
    EXPECT_TRUE(tryContribution({.id = "c1",
                                 .coverage = range(date(2024, 1, 1), date(2024, 1, 31)),
                                 .usage = CoreContributionUsage::costsOnly})
                    .has_value());
}

TEST(CoreFinancialContributionTest, RentalUseResultMustMatch) {
    const auto direct = [](std::optional<StageBRentalUseResult> result) {
        return tryContribution({.id = "c1",
                                .identity = Identity::directProperty,
                                .amount = 10000,
                                .property = "p1",
                                .recordId = "R1",
                                .stageB = std::move(result)});
    };
    EXPECT_TRUE(direct(stageB("R1", "p1", 10000, 40)).has_value());
    EXPECT_FALSE(direct(stageB("R2", "p1", 10000, 40)).has_value());
    EXPECT_FALSE(direct(stageB("R1", "p2", 10000, 40)).has_value());
    EXPECT_FALSE(direct(stageB("R1", "p1", 9999, 40)).has_value());
    EXPECT_FALSE(direct(stageB("R1", "p1", 10000, 40, StageBCalculationState::complete, "L1")));

    // A rounding whose parts miss the amount by one minor unit is refused.
    const BoundedMoneyRoundingResult rounded =
        MoneyRounding::multiplyByBoundedFactor(CalculationVersionRegistry::moneyTypes(),
                                               ExactRatio::create(1, 2).value(), money(10000))
            .value();
    const BoundedMoneyRoundingResult shortByOne(rounded.rounded(), money(4999));
    const StageBRentalUseResult mismatched(
        StageBRentalUseResultFields{.resultId = "stage-b-result:x",
                                    .resultFingerprint = "f",
                                    .request = stageBRequest("R1", "p1", 10000),
                                    .state = StageBCalculationState::complete,
                                    .qualityCode = "complete",
                                    .rounding = shortByOne});
    EXPECT_FALSE(direct(mismatched).has_value());
    // Ids of a rebuilt result must be stable before they reach a trace.
    const StageBRentalUseResult badStayId(
        StageBRentalUseResultFields{.resultId = "stage-b-result:x",
                                    .resultFingerprint = "f",
                                    .request = stageBRequest("R1", "p1", 10000),
                                    .state = StageBCalculationState::complete,
                                    .qualityCode = "complete",
                                    .stayIds = {"stay 1"}});
    EXPECT_FALSE(direct(badStayId).has_value());
    // Only expenses carry a rental-use result.
    EXPECT_FALSE(tryContribution({.id = "c1",
                                  .identity = Identity::directProperty,
                                  .treatment = "owner_contribution",
                                  .property = "p1",
                                  .recordId = "R1",
                                  .stageB = stageB("R1", "p1", 10000, 40)}));
}

TEST(CoreFinancialContributionTest, JsonAndPeriods) {
    const CoreFinancialContribution plain = contribution({.id = "c1"});
    const QList<QString> keys = plain.toJson().keys();
    EXPECT_FALSE(keys.contains("usage"));
    EXPECT_FALSE(keys.contains("cash_movement_policy"));
    EXPECT_EQ(keys,
              (QList<QString>{"scope_projection", "record_type", "effective_date", "amount",
                              "treatment_id", "revenue_component", "category_id", "state",
                              "property_archived", "stage_b_result", "source_ids", "import_ids"}));
    EXPECT_EQ(plain.compactJson(), base::writeCompactJson(plain.toJson()));
    const CoreFinancialContribution cash =
        contribution({.id = "c2",
                      .usage = CoreContributionUsage::cashOnly,
                      .policy = CoreCashMovementPolicy::outflow});
    EXPECT_EQ(cash.toJson().value("usage"), base::JsonValue("cashOnly"));
    EXPECT_EQ(cash.toJson().value("cash_movement_policy"), base::JsonValue("outflow"));

    const CoreFinancialContribution straddling =
        contribution({.id = "c3",
                      .coverage = range(date(2024, 1, 25), date(2024, 2, 5)),
                      .usage = CoreContributionUsage::costsOnly});
    const InclusiveDateRange january = range(date(2024, 1, 1), date(2024, 1, 31));
    EXPECT_TRUE(straddling.overlapsPeriod(january));
    EXPECT_FALSE(straddling.isWithinPeriod(january));
}

TEST(CoreContributionDecisionTest, SignedEffectAndJson) {
    const CoreFinancialContribution c = contribution({.id = "c1", .amount = 1234});
    const CoreContributionDecision subtract(c, CoreContributionDecisionReason::includedOriginal,
                                            CoreMetricOperation::subtract, money(1234));
    EXPECT_EQ(subtract.toJson().value("signed_metric_effect_minor_units"),
              base::JsonValue("-1234"));
    const CoreContributionDecision excluded =
        CoreContributionDecision::excluded(c, CoreContributionDecisionReason::outsidePeriod);
    const base::JsonObject json = excluded.toJson();
    EXPECT_EQ(json.value("signed_metric_effect_minor_units"), base::JsonValue("0"));
    EXPECT_TRUE(json.value("applicable_amount").isNull());
    EXPECT_EQ(json.value("included"), base::JsonValue(false));
    EXPECT_EQ(json.value("metric_operation"), base::JsonValue("none"));
    const CoreFinancialContribution detailed =
        contribution({.id = "c2",
                      .identity = ScopeContributionIdentity::directProperty,
                      .property = "p1",
                      .recordId = "R1",
                      .coverage = range(date(2024, 1, 1), date(2024, 1, 31)),
                      .category = "cleaning",
                      .component = "fee_estimated",
                      .usage = CoreContributionUsage::costsOnly,
                      .stageB = stageB("R1", "p1", 10000, 30),
                      .sourceIds = {"s2", "s1"}});
    for (const CoreContributionDecision& d :
         {subtract, excluded,
          CoreContributionDecision(detailed, CoreContributionDecisionReason::includedDirect,
                                   CoreMetricOperation::add, money(3000))}) {
        QByteArray direct;
        d.appendCompactJson(direct);
        EXPECT_EQ(direct, base::writeCompactJson(d.toJson()));
    }
    // Same contribution: the reason's code text decides.
    EXPECT_GT(excluded.compareTo(subtract), 0);  // "outside_period" after "included_original"
}

}  // namespace
}  // namespace corvel::engine
