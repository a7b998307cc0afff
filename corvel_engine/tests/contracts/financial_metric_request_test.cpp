#include "corvel_engine/contracts/financial_metric_request.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

LocalDate date(int year, int month, int day) {
    return LocalDate::create(year, month, day).value();
}

struct RequestFixture {
    RequestedFinancialPeriod requestedPeriod =
        RequestedFinancialPeriod::create(PeriodPreset::calendarMonth, PeriodSource::fixed,
                                         date(2024, 3, 15))
            .value();
    ResolvedPeriod resolvedPeriod =
        ResolvedPeriod::create(
            PeriodPreset::calendarMonth, PeriodSource::fixed,
            InclusiveDateRange::create(date(2024, 3, 1), date(2024, 3, 31)).value(),
            PeriodCompleteness::full, std::nullopt, date(2024, 3, 15))
            .value();
    ResolvedFinancialScope scope =
        ResolvedFinancialScope::create(
            ArchiveRule::excludeArchived, false, "portfolio-1", {"p1"},
            RequestedFinancialScope::create(FinancialScopeKind::property, {"p1"}).value())
            .value();
    CalculationVersion version =
        CalculationVersionRegistry::lookupById(u"financial-metrics").value();

    FinanceContractResult<FinancialMetricRequest> make(
        const QString& metricId, FinancialBasis basis, const QString& requestId = "request-1",
        const std::optional<QString>& categoryId = std::nullopt,
        const std::optional<CalculationVersion>& otherVersion = std::nullopt) const {
        return FinancialMetricRequest::create(basis, otherVersion.value_or(version), metricId,
                                              requestId, requestedPeriod, resolvedPeriod, scope,
                                              categoryId);
    }
};

TEST(FinancialMetricRequestTest, JsonRepeatsThePortfolioAndWritesAMissingCategoryAsNull) {
    const RequestFixture f;
    const FinanceContractResult<FinancialMetricRequest> request =
        f.make("operating_margin", FinancialBasis::recordedCost);
    ASSERT_TRUE(request.has_value());
    const base::JsonObject json = request->toJson();
    EXPECT_EQ(json.keys(), (QList<QString>{"request_id", "portfolio_id", "scope",
                                           "requested_period", "resolved_period", "metric_id",
                                           "unit", "basis", "category_id", "calculation_version"}));
    EXPECT_EQ(json.value("request_id"), base::JsonValue("request-1"));
    EXPECT_EQ(json.value("portfolio_id"), base::JsonValue("portfolio-1"));
    EXPECT_EQ(json.value("scope"), base::JsonValue(f.scope.toJson()));
    EXPECT_EQ(json.value("requested_period"), base::JsonValue(f.requestedPeriod.toJson()));
    EXPECT_EQ(json.value("resolved_period"), base::JsonValue(f.resolvedPeriod.toJson()));
    EXPECT_EQ(json.value("metric_id"), base::JsonValue("operating_margin"));
    EXPECT_EQ(json.value("unit"), base::JsonValue("ratio"));
    EXPECT_EQ(json.value("basis"), base::JsonValue("recorded_cost"));
    EXPECT_TRUE(json.value("category_id").isNull());
    EXPECT_EQ(json.value("calculation_version"), base::JsonValue(f.version.toJson()));

    const FinancialMetricRequest withCategory =
        f.make("selected_category_cost", FinancialBasis::rentalUseAllocation, "request-2",
               QStringLiteral("cleaning"))
            .value();
    EXPECT_EQ(withCategory.toJson().value("category_id"), base::JsonValue("cleaning"));
    EXPECT_EQ(withCategory.definition().metricId(), QStringLiteral("selected_category_cost"));
}

TEST(FinancialMetricRequestTest, RefusalsComeInTheirOrder) {
    const RequestFixture f;
    const CalculationVersion moneyTypes = CalculationVersionRegistry::moneyTypes();
    const CalculationVersion otherTag =
        CalculationVersion::parse(u"financial-metrics", u"financial-metrics-v2").value();
    using B = FinancialBasis;
    using C = FinanceContractFailureCode;
    struct Case {
        const char* name;
        FinanceContractResult<FinancialMetricRequest> result;
        C code;
        const char* operation;
    };
    const char* create = "financial_metric_request_create";
    const Case cases[] = {
        {"request id of 129 characters before an unknown metric",
         f.make("no_such_metric", B::recordedCost, QString(129, QLatin1Char('r'))),
         C::invalidRequest, create},
        {"request id starting with an underscore",
         f.make("gross_revenue", B::basisIndependent, "_request"), C::invalidRequest, create},
        {"malformed category id before an unknown metric",
         f.make("no_such_metric", B::recordedCost, "r", QStringLiteral("bad id")),
         C::invalidRequest, create},
        {"unknown metric before an unsupported basis", f.make("Gross_revenue", B::recordedCost),
         C::unknownMetric, "financial_metric_lookup"},
        {"unsupported basis before a missing category",
         f.make("selected_category_cost", B::basisIndependent), C::unsupportedBasis, create},
        {"basis-independent metric on the recorded-cost basis",
         f.make("gross_revenue", B::recordedCost), C::unsupportedBasis, create},
        {"category metric without a category before a wrong version",
         f.make("selected_category_cost", B::recordedCost, "r", std::nullopt, moneyTypes),
         C::invalidRequest, create},
        {"plain metric with a category",
         f.make("gross_revenue", B::basisIndependent, "r", QStringLiteral("cleaning")),
         C::invalidRequest, create},
        {"money-types version",
         f.make("gross_revenue", B::basisIndependent, "r", std::nullopt, moneyTypes),
         C::calculationVersionMismatch, create},
        {"financial-metrics id with another tag",
         f.make("gross_revenue", B::basisIndependent, "r", std::nullopt, otherTag),
         C::calculationVersionMismatch, create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(c.result.error(), FinanceContractFailure(c.code, c.operation));
    }
}

}  // namespace
}  // namespace corvel::engine
