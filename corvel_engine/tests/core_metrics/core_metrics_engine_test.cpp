#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/tests/support/contribution_builders.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;
using Identity = ScopeContributionIdentity;
using Reason = CoreContributionDecisionReason;
using B = FinancialBasis;

CoreMetricResult<CoreFinancialMetricCalculation> run(
    const QList<CoreFinancialContribution>& contributions, const MetricRequestShape& shape,
    CoreInputCoverage coverage = CoreInputCoverage::complete, const QList<QString>& review = {}) {
    const CoreMetricsRequest request =
        CoreMetricsRequest::create(currency(), coverage, metricRequest(shape), "snapshot-1", review)
            .value();
    return CoreMetricsEngine::calculate(contributions, request);
}

std::optional<std::int64_t> moneyValue(const CoreFinancialMetricCalculation& calculation) {
    const auto& value = calculation.metricResult().value();
    if (!value) {
        return std::nullopt;
    }
    return value->asMoney()->money().minorUnits();
}

QList<QString> noticeKeys(const FinancialMetricResult& result) {
    QList<QString> keys;
    for (const FinancialNotice& n : result.warnings()) {
        keys.append(n.code().code() + "|" + n.messageKey().mid(29) + "|" +
                    n.affectedIds().join(","));
    }
    return keys;
}

Reason reasonOf(const CoreFinancialMetricCalculation& calculation, const QString& contributionId) {
    for (const CoreContributionDecision& d : calculation.decisions()) {
        if (d.contribution().contributionId() == contributionId) {
            return d.reason();
        }
    }
    ADD_FAILURE() << "no decision for " << contributionId.toStdString();
    return Reason::duplicate;
}

ContributionShape income(const QString& id, std::int64_t amount, RevenueComponent component,
                         std::optional<QString> componentId = std::nullopt) {
    return ContributionShape{.id = id,
                             .treatment = "qualifying_rental_income",
                             .amount = amount,
                             .recordType = "income_record",
                             .revenueComponent = component,
                             .component = componentId};
}

// A small portfolio whose every figure is checked by hand below.
QList<CoreFinancialContribution> handPortfolio() {
    return {
        contribution(income("inc-acc", 50000, RevenueComponent::accommodation)),
        contribution(income("inc-clean", 8000, RevenueComponent::cleaningFee)),
        contribution(income("inc-other", 2000, RevenueComponent::otherQualifying)),
        contribution(
            income("inc-gross", 1500, RevenueComponent::otherQualifying, "payout_gross_x")),
        contribution({.id = "fee",
                      .treatment = "platform_fee",
                      .amount = 4500,
                      .recordType = "income_record"}),
        contribution({.id = "repair", .treatment = "operating_expense", .amount = 12000}),
        contribution({.id = "refund", .treatment = "operating_expense", .amount = -2000}),
        contribution({.id = "interest", .treatment = "financing_interest", .amount = 7000}),
        contribution({.id = "roof", .treatment = "capital_asset_review", .amount = 30000}),
        contribution({.id = "groceries", .treatment = "personal_nonbusiness", .amount = 900}),
        contribution({.id = "move", .treatment = "internal_transfer", .amount = 100000}),
        contribution({.id = "deposit", .treatment = "security_deposit_liability", .amount = 5000}),
        contribution({.id = "march", .amount = 999, .date = date(2024, 3, 1)}),
        contribution({.id = "cash-only", .amount = 300, .usage = CoreContributionUsage::cashOnly}),
    };
}

TEST(CoreMetricsEngineTest, HandCheckedPortfolio) {
    struct Case {
        const char* metric;
        B basis;
        std::optional<std::int64_t> value;
        const char* quality;
    };
    // gross = 50000 + 8000 + 2000 + 1500; costs = 4500 + 12000 - 2000 + 7000.
    const std::vector<Case> cases{
        {"gross_revenue", B::basisIndependent, 61500, "complete"},
        {"unitemized_revenue", B::basisIndependent, 3500, "complete"},
        {"payout_only_income", B::basisIndependent, 0, "true_zero"},
        {"accommodation_revenue", B::basisIndependent, 50000, "complete"},
        {"cleaning_fees_collected", B::basisIndependent, 8000, "complete"},
        {"other_qualifying_income", B::basisIndependent, 2000, "complete"},
        {"platform_fees", B::recordedCost, 4500, "complete"},
        {"total_recorded_costs", B::recordedCost, 21500, "complete"},
        {"operating_expenses", B::recordedCost, 10000, "complete"},
        {"operating_result", B::recordedCost, 61500 - 4500 - 10000, "complete"},
        {"financing_costs", B::recordedCost, 7000, "complete"},
        {"tracked_net_after_recorded_costs", B::recordedCost, 61500 - 21500, "complete"},
        {"capital_outlays", B::recordedCost, 30000, "complete"},
        // Every cash-moving income minus every cash-moving expense: the cash-only
        // record counts, the transfer and the deposit do not.
        {"recorded_cash_movement", B::recordedCost, 61500 - 4500 - 10000 - 7000 - 30000 - 900 - 300,
         "complete"},
    };
    for (const Case& c : cases) {
        const auto result = run(handPortfolio(), {.metricId = c.metric, .basis = c.basis});
        ASSERT_TRUE(result.has_value()) << c.metric;
        EXPECT_EQ(moneyValue(*result), c.value) << c.metric;
        EXPECT_EQ(result->metricResult().quality().code(), QString::fromLatin1(c.quality))
            << c.metric;
        EXPECT_EQ(result->decisions().size(), 14) << c.metric;
    }
    const auto operating =
        run(handPortfolio(), {.metricId = "operating_result", .basis = B::recordedCost}).value();
    EXPECT_EQ(reasonOf(operating, "interest"), Reason::notApplicableToMetric);
    EXPECT_EQ(reasonOf(operating, "groceries"), Reason::personalExcluded);
    EXPECT_EQ(reasonOf(operating, "move"), Reason::transferExcluded);
    EXPECT_EQ(reasonOf(operating, "deposit"), Reason::liabilityExcluded);
    EXPECT_EQ(reasonOf(operating, "march"), Reason::outsidePeriod);
    EXPECT_EQ(reasonOf(operating, "repair"), Reason::includedOriginal);
    const auto tracked = run(handPortfolio(), {.metricId = "tracked_net_after_recorded_costs",
                                               .basis = B::recordedCost})
                             .value();
    EXPECT_EQ(reasonOf(tracked, "interest"), Reason::includedOriginal);
    const base::JsonObject trackedJson = tracked.toJson();
    EXPECT_EQ(trackedJson.value("tracked_net_disclaimer_key"),
              base::JsonValue("finance.core_metrics.disclaimer.tracked_net_not_profit"));
    QList<QString> assumptionCodes;
    for (const auto& a : tracked.metricResult().assumptions()) {
        assumptionCodes.append(a.code());
    }
    EXPECT_EQ(assumptionCodes,
              (QList<QString>{"effective_date_attribution", "tracked_net_not_profit"}));
}

TEST(CoreMetricsEngineTest, EmptyInputIsATrueZero) {
    const auto result =
        run({}, {.metricId = "operating_expenses", .basis = B::recordedCost}).value();
    EXPECT_EQ(moneyValue(result), 0);
    EXPECT_EQ(result.metricResult().quality().code(), QStringLiteral("true_zero"));
    EXPECT_TRUE(result.metricResult().contributions().isEmpty());
    EXPECT_TRUE(result.metricResult().exclusions().isEmpty());
    ASSERT_EQ(result.metricResult().assumptions().size(), 1);
    EXPECT_EQ(result.metricResult().assumptions()[0].code(),
              QStringLiteral("effective_date_attribution"));
    EXPECT_TRUE(result.metricResult().resultId().startsWith("core-metric-result:"));
    EXPECT_EQ(result.metricResult().resultId().size(), 19 + 32);
}

TEST(CoreMetricsEngineTest, QualityCasesAndTheirNotices) {
    struct Case {
        const char* name;
        QList<CoreFinancialContribution> contributions;
        MetricRequestShape shape;
        CoreInputCoverage coverage;
        std::optional<std::int64_t> value;
        const char* quality;
        QList<QString> notices;
    };
    const MetricRequestShape costs{.metricId = "operating_expenses", .basis = B::recordedCost};
    MetricRequestShape partialPeriod = costs;
    partialPeriod.completeness = PeriodCompleteness::partial;
    const std::vector<Case> cases{
        {"unknown coverage",
         {contribution({.id = "a"})},
         costs,
         CoreInputCoverage::unknown,
         std::nullopt,
         "unavailable",
         {"unavailable|unknown_input_coverage|"}},
        {"incomplete coverage",
         {contribution({.id = "a"})},
         costs,
         CoreInputCoverage::incomplete,
         10000,
         "partial",
         {"partial|incomplete_input_coverage|"}},
        {"unreviewed record",
         {contribution({.id = "a"}),
          contribution({.id = "b", .state = CoreContributionState::unreviewed}),
          contribution({.id = "c", .treatment = "unknown_review_required"})},
         costs,
         CoreInputCoverage::complete,
         10000,
         "partial",
         {"missing_treatment|unreviewed_treatment|b,c"}},
        {"straddling coverage",
         {contribution({.id = "a",
                        .coverage = range(date(2023, 12, 20), date(2024, 1, 5)),
                        .usage = CoreContributionUsage::costsOnly})},
         costs,
         CoreInputCoverage::complete,
         0,
         "partial",
         {"partial|incomplete_input_coverage|"}},
        {"partial period",
         {contribution({.id = "a"})},
         partialPeriod,
         CoreInputCoverage::complete,
         10000,
         "partial_period",
         {"partial_period|partial_period|"}},
        {"net payout hides the gross",
         {contribution(
             {.id = "p", .treatment = "net_rental_payout", .recordType = "income_record"})},
         {.metricId = "gross_revenue"},
         CoreInputCoverage::complete,
         0,
         "partial",
         {"partial|incomplete_input_coverage|", "partial|net_payout_breakdown_unavailable|"}},
        {"estimated fees",
         {contribution({.id = "f", .treatment = "platform_fee", .component = "fee_estimated"})},
         {.metricId = "platform_fees", .basis = B::recordedCost},
         CoreInputCoverage::complete,
         10000,
         "partial",
         {"partial|includes_estimated_platform_fees|"}},
    };
    for (const Case& c : cases) {
        const auto result = run(c.contributions, c.shape, c.coverage);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(moneyValue(*result), c.value) << c.name;
        EXPECT_EQ(result->metricResult().quality().code(), QString::fromLatin1(c.quality))
            << c.name;
        EXPECT_EQ(noticeKeys(result->metricResult()), c.notices) << c.name;
    }
    const auto straddling = run(cases[3].contributions, costs).value();
    EXPECT_EQ(reasonOf(straddling, "a"), Reason::outsidePeriod);
    EXPECT_EQ(straddling.metricResult().assumptions()[0].code(),
              QStringLiteral("exact_coverage_attribution"));

    const auto reviewed =
        run({}, costs, CoreInputCoverage::complete, {"mortgage_legacy_obligation_review_required"})
            .value();
    EXPECT_EQ(noticeKeys(reviewed.metricResult()),
              QList<QString>{"unavailable|mortgage_legacy_obligation_review_required|"});
    EXPECT_EQ(CoreMetricsRequest::create(currency(), CoreInputCoverage::complete,
                                         metricRequest(costs), "snapshot-1", {"Upper.Case"})
                  .error()
                  .code(),
              CoreMetricFailureCode::malformedStableId);
}

TEST(CoreMetricsEngineTest, RepeatsAndSharedAggregationKeysCountOnce) {
    const QList<CoreFinancialContribution> input{
        contribution({.id = "a", .amount = 500}),
        contribution({.id = "a", .amount = 500}),
        // A second projection of the same original record.
        contribution({.id = "a-again", .amount = 500, .recordId = "a"}),
    };
    const auto result =
        run(input, {.metricId = "operating_expenses", .basis = B::recordedCost}).value();
    EXPECT_EQ(moneyValue(result), 500);
    QList<QString> reasons;
    for (const auto& d : result.decisions()) {
        reasons.append(d.contribution().contributionId() + ":" + base::enumText(d.reason()));
    }
    EXPECT_EQ(reasons, (QList<QString>{"a:duplicate", "a:included_original", "a-again:duplicate"}));
    // The repeat and the second projection share the record's trace key: one trace.
    EXPECT_EQ(result.metricResult().contributions().size(), 1);
    EXPECT_TRUE(result.metricResult().exclusions().isEmpty());

    const auto conflict =
        run({contribution({.id = "a", .amount = 500}), contribution({.id = "a", .amount = 501})},
            {.metricId = "operating_expenses", .basis = B::recordedCost});
    EXPECT_EQ(conflict.error(), CoreMetricFailure(CoreMetricFailureCode::duplicateConflict,
                                                  "core_metrics_calculate", {"a"}));
}

TEST(CoreMetricsEngineTest, ScopesDecideWhichPathsCount) {
    const QList<CoreFinancialContribution> input{
        contribution({.id = "orig", .amount = 100}),
        contribution({.id = "direct",
                      .identity = Identity::directProperty,
                      .amount = 200,
                      .property = "p1"}),
        contribution({.id = "other-prop",
                      .identity = Identity::directProperty,
                      .amount = 400,
                      .property = "p2"}),
        contribution({.id = "share",
                      .identity = Identity::allocationShare,
                      .amount = 800,
                      .property = "p1",
                      .line = "L1",
                      .recordId = "bill"}),
        contribution({.id = "group",
                      .identity = Identity::retainedGroupShared,
                      .amount = 1600,
                      .group = "g1"}),
        contribution(
            {.id = "shared", .identity = Identity::retainedPortfolioShared, .amount = 3200}),
        contribution({.id = "archived",
                      .identity = Identity::directProperty,
                      .amount = 6400,
                      .property = "p1",
                      .archived = true}),
    };
    const MetricRequestShape property{
        .metricId = "operating_expenses", .basis = B::recordedCost, .scope = propertyScope("p1")};
    const auto forProperty = run(input, property).value();
    EXPECT_EQ(moneyValue(forProperty), 1000);
    EXPECT_EQ(reasonOf(forProperty, "orig"), Reason::outsideScope);
    EXPECT_EQ(reasonOf(forProperty, "group"), Reason::retainedSharedExcluded);
    EXPECT_EQ(reasonOf(forProperty, "archived"), Reason::archivedExcluded);
    EXPECT_EQ(forProperty.metricResult().quality().code(), QStringLiteral("incomplete_rental_use"));

    MetricRequestShape group = property;
    group.scope = groupScope("g1", {"p1", "p2"});
    const auto forGroup = run(input, group).value();
    EXPECT_EQ(moneyValue(forGroup), 200 + 400 + 800 + 1600);
    EXPECT_EQ(reasonOf(forGroup, "shared"), Reason::outsideScope);

    const auto forPortfolio =
        run(input, {.metricId = "operating_expenses", .basis = B::recordedCost}).value();
    EXPECT_EQ(moneyValue(forPortfolio), 100);
    EXPECT_EQ(reasonOf(forPortfolio, "direct"), Reason::outsideScope);
}

TEST(CoreMetricsEngineTest, RentalUseBasisCountsTheRentalShare) {
    const auto expense = [](const QString& id, std::optional<StageBRentalUseResult> result) {
        return contribution({.id = id,
                             .identity = Identity::directProperty,
                             .amount = 10000,
                             .property = "p1",
                             .recordId = "R-" + id,
                             .stageB = std::move(result)});
    };
    const QList<CoreFinancialContribution> input{
        expense("done", stageB("R-done", "p1", 10000, 40)),
        expense("open", stageB("R-open", "p1", 10000, 40, StageBCalculationState::incomplete)),
        expense("none", std::nullopt),
        contribution(
            {.id = "shared", .identity = Identity::retainedPortfolioShared, .amount = 777}),
    };
    const auto result = run(input, {.metricId = "operating_expenses",
                                    .basis = B::rentalUseAllocation,
                                    .scope = portfolioScope({"p1"})})
                            .value();
    EXPECT_EQ(moneyValue(result), 4000);
    EXPECT_EQ(result.metricResult().quality().code(), QStringLiteral("incomplete_rental_use"));
    EXPECT_EQ(reasonOf(result, "open"), Reason::incompleteRentalUse);
    EXPECT_EQ(reasonOf(result, "shared"), Reason::retainedSharedExcluded);
    EXPECT_EQ(noticeKeys(result.metricResult()),
              (QList<QString>{"incomplete_rental_use|incomplete_rental_use|none,open,shared",
                              "shared_costs_excluded|retained_shared_excluded|"}));
    const FinancialTrace& counted = result.metricResult().contributions().first();
    EXPECT_EQ(counted.stageBResultId(), QStringLiteral("stage-b-result:R-done"));
    EXPECT_EQ(counted.stayIds(), (QList<QString>{"stay-1", "stay-2"}));
    EXPECT_EQ(counted.sourceIds(), (QList<QString>{"override-1", "profile-1"}));
    EXPECT_EQ(counted.signedAmount(), money(4000));
}

TEST(CoreMetricsEngineTest, RefusesWhatCannotBeSummed) {
    const MetricRequestShape costs{.metricId = "operating_expenses", .basis = B::recordedCost};
    EXPECT_EQ(run({contribution({.id = "eur", .currencyCode = "EUR"})}, costs).error(),
              CoreMetricFailure(CoreMetricFailureCode::currencyMismatch, "core_metrics_calculate",
                                {"eur"}));
    EXPECT_TRUE(
        run({contribution({.id = "eur", .date = date(2024, 5, 1), .currencyCode = "EUR"})}, costs)
            .has_value());
    EXPECT_EQ(run({contribution({.id = "a", .amount = 9223372036854775807LL}),
                   contribution({.id = "b", .amount = 1})},
                  costs)
                  .error()
                  .code(),
              CoreMetricFailureCode::overflow);
    EXPECT_EQ(run({contribution({.id = "x", .portfolio = "pf2"})}, costs).error(),
              CoreMetricFailure(CoreMetricFailureCode::invalidContribution,
                                "core_metrics_calculate", {"x"}));
    EXPECT_EQ(CoreMetricsRequest::create(currency(), CoreInputCoverage::complete,
                                         metricRequest({.metricId = "booked_nights"}), "s")
                  .error(),
              CoreMetricFailure(CoreMetricFailureCode::unsupportedMetric,
                                "core_metrics_request_create", {"booked_nights"}));
}

TEST(CoreMetricsEngineTest, InputOrderNeverChangesTheBytes) {
    QList<CoreFinancialContribution> input = handPortfolio();
    input.append(contribution({.id = "repair", .treatment = "operating_expense", .amount = 12000}));
    input.append(contribution({.id = "same-day", .amount = 1, .recordId = "repair"}));
    input.append(contribution({.id = "cover",
                               .coverage = range(date(2024, 1, 1), date(2024, 1, 31)),
                               .usage = CoreContributionUsage::costsOnly}));
    const MetricRequestShape shape{.metricId = "tracked_net_after_recorded_costs",
                                   .basis = B::recordedCost};
    const auto reference = run(input, shape).value();
    const QByteArray referenceBytes = base::writeCompactJson(reference.toJson());
    // The streamed fingerprint is the digest of the document without it.
    EXPECT_EQ(reference.resultFingerprint(), compactJsonDigest(reference.toJson(false)));
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const auto again = run(shuffled(input, seed), shape).value();
        ASSERT_EQ(base::writeCompactJson(again.toJson()), referenceBytes) << seed;
    }
}

}  // namespace
}  // namespace corvel::engine
