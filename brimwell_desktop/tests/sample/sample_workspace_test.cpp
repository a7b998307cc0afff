#include "brimwell_desktop/sample/desktop_financial_inputs.h"
#include "brimwell_desktop/sample/desktop_financial_services.h"
#include "brimwell_desktop/sample/sample_core_workspace.h"

#include "corvel_engine/contributions/scope_contribution_projection.h"

#include <gtest/gtest.h>

#include <QMap>

namespace brimwell::desktop {
namespace {

namespace engine = corvel::engine;

template <typename T>
T sampleReady(QFuture<T> future) {
    return future.result();
}

QMap<QString, InsightRow> rowsByLabel(const InsightResult& result) {
    QMap<QString, InsightRow> rows;
    for (const InsightRow& row : result.rows) {
        rows.insert(row.label, row);
    }
    return rows;
}

TEST(SampleWorkspace, TheEngineComputesTheSampleFigures) {
    SampleInsightsWorkspace insights{DesktopFinancialServices()};
    const auto first = sampleReady(insights.query(InsightSelection{"sample"}));
    ASSERT_TRUE(first.has_value());
    const QMap<QString, InsightRow> rows = rowsByLabel(*first);
    const std::pair<const char*, const char*> figures[]{
        {"Gross revenue", "USD 12,480.00"},
        {"Recorded costs", "USD 4,120.00"},
        {"Tracked net", "USD 8,360.00"},
        {"Booked nights", "23"},
    };
    ASSERT_EQ(first->rows.size(), 4);
    for (const auto& [label, value] : figures) {
        ASSERT_TRUE(rows.contains(label)) << label;
        EXPECT_EQ(rows[label].value, value) << label;
        EXPECT_EQ(rows[label].quality, "complete") << label;
    }
    // Only September's income counts; the line names the record and its signed amount.
    EXPECT_EQ(rows["Gross revenue"].lines, QList<QString>{"sample-income-09: USD 12,480.00"});
    EXPECT_EQ(first->notices,
              QList<QString>{"Fixed fictional sample. Pair and complete initial sync to analyze "
                             "your own dates and records."});

    // The selection is not consulted, and a second query gives the same rows.
    EXPECT_EQ(sampleReady(insights.query(InsightSelection{"elsewhere"})), first);
    const auto report =
        sampleReady(insights.report({"sample", "Sample portfolio", "USD", {}}, 2026, true));
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().message,
              "Personal report generation requires pairing and initial sync.");
    EXPECT_TRUE(insights.sample());
    const auto scopes = sampleReady(insights.scopes());
    ASSERT_TRUE(scopes.has_value());
    EXPECT_EQ(*scopes, (QList<InsightScope>{{"sample", "Sample portfolio", "USD", {}}}));
}

TEST(SampleWorkspace, CaptureRefusals) {
    const DesktopFinancialServices financial;
    DesktopFinancialInputs blank = sampleFinancialInputs();
    blank.fixtureVersion = " \t ";
    EXPECT_EQ(financial.capture(blank).error(),
              engine::FinancialApiFailure(engine::FinancialApiFailureCode::invalidRequest,
                                          "desktop_financial_capture"));

    DesktopFinancialInputs badSet = sampleFinancialInputs();
    badSet.resultSetId = "_not stable";
    EXPECT_EQ(financial.capture(badSet).error(),
              engine::FinancialApiFailure(engine::FinancialApiFailureCode::resultSetRejected,
                                          "desktop_financial_capture", "invalid_result"));

    // A calculation the engine refuses passes through as the engine's own failure.
    DesktopFinancialInputs foreign = sampleFinancialInputs();
    const auto eur = engine::CoreFinancialContribution::create(
        {.amount =
             engine::Money::fromMinorUnits(engine::CurrencyCode::parse("EUR").value(), 100).value(),
         .effectiveDate = engine::LocalDate::parse("2026-09-02").value(),
         .propertyArchived = false,
         .recordType = "income_record",
         .projection = engine::ScopeContributionProjection::create(
                           "eur-contribution", engine::ScopeContributionIdentity::portfolioOriginal,
                           "eur", "sample-portfolio")
                           .value(),
         .sourceIds = {},
         .state = engine::CoreContributionState::accepted,
         .treatmentId = "qualifying_rental_income",
         .revenueComponent = engine::RevenueComponent::accommodation});
    ASSERT_TRUE(eur.has_value());
    foreign.metricBatch =
        engine::FinancialMetricQueryBatch::create(
            {{foreign.metricBatch.items().first().request, {*eur}}}, "sample-money")
            .value();
    const auto refused = financial.capture(foreign);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), engine::FinancialApiFailureCode::calculationRejected);
    EXPECT_EQ(refused.error().operation(), "financial_api_query_metrics");
    // A blank fixture version is refused before the engine is asked at all.
    foreign.fixtureVersion = "";
    EXPECT_EQ(financial.capture(foreign).error().code(),
              engine::FinancialApiFailureCode::invalidRequest);
}

TEST(SampleWorkspace, ValueTextByKind) {
    const engine::FinancialMetricRequest sample =
        sampleFinancialInputs().metricBatch.items().first().request.metricRequest();
    const auto request = [&sample](const QString& metricId) {
        return engine::FinancialMetricRequest::create(
                   engine::FinancialBasis::basisIndependent, sample.calculationVersion(), metricId,
                   "request-" + metricId, sample.requestedPeriod(), sample.resolvedPeriod(),
                   sample.scope())
            .value();
    };
    const engine::Money money =
        engine::Money::fromMinorUnits(engine::CurrencyCode::parse("USD").value(), 123456789)
            .value();
    struct Case {
        const char* metric;
        const char* quality;
        std::optional<engine::FinancialValue> value;
        const char* text;
    };
    const Case cases[]{
        {"gross_revenue", "complete", engine::MoneyFinancialValue(money), "USD 1,234,567.89"},
        {"total_guest_revenue_per_booked_night", "complete",
         engine::MoneyPerCountFinancialValue::create(23, money, engine::MetricUnit::moneyPerNight)
             .value(),
         "USD 1,234,567.89 / 23"},
        {"booked_nights", "complete", engine::CountFinancialValue(23), "23"},
        {"average_stay_length", "complete",
         engine::RatioFinancialValue(engine::ExactRatio::create(23, 4).value()), "23/4"},
        {"gross_revenue", "unavailable", std::nullopt, "Unavailable"},
    };
    for (const Case& c : cases) {
        const auto result = engine::FinancialMetricResult::create({.resultId = "result-1",
                                                                   .request = request(c.metric),
                                                                   .qualityCode = c.quality,
                                                                   .value = c.value});
        ASSERT_TRUE(result.has_value()) << c.metric;
        EXPECT_EQ(financialValueText(*result), c.text) << c.metric;
    }
}

TEST(SampleWorkspace, RecordsAndEveryWriteRefused) {
    SampleCoreWorkspace workspace{DesktopFinancialServices()};
    const auto view = sampleReady(workspace.load());
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->name, "Sample portfolio");
    EXPECT_FALSE(view->pages.contains(CorePage::portfolio));
    const QList<std::pair<CorePage, QList<QString>>> ids{
        {CorePage::properties, {"sample-lake", "sample-city"}},
        {CorePage::income, {"sample-income"}},
        {CorePage::stays, {"sample-stay"}},
        {CorePage::expenses, {"sample-cost"}},
        {CorePage::allocations, {"sample-shared-cost"}},
        {CorePage::documents, {"sample-receipt", "sample-utility"}},
        {CorePage::recurring, {"sample-recurring"}},
        {CorePage::imports, {"sample-import"}},
        {CorePage::settings, {"sample-settings"}},
    };
    for (const auto& [page, expected] : ids) {
        QList<QString> actual;
        for (const CoreRecord& record : view->pages.value(page)) {
            actual.append(record.id);
            EXPECT_FALSE(record.editable || record.archived || record.portfolioWide);
            EXPECT_TRUE(record.listingIds.isEmpty());
        }
        EXPECT_EQ(actual, expected) << corePageName(page).toStdString();
    }
    const CoreRecord allocation = view->pages.value(CorePage::allocations).first();
    EXPECT_EQ(allocation.details.at(2),
              (std::pair<QString, QString>{"Stage B",
                                           "Review each rental listing’s rental share using "
                                           "service dates, areas and rented nights"}));

    const CoreWorkspaceFailure refusal{
        "Pair and complete initial sync before entering personal records."};
    EXPECT_EQ(sampleReady(workspace.editor(CorePage::expenses)).error(), refusal);
    const CoreRecordEditor editor{CorePage::expenses};
    EXPECT_EQ(sampleReady(workspace.save(editor, {{"amount", "10.00"}})).error(), refusal);
    EXPECT_EQ(sampleReady(workspace.reimbursementChoice(editor, {})).error(), refusal);
    EXPECT_EQ(sampleReady(workspace.reviewCsv("date,amount\n")).error(), refusal);
    // Nothing changed: the records load as before, and the change stream has already ended.
    EXPECT_EQ(sampleReady(workspace.load())->pages, view->pages);
    EXPECT_TRUE(workspace.changes()->ended());
    EXPECT_FALSE(workspace.live());
    EXPECT_NE(workspace.insights(), workspace.insights());
    EXPECT_EQ(workspace.activity(), workspace.activity());
}

TEST(SampleWorkspace, ActivityFollowsTheScope) {
    SampleActivityWorkspace activity;
    struct Case {
        const char* label;
        std::optional<InsightScope> scope;
        QList<QString> items;
    };
    const QList<QString> all{"income:sample-income", "stay:sample-stay", "expense:sample-cost"};
    const Case cases[]{
        {"no scope", std::nullopt, all},
        {"sample", InsightScope{"sample", "Sample portfolio", "USD", {}}, all},
        {"portfolio", InsightScope{"portfolio", "Portfolio", "USD", {}}, all},
        {"city",
         InsightScope{"sample-city", "City Apartment", "Listing", {"sample-city"}},
         {"expense:sample-cost"}},
        {"lake",
         InsightScope{"sample-lake", "Lakeside Cottage", "Listing", {"sample-lake"}},
         {"income:sample-income", "stay:sample-stay"}},
        {"other group", InsightScope{"group-1", "Elsewhere", "Group", {"listing-9"}}, {}},
    };
    for (const Case& c : cases) {
        const auto items = sampleReady(activity.load(c.scope));
        ASSERT_TRUE(items.has_value()) << c.label;
        QList<QString> ids;
        for (const ActivityItem& item : *items) {
            ids.append(item.itemId);
        }
        EXPECT_EQ(ids, c.items) << c.label;
    }
    const ActivityItem expense = sampleReady(activity.load(std::nullopt))->at(2);
    EXPECT_EQ(expense.time.text(), "2026-09-10");
    EXPECT_EQ(expense.status, "Needs review");
    EXPECT_TRUE(expense.needsReview);
}

}  // namespace
}  // namespace brimwell::desktop
