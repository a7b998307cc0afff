#include "corvel_engine/operational/operational_metrics_engine.h"
#include "corvel_engine/tests/support/operational_builders.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;
using B = FinancialBasis;
using S = OperationalRecordState;
using P = NightlyAccommodationProvenance;
using Identity = ScopeContributionIdentity;

OperationalMetricResult<OperationalMetricCalculation> runOperational(
    const OperationalShape& shape, const QList<CoreFinancialContribution>& contributions = {},
    const OperationalMetricInputs& inputs = {}) {
    return OperationalMetricsEngine::calculate(contributions, operationalRequest(shape), inputs);
}

OperationalShape metricShape(const char* metricId, B basis = B::basisIndependent) {
    return OperationalShape{
        .metric = {.metricId = metricId, .basis = basis, .scope = portfolioScope({"p1", "p2"})}};
}

QString valueText(const OperationalMetricCalculation& calculation) {
    const auto& value = calculation.metricResult().value();
    if (!value) {
        return "none";
    }
    if (const auto* count = value->asCount()) {
        return QString::number(count->count());
    }
    if (const auto* ratio = value->asRatio()) {
        return ratio->ratio().toString();
    }
    if (const auto* money = value->asMoney()) {
        return QString::number(money->money().minorUnits());
    }
    const auto* perCount = value->asMoneyPerCount();
    return QString::number(perCount->moneyNumerator().minorUnits()) + "/" +
           QString::number(perCount->denominatorCount());
}

QList<QString> operationalNoticeKeys(const OperationalMetricCalculation& calculation) {
    QList<QString> keys;
    for (const FinancialNotice& n : calculation.metricResult().warnings()) {
        keys.append(n.code().code() + "|" + n.messageKey().section('.', -1));
    }
    return keys;
}

QString quality(const OperationalMetricCalculation& calculation) {
    return calculation.metricResult().quality().code();
}

QList<QString> reasonsOf(const OperationalMetricCalculation& calculation, const char* idKey,
                         const QString& id) {
    QList<QString> reasons;
    for (const base::JsonObject& decision : calculation.decisions()) {
        const base::JsonValue* value = decision.find(idKey);
        if (value && value->toString() && *value->toString() == id) {
            reasons.append(*decision.find("reason")->toString());
        }
    }
    return reasons;
}

TEST(OperationalMetricsEngineTest, OverlappingStaysCountASharedNightOnce) {
    const QList<OperationalStayRecord> stays{
        stay("s1", date(2024, 1, 10), date(2024, 1, 13), "p1", S::accepted, true, false, {"src-a"}),
        stay("s2", date(2024, 1, 12), date(2024, 1, 14), "p1", S::accepted, true, false, {"src-b"}),
        // Another listing's night is its own.
        stay("s3", date(2024, 1, 12), date(2024, 1, 13), "p2"),
        // Nights before the period and the check-out day do not count.
        stay("s4", date(2023, 12, 30), date(2024, 1, 1), "p1"),
    };
    const auto nights = runOperational(metricShape("booked_nights"), {}, {.stays = stays}).value();
    EXPECT_EQ(valueText(nights), "5");  // p1: 10, 11, 12, 13; p2: 12
    EXPECT_EQ(quality(nights), "complete");
    const FinancialTrace* shared = nullptr;
    for (const FinancialTrace& trace : nights.metricResult().contributions()) {
        if (trace.recordId() == "night-p1-20240112") {
            shared = &trace;
        }
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->stayIds(), (QList<QString>{"s1", "s2"}));
    EXPECT_EQ(shared->sourceIds(), (QList<QString>{"src-a", "src-b"}));
    EXPECT_EQ(shared->recordType(), "booked_night");
    EXPECT_EQ(reasonsOf(nights, "stay_id", "s4"),
              (QList<QString>{"outside_period", "outside_period", "completed_checkout_in_period"}));
    bool excludedNight = false;
    for (const FinancialTrace& trace : nights.metricResult().exclusions()) {
        excludedNight = excludedNight || (trace.recordId() == "excluded-night-s4" &&
                                          trace.reason() == TraceReason::excludedOutsidePeriod &&
                                          trace.signedCount() == 0);
    }
    EXPECT_TRUE(excludedNight);

    const auto completed =
        runOperational(metricShape("completed_stays"), {}, {.stays = stays}).value();
    EXPECT_EQ(valueText(completed), "4");
}

// Listing ids may hold ':' so that one listing's "<id>:" begins another's; a
// night shared by stays whose ids are out of text order lists them in order.
TEST(OperationalMetricsEngineTest, BookedNightsOfListingsWhoseIdsBeginOneAnother) {
    const QList<OperationalStayRecord> stays{
        stay("s9", date(2024, 1, 10), date(2024, 1, 12), "a", S::accepted, true, false, {"src-z"}),
        stay("s10", date(2024, 1, 11), date(2024, 1, 12), "a", S::accepted, true, false, {"src-y"}),
        stay("s3", date(2024, 1, 11), date(2024, 1, 12), "a:1"),
        stay("s4", date(2024, 1, 10), date(2024, 1, 11), "a:3"),
    };
    OperationalShape shape = metricShape("booked_nights");
    shape.metric.scope = portfolioScope({"a", "a:1", "a:3"});
    const auto nights = runOperational(shape, {}, {.stays = stays}).value();
    EXPECT_EQ(valueText(nights), "4");
    QList<QString> ids;
    for (const FinancialTrace& trace : nights.metricResult().contributions()) {
        ids.append(trace.recordId());
        if (trace.recordId() == "night-a-20240111") {
            EXPECT_EQ(trace.stayIds(), (QList<QString>{"s10", "s9"}));
            EXPECT_EQ(trace.sourceIds(), (QList<QString>{"src-y", "src-z"}));
        }
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<QString>{"night-a-20240110", "night-a-20240111", "night-a:1-20240111",
                                   "night-a:3-20240110"}));
}

TEST(OperationalMetricsEngineTest, StayMetricsTable) {
    struct Case {
        const char* name;
        const char* metric;
        QList<OperationalStayRecord> stays;
        const char* value;
        const char* quality;
        QList<QString> notices;
    };
    const std::vector<Case> cases{
        {"unreviewed stay outside the period still makes nights partial",
         "booked_nights",
         {stay("s1", date(2024, 1, 2), date(2024, 1, 4)),
          stay("s2", date(2024, 3, 2), date(2024, 3, 4), "p1", S::unreviewed)},
         "2",
         "partial",
         {"partial|unknown_booked_nights"}},
        {"rolled back stays do not count",
         "completed_stays",
         {stay("s1", date(2024, 1, 2), date(2024, 1, 4), "p1", S::rolledBack)},
         "0",
         "true_zero",
         {}},
        {"check-out the day after the period end",
         "completed_stays",
         {stay("s1", date(2024, 1, 30), date(2024, 2, 1))},
         "0",
         "true_zero",
         {}},
        {"check-out on the period end",
         "completed_stays",
         {stay("s1", date(2023, 12, 20), date(2024, 1, 31))},
         "1",
         "complete",
         {}},
        {"average of three nights over two stays",
         "average_stay_length",
         {stay("s1", date(2024, 1, 2), date(2024, 1, 4)),
          stay("s2", date(2024, 1, 10), date(2024, 1, 11))},
         "3/2",
         "complete",
         {}},
        {"average without completed stays",
         "average_stay_length",
         {stay("s1", date(2024, 1, 30), date(2024, 2, 2))},
         "none",
         "not_applicable",
         {"not_applicable|zero_completed_stays"}},
        {"average without nights",
         "average_stay_length",
         {stay("s1", date(2023, 12, 30), date(2024, 1, 1))},
         "0/1",
         "true_zero",
         {}},
        {"average with an unreviewed stay",
         "average_stay_length",
         {stay("s1", date(2024, 1, 2), date(2024, 1, 4), "p2", S::unreviewed)},
         "none",
         "unavailable",
         {"unavailable|insufficient_stay_coverage"}},
        {"an archived listing is left out",
         "booked_nights",
         {stay("s1", date(2024, 1, 2), date(2024, 1, 4), "p1", S::accepted, true, true)},
         "0",
         "true_zero",
         {}},
        {"another listing is out of scope",
         "booked_nights",
         {stay("s1", date(2024, 1, 2), date(2024, 1, 4), "p7")},
         "0",
         "true_zero",
         {}},
    };
    for (const Case& c : cases) {
        const auto result = runOperational(metricShape(c.metric), {}, {.stays = c.stays});
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(valueText(*result), c.value) << c.name;
        EXPECT_EQ(quality(*result), c.quality) << c.name;
        EXPECT_EQ(operationalNoticeKeys(*result), c.notices) << c.name;
    }
    OperationalShape partial = metricShape("booked_nights");
    partial.metric.completeness = PeriodCompleteness::partial;
    EXPECT_EQ(operationalNoticeKeys(runOperational(partial).value()),
              QList<QString>{"partial_period|partial_period"});
}

TEST(OperationalMetricsEngineTest, MoneyMetricsTable) {
    const QList<CoreFinancialContribution> money{
        contribution({.id = "rent",
                      .treatment = "qualifying_rental_income",
                      .amount = 1000,
                      .recordType = "income_record",
                      .revenueComponent = RevenueComponent::accommodation}),
        contribution({.id = "repair", .amount = 1250}),
        contribution({.id = "clean-1", .amount = 3000, .category = "cleaning"}),
        contribution({.id = "clean-2", .amount = 1500, .category = "cleaning"}),
        contribution({.id = "fee",
                      .treatment = "platform_fee",
                      .amount = 200,
                      .recordType = "income_record"}),
        contribution({.id = "group-bill",
                      .identity = Identity::retainedGroupShared,
                      .amount = 700,
                      .group = "g1"}),
        contribution(
            {.id = "shared-bill", .identity = Identity::retainedPortfolioShared, .amount = 300}),
        contribution({.id = "shared-bill-2",
                      .identity = Identity::retainedPortfolioShared,
                      .amount = 300,
                      .recordId = "shared-bill"}),
    };
    const QList<OperationalStayRecord> stays{stay("s1", date(2024, 1, 2), date(2024, 1, 5)),
                                             stay("s2", date(2024, 1, 20), date(2024, 1, 21))};
    struct Case {
        const char* name;
        OperationalShape shape;
        QList<OperationalStayRecord> stays;
        const char* value;
        const char* quality;
        QList<QString> notices;
    };
    OperationalShape cleaning = metricShape("cleaning_cost", B::recordedCost);
    cleaning.cleaningCategoryId = "cleaning";
    OperationalShape cleaningPerStay =
        metricShape("cleaning_cost_per_completed_stay", B::recordedCost);
    cleaningPerStay.cleaningCategoryId = "cleaning";
    OperationalShape selected = metricShape("selected_category_cost", B::recordedCost);
    selected.metric.categoryId = "dashboard.platform_fees";
    OperationalShape cleaningPerNight =
        metricShape("cleaning_cost_per_booked_night", B::recordedCost);
    cleaningPerNight.cleaningCategoryId = "cleaning";
    OperationalShape categoryPerNight =
        metricShape("selected_category_cost_per_booked_night", B::recordedCost);
    categoryPerNight.metric.categoryId = "cleaning";
    QList<OperationalStayRecord> doubtfulStays = stays;
    doubtfulStays.append(stay("s3", date(2024, 1, 8), date(2024, 1, 9), "p2", S::unreviewed));
    OperationalShape unknownCoverage =
        metricShape("operating_cost_per_booked_night", B::recordedCost);
    unknownCoverage.financialCoverage = CoreInputCoverage::unknown;
    const std::vector<Case> cases{
        // operating result = 1000 - 200 - 1250 - 4500 = -4950 over gross 1000.
        {"operating margin",
         metricShape("operating_margin", B::recordedCost),
         {},
         "-99/20",
         "complete",
         {}},
        {"revenue per night",
         metricShape("total_guest_revenue_per_booked_night"),
         stays,
         "1000/4",
         "complete",
         {}},
        {"costs per night without nights",
         metricShape("operating_cost_per_booked_night", B::recordedCost),
         {},
         "none",
         "not_applicable",
         {"not_applicable|zero_booked_nights"}},
        {"cleaning", cleaning, {}, "4500", "complete", {}},
        {"cleaning per stay", cleaningPerStay, stays, "4500/2", "complete", {}},
        {"cleaning per stay without stays",
         cleaningPerStay,
         {},
         "none",
         "not_applicable",
         {"not_applicable|zero_completed_stays"}},
        {"platform fees category", selected, {}, "200", "complete", {}},
        // Group and portfolio shared bills; the second projection of one bill counts once.
        {"shared costs",
         metricShape("shared_unallocated_costs", B::recordedCost),
         {},
         "1000",
         "complete",
         {}},
        {"unknown coverage",
         unknownCoverage,
         stays,
         "none",
         "unavailable",
         {"unavailable|insufficient_financial_coverage"}},
        // tracked net = 1000 - 200 - 1250 - 4500; four booked nights.
        {"tracked net margin",
         metricShape("tracked_net_margin", B::recordedCost),
         {},
         "-99/20",
         "complete",
         {}},
        {"tracked net per night",
         metricShape("tracked_net_per_booked_night", B::recordedCost),
         stays,
         "-4950/4",
         "complete",
         {}},
        {"cleaning per night", cleaningPerNight, stays, "4500/4", "complete", {}},
        {"category per night", categoryPerNight, stays, "4500/4", "complete", {}},
        {"per night with an unreviewed stay",
         categoryPerNight,
         doubtfulStays,
         "none",
         "missing_booked_nights",
         {"missing_booked_nights|missing_booked_nights"}},
    };
    for (const Case& c : cases) {
        const auto result = runOperational(c.shape, money, {.stays = c.stays});
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(valueText(*result), c.value) << c.name;
        EXPECT_EQ(quality(*result), c.quality) << c.name;
        EXPECT_EQ(operationalNoticeKeys(*result), c.notices) << c.name;
    }
    // A money metric still explains every stay.
    const auto margin =
        runOperational(metricShape("operating_margin", B::recordedCost), money, {.stays = stays})
            .value();
    EXPECT_EQ(reasonsOf(margin, "stay_id", "s1"),
              (QList<QString>{"eligible_nights", "completed_checkout_in_period"}));
}

TEST(OperationalMetricsEngineTest, MarginEdges) {
    const auto margin = [](std::int64_t gross, std::int64_t cost) {
        QList<CoreFinancialContribution> money{contribution({.id = "cost", .amount = cost})};
        if (gross != 0) {
            money.append(contribution({.id = "rent",
                                       .treatment = "qualifying_rental_income",
                                       .amount = gross,
                                       .recordType = "income_record",
                                       .revenueComponent = RevenueComponent::accommodation}));
        }
        return runOperational(metricShape("operating_margin", B::recordedCost), money).value();
    };
    const auto zeroGross = margin(0, 100);
    EXPECT_EQ(quality(zeroGross), "not_applicable");
    EXPECT_EQ(operationalNoticeKeys(zeroGross),
              QList<QString>{"not_applicable|nonpositive_gross_revenue"});
    const auto quarter = margin(1000, 1250);
    EXPECT_EQ(valueText(quarter), "-1/4");
    EXPECT_EQ(quality(quarter), "complete");
}

TEST(OperationalMetricsEngineTest, GroupAndScopeRulesForSharedCostsAndIssues) {
    const QList<CoreFinancialContribution> shared{
        contribution(
            {.id = "g", .identity = Identity::retainedGroupShared, .amount = 700, .group = "g1"}),
        contribution({.id = "pf", .identity = Identity::retainedPortfolioShared, .amount = 300}),
    };
    OperationalShape group = metricShape("shared_unallocated_costs", B::recordedCost);
    group.metric.scope = groupScope("g1", {"p1"});
    const auto forGroup = runOperational(group, shared).value();
    EXPECT_EQ(valueText(forGroup), "700");
    EXPECT_EQ(reasonsOf(forGroup, "contribution_id", "pf"), QList<QString>{"outside_scope"});
    OperationalShape property = metricShape("shared_unallocated_costs", B::recordedCost);
    property.metric.scope = propertyScope("p1");
    EXPECT_EQ(valueText(runOperational(property, shared).value()), "0");

    const QList<IncompleteAllocationRecord> issues{
        issue("i1", "e1", date(2024, 1, 3), "p1"),
        issue("i2", "e1", date(2024, 1, 4), "p1"),
        issue("i3", "e2", date(2024, 1, 5), std::nullopt, "g1"),
        issue("i4", "e3", date(2024, 1, 6)),
        issue("i5", "e4", date(2024, 2, 6)),
    };
    const auto portfolio = runOperational(metricShape("incomplete_allocation_count"), {},
                                          {.incompleteAllocations = issues})
                               .value();
    EXPECT_EQ(valueText(portfolio), "3");
    EXPECT_EQ(reasonsOf(portfolio, "issue_id", "i2"), QList<QString>{"duplicate_original_expense"});
    EXPECT_EQ(reasonsOf(portfolio, "issue_id", "i5"), QList<QString>{"outside_period"});
    OperationalShape groupIssues = metricShape("incomplete_allocation_count");
    groupIssues.metric.scope = groupScope("g1", {"p2"});
    const auto forGroupIssues =
        runOperational(groupIssues, {}, {.incompleteAllocations = issues}).value();
    EXPECT_EQ(valueText(forGroupIssues), "1");
    EXPECT_EQ(reasonsOf(forGroupIssues, "issue_id", "i4"), QList<QString>{"outside_scope"});

    OperationalShape unknown = metricShape("incomplete_allocation_count");
    unknown.financialCoverage = CoreInputCoverage::unknown;
    const auto unavailable = runOperational(unknown, {}, {.incompleteAllocations = issues}).value();
    EXPECT_EQ(valueText(unavailable), "none");
    EXPECT_EQ(operationalNoticeKeys(unavailable),
              QList<QString>{"unavailable|incomplete_allocation_coverage"});
    const auto partial =
        runOperational(metricShape("incomplete_allocation_count"), {},
                       {.incompleteAllocations = {issue("i9", "e9", date(2024, 1, 9), "p1",
                                                        std::nullopt, S::unreviewed)}})
            .value();
    EXPECT_EQ(quality(partial), "partial");
}

TEST(OperationalMetricsEngineTest, NightlyRevenueQualities) {
    const QList<OperationalStayRecord> stays{stay("s1", date(2024, 1, 2), date(2024, 1, 4))};
    struct Case {
        const char* name;
        QList<NightlyAccommodationLine> lines;
        NightlyAccommodationCoverage coverage;
        const char* value;
        const char* quality;
        QList<QString> notices;
    };
    const auto l = [](const char* id, int day, std::int64_t amount, P provenance) {
        return line(id, date(2024, 1, day), amount, provenance);
    };
    const std::vector<Case> cases{
        {"exact",
         {l("n1", 2, 100, P::exact), l("n2", 3, 120, P::exact)},
         NightlyAccommodationCoverage::exact,
         "220/2",
         "nightly_exact",
         {}},
        {"mixed",
         {l("n1", 2, 100, P::exact), l("n2", 3, 120, P::derived)},
         NightlyAccommodationCoverage::exact,
         "220/2",
         "nightly_mixed",
         {"nightly_mixed|mixed_nightly_revenue"}},
        {"user confirmed",
         {l("n1", 2, 100, P::userConfirmedExact)},
         NightlyAccommodationCoverage::exact,
         "100/2",
         "nightly_user_confirmed_exact",
         {}},
        {"incomplete request",
         {l("n1", 2, 100, P::exact)},
         NightlyAccommodationCoverage::incomplete,
         "none",
         "nightly_incomplete",
         {"nightly_incomplete|incomplete_nightly_revenue"}},
        {"repeated line counts once",
         {l("n1", 2, 100, P::exact), l("n1", 2, 100, P::exact)},
         NightlyAccommodationCoverage::exact,
         "100/2",
         "nightly_exact",
         {}},
    };
    for (const Case& c : cases) {
        OperationalShape shape = metricShape("accommodation_revenue_per_booked_night");
        shape.nightly = c.coverage;
        const auto result =
            runOperational(shape, {}, {.stays = stays, .nightlyAccommodationLines = c.lines});
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(valueText(*result), c.value) << c.name;
        EXPECT_EQ(quality(*result), c.quality) << c.name;
        EXPECT_EQ(operationalNoticeKeys(*result), c.notices) << c.name;
    }
    OperationalShape shape = metricShape("accommodation_revenue_per_booked_night");
    const auto repeated =
        runOperational(shape, {}, {.stays = stays, .nightlyAccommodationLines = cases[4].lines})
            .value();
    EXPECT_EQ(reasonsOf(repeated, "line_id", "n1"),
              (QList<QString>{"duplicate", "included_exact"}));
    int lineTraces = 0;
    for (const FinancialTrace& trace : repeated.metricResult().contributions()) {
        lineTraces += trace.recordType() == "nightly_accommodation_line" ? 1 : 0;
    }
    EXPECT_EQ(lineTraces, 1);
}

TEST(OperationalMetricsEngineTest, RentalUseAllocatedCosts) {
    const QList<CoreFinancialContribution> costs{
        contribution({.id = "done",
                      .identity = Identity::directProperty,
                      .amount = 10000,
                      .property = "p1",
                      .recordId = "R1",
                      .stageB = stageB("R1", "p1", 10000, 25)}),
        contribution({.id = "open",
                      .identity = Identity::directProperty,
                      .amount = 5000,
                      .property = "p1",
                      .recordId = "R2"}),
    };
    const auto result =
        runOperational(metricShape("rental_use_allocated_costs", B::rentalUseAllocation), costs)
            .value();
    EXPECT_EQ(valueText(result), "2500");
    EXPECT_EQ(quality(result), "incomplete_rental_use");
    EXPECT_EQ(operationalNoticeKeys(result),
              QList<QString>{"incomplete_rental_use|incomplete_rental_use"});
    EXPECT_EQ(reasonsOf(result, "contribution_id", "open"), QList<QString>{"incomplete_stage_b"});
}

TEST(OperationalMetricsEngineTest, RefusalsAndRequestRules) {
    const QList<OperationalStayRecord> conflicting{stay("s1", date(2024, 1, 2), date(2024, 1, 4)),
                                                   stay("s1", date(2024, 1, 2), date(2024, 1, 5))};
    const QList<NightlyAccommodationLine> foreignLine{
        line("n1", date(2024, 1, 2), 100, P::exact, "p1", "pf-other")};
    EXPECT_EQ(runOperational(metricShape("booked_nights"), {},
                             {.stays = conflicting, .nightlyAccommodationLines = foreignLine})
                  .error(),
              OperationalMetricFailure(OperationalMetricFailureCode::duplicateConflict,
                                       "operational_input_deduplicate", {"s1"}));
    EXPECT_EQ(
        runOperational(metricShape("booked_nights"), {}, {.nightlyAccommodationLines = foreignLine})
            .error(),
        OperationalMetricFailure(OperationalMetricFailureCode::invalidInput,
                                 "operational_input_portfolio"));
    const QList<OperationalStayRecord> identical{stay("s1", date(2024, 1, 2), date(2024, 1, 4)),
                                                 stay("s1", date(2024, 1, 2), date(2024, 1, 4))};
    EXPECT_EQ(
        valueText(runOperational(metricShape("completed_stays"), {}, {.stays = identical}).value()),
        "1");

    const auto create = [](const char* metric, B basis, std::optional<QString> cleaningId) {
        return OperationalMetricsRequest::create(
            currency(), CoreInputCoverage::complete,
            metricRequest({.metricId = metric, .basis = basis}),
            NightlyAccommodationCoverage::exact, "snapshot-1", cleaningId);
    };
    EXPECT_EQ(create("cleaning_cost", B::recordedCost, std::nullopt).error(),
              OperationalMetricFailure(OperationalMetricFailureCode::invalidInput,
                                       "operational_metrics_request_create", {"cleaning_cost"}));
    EXPECT_FALSE(create("booked_nights", B::basisIndependent, "cleaning"));
    EXPECT_FALSE(create("gross_revenue", B::basisIndependent, std::nullopt));
    EXPECT_TRUE(create("cleaning_cost", B::recordedCost, "cleaning"));

    EXPECT_EQ(runOperational(metricShape("operating_cost_per_booked_night", B::recordedCost),
                             {contribution({.id = "eur", .currencyCode = "EUR"})})
                  .error(),
              OperationalMetricFailure(OperationalMetricFailureCode::currencyMismatch,
                                       "operational_core_calculate", {"eur"}));
    EXPECT_EQ(IncompleteAllocationRecord::create({.effectiveDate = date(2024, 1, 1),
                                                  .groupId = "g1",
                                                  .issueId = "i1",
                                                  .originalExpenseId = "e1",
                                                  .portfolioId = "pf1",
                                                  .propertyArchived = false,
                                                  .propertyId = "p1",
                                                  .state = S::accepted})
                  .error()
                  .code(),
              OperationalMetricFailureCode::invalidInput);
}

// Trace ids derived from a stay or listing id ("completed-<stay>",
// "excluded-night-<stay>", "night-<listing>-YYYYMMDD") that outgrow a stable id
// end every metric alike, whether or not the metric reads those traces.
TEST(OperationalMetricsEngineTest, DerivedTraceIdsTooLongEndEveryMetric) {
    const auto id = [](char first, qsizetype length) {
        return QString(first) + QString(length - 1, u'x');
    };
    struct Case {
        const char* name;
        QString stayId;
        QString listing;
        LocalDate checkIn;
        bool refused;
    };
    const std::vector<Case> cases{
        {"longest stay id with nights in the period", id('s', 118), "p1", date(2024, 1, 2), false},
        {"stay id too long for its completion trace", id('s', 119), "p1", date(2024, 1, 2), true},
        {"stay id too long for its excluded night", id('s', 114), "p1", date(2024, 3, 2), true},
        {"stay id fits its excluded night", id('s', 113), "p1", date(2024, 3, 2), false},
        {"longest listing id with a night", "p1", id('q', 113), date(2024, 1, 2), false},
        {"listing id too long for its night", "p1", id('q', 114), date(2024, 1, 2), true},
        {"long listing id without a night", "p1", id('q', 114), date(2024, 3, 2), false},
    };
    for (const Case& c : cases) {
        const QList<OperationalStayRecord> stays{
            stay(c.stayId, c.checkIn, c.checkIn.addDays(2).value(), c.listing)};
        for (const char* metric : {"booked_nights", "completed_stays", "operating_margin"}) {
            OperationalShape shape =
                metricShape(metric, QByteArray(metric) == "operating_margin" ? B::recordedCost
                                                                             : B::basisIndependent);
            shape.metric.scope = portfolioScope({"p1", c.listing});
            const auto result = runOperational(shape, {}, {.stays = stays});
            if (c.refused) {
                ASSERT_FALSE(result.has_value()) << c.name << " " << metric;
                EXPECT_EQ(result.error(), OperationalMetricFailure(
                                              OperationalMetricFailureCode::invalidResult,
                                              "operational_metrics_calculate", {"invalid_trace"}))
                    << c.name << " " << metric;
            } else {
                EXPECT_TRUE(result.has_value()) << c.name << " " << metric;
            }
        }
    }
}

TEST(OperationalMetricsEngineTest, InputOrderNeverChangesTheBytesButAnyInputChangesTheFingerprint) {
    const QList<CoreFinancialContribution> money{
        contribution({.id = "rent",
                      .treatment = "qualifying_rental_income",
                      .amount = 9000,
                      .recordType = "income_record",
                      .revenueComponent = RevenueComponent::accommodation}),
        contribution({.id = "repair", .amount = 1250}),
        contribution({.id = "late", .amount = 50, .date = date(2024, 2, 3)}),
    };
    const QList<OperationalStayRecord> stays{stay("s1", date(2024, 1, 2), date(2024, 1, 5)),
                                             stay("s2", date(2024, 1, 4), date(2024, 1, 8)),
                                             stay("s3", date(2024, 1, 4), date(2024, 1, 8), "p2"),
                                             stay("s4", date(2024, 3, 1), date(2024, 3, 2)),
                                             stay("s1", date(2024, 1, 2), date(2024, 1, 5))};
    const QList<NightlyAccommodationLine> lines{line("n1", date(2024, 1, 2), 100),
                                                line("n2", date(2024, 1, 3), 90),
                                                line("n3", date(2024, 1, 4), 80, P::derived)};
    const QList<IncompleteAllocationRecord> issues{issue("i1", "e1", date(2024, 1, 3), "p1"),
                                                   issue("i2", "e1", date(2024, 1, 3), "p2")};
    for (const char* metric :
         {"tracked_net_per_booked_night", "accommodation_revenue_per_booked_night",
          "average_stay_length", "incomplete_allocation_count"}) {
        const B basis = QByteArray(metric) == "tracked_net_per_booked_night" ? B::recordedCost
                                                                             : B::basisIndependent;
        const OperationalShape shape = metricShape(metric, basis);
        const auto reference = runOperational(shape, money, {stays, lines, issues}).value();
        const QByteArray bytes = base::writeCompactJson(reference.toJson());
        for (unsigned seed = 1; seed <= 25; ++seed) {
            const auto again =
                runOperational(shape, shuffled(money, seed),
                               {shuffled(stays, seed + 100), shuffled(lines, seed + 200),
                                shuffled(issues, seed + 300)})
                    .value();
            ASSERT_EQ(base::writeCompactJson(again.toJson()), bytes) << metric << " " << seed;
        }
        // An input the metric left out still changes the fingerprint.
        QList<OperationalStayRecord> changed = stays;
        changed[3] = stay("s4", date(2024, 3, 1), date(2024, 3, 3));
        EXPECT_NE(runOperational(shape, money, {changed, lines, issues})->resultFingerprint(),
                  reference.resultFingerprint())
            << metric;
    }
}

}  // namespace
}  // namespace corvel::engine
