#include "brimwell_desktop/sample/desktop_financial_services.h"

#include "brimwell_desktop/sample/desktop_financial_inputs.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_engine/contributions/scope_contribution_projection.h"
#include "corvel_engine/scope/requested_financial_scope.h"
#include "corvel_engine/scope/resolved_financial_scope.h"
#include "corvel_engine/series/core_monthly_series_request.h"
#include "corvel_engine/time/inclusive_date_range.h"
#include "corvel_engine/time/property_time_zone_context.h"
#include "corvel_engine/time/requested_financial_period.h"
#include "corvel_engine/time/resolved_period.h"
#include "corvel_engine/time/stay_night_range.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <stdexcept>

namespace brimwell::desktop {

namespace engine = corvel::engine;

namespace {

constexpr const char* captureOperation = "desktop_financial_capture";

// The sample inputs are fixed; an engine that refuses one is a fault of this program.
template <typename Result>
auto financialSampleValue(Result&& result) {
    if (!result) {
        throw std::logic_error("The finance engine refused a fixed sample input.");
    }
    return std::move(*result);
}

engine::LocalDate financialSampleDate(const char* text) {
    return financialSampleValue(engine::LocalDate::parse(QString::fromLatin1(text)));
}

engine::CurrencyCode financialSampleCurrency() {
    return financialSampleValue(engine::CurrencyCode::parse(QStringLiteral("USD")));
}

const QString financialSamplePortfolio = QStringLiteral("sample-portfolio");

engine::FinancialMetricRequest financialSampleMetric(
    const QString& metricId,
    engine::FinancialBasis basis = engine::FinancialBasis::basisIndependent,
    const char* start = "2026-09-01") {
    const engine::LocalDate from = financialSampleDate(start);
    const engine::LocalDate end = financialSampleDate("2026-09-30");
    const auto requestedScope = financialSampleValue(
        engine::RequestedFinancialScope::create(engine::FinancialScopeKind::portfolio));
    const auto resolvedScope = financialSampleValue(engine::ResolvedFinancialScope::create(
        engine::ArchiveRule::excludeArchived, false, financialSamplePortfolio,
        {QStringLiteral("sample-cedar"), QStringLiteral("sample-harbor"),
         QStringLiteral("sample-maple")},
        requestedScope));
    const auto requestedPeriod = financialSampleValue(engine::RequestedFinancialPeriod::create(
        engine::PeriodPreset::custom, engine::PeriodSource::fixed, end, from, end));
    const auto resolvedPeriod = financialSampleValue(engine::ResolvedPeriod::create(
        engine::PeriodPreset::custom, engine::PeriodSource::fixed,
        financialSampleValue(engine::InclusiveDateRange::create(from, end)),
        engine::PeriodCompleteness::full, std::nullopt, end));
    const auto version =
        financialSampleValue(engine::CalculationVersionRegistry::lookupById(u"financial-metrics"));
    return financialSampleValue(engine::FinancialMetricRequest::create(
        basis, version, metricId, QStringLiteral("sample-") + metricId, requestedPeriod,
        resolvedPeriod, resolvedScope));
}

engine::CoreMetricsRequest financialSampleCoreRequest(
    const engine::FinancialMetricRequest& metric) {
    return financialSampleValue(engine::CoreMetricsRequest::create(
        financialSampleCurrency(), engine::CoreInputCoverage::complete, metric,
        QStringLiteral("sample-inputs")));
}

engine::CoreFinancialContribution financialSampleContribution(const QString& sourceId,
                                                              const char* date,
                                                              std::int64_t minorUnits,
                                                              bool income) {
    const auto projection = financialSampleValue(engine::ScopeContributionProjection::create(
        sourceId + QStringLiteral("-contribution"),
        engine::ScopeContributionIdentity::portfolioOriginal, sourceId, financialSamplePortfolio));
    return financialSampleValue(
        engine::CoreFinancialContribution::create(engine::CoreFinancialContributionFields{
            .amount = financialSampleValue(
                engine::Money::fromMinorUnits(financialSampleCurrency(), minorUnits)),
            .effectiveDate = financialSampleDate(date),
            .propertyArchived = false,
            .recordType =
                income ? QStringLiteral("income_record") : QStringLiteral("expense_record"),
            .projection = projection,
            .sourceIds = {QStringLiteral("source-") + sourceId},
            .state = engine::CoreContributionState::accepted,
            .treatmentId = income ? QStringLiteral("qualifying_rental_income")
                                  : QStringLiteral("operating_expense"),
            .revenueComponent =
                income ? std::optional(engine::RevenueComponent::accommodation) : std::nullopt}));
}

QList<engine::CoreFinancialContribution> financialSampleContributions() {
    struct Month {
        const char* month;
        const char* date;
        std::int64_t minorUnits;
    };
    static constexpr Month months[]{
        {"04", "2026-04-15", 830000},  {"05", "2026-05-15", 1090000}, {"06", "2026-06-15", 1330000},
        {"07", "2026-07-15", 1600000}, {"08", "2026-08-15", 1470000}, {"09", "2026-09-15", 1248000},
    };
    QList<engine::CoreFinancialContribution> contributions;
    for (const Month& m : months) {
        contributions.append(financialSampleContribution(
            QStringLiteral("sample-income-") + QLatin1StringView(m.month), m.date, m.minorUnits,
            true));
    }
    contributions.append(financialSampleContribution(QStringLiteral("sample-cost-september"),
                                                     "2026-09-23", 412000, false));
    return contributions;
}

}  // namespace

DesktopFinancialServices::DesktopFinancialServices()
    : api_(&engine::DeterministicCanonicalFinancialApiV1::instance()) {}

engine::FinancialApiOutcome<DesktopFinancialSnapshot> DesktopFinancialServices::capture(
    const DesktopFinancialInputs& inputs) const {
    if (inputs.fixtureVersion.trimmed().isEmpty()) {
        return engine::financialApiRejected(engine::FinancialApiFailureCode::invalidRequest,
                                            captureOperation);
    }
    auto metrics = api_->queryMetrics(inputs.metricBatch);
    if (!metrics) {
        return std::unexpected(metrics.error());
    }
    QList<engine::FinancialMetricResult> results = metrics->results();
    const auto operational = api_->queryOperationalMetrics(inputs.operationalBatch);
    if (!operational) {
        return std::unexpected(operational.error());
    }
    results.append(operational->results());
    // The series are not kept: asking for them proves that the charts of these inputs compute.
    if (const auto charts = api_->queryChartSeries(inputs.chartBatch); !charts) {
        return std::unexpected(charts.error());
    }
    auto set = engine::FinancialResultSet::create(inputs.resultSetId, results);
    if (!set) {
        return engine::financialApiRejected(engine::FinancialApiFailureCode::resultSetRejected,
                                            captureOperation,
                                            corvel::base::enumText(set.error().code()));
    }
    return DesktopFinancialSnapshot{std::move(*set)};
}

QString financialValueText(const engine::FinancialMetricResult& result) {
    if (!result.value()) {
        return QStringLiteral("Unavailable");
    }
    const engine::FinancialValue& value = *result.value();
    if (const auto* money = value.asMoney()) {
        return money->money().format();
    }
    if (const auto* perCount = value.asMoneyPerCount()) {
        return perCount->moneyNumerator().format() + QStringLiteral(" / ") +
               QString::number(perCount->denominatorCount());
    }
    if (const auto* count = value.asCount()) {
        return QString::number(count->count());
    }
    const engine::ExactRatio& ratio = value.asRatio()->ratio();
    return QString::fromStdString(ratio.numerator().toStdString()) + QStringLiteral("/") +
           QString::fromStdString(ratio.denominator().toStdString());
}

DesktopFinancialInputs sampleFinancialInputs() {
    const QList<engine::CoreFinancialContribution> contributions = financialSampleContributions();
    using Basis = engine::FinancialBasis;
    const std::pair<const char*, Basis> moneyMetrics[]{
        {"gross_revenue", Basis::basisIndependent},
        {"total_recorded_costs", Basis::recordedCost},
        {"tracked_net_after_recorded_costs", Basis::recordedCost},
    };
    QList<engine::FinancialMetricQueryItem> metricItems;
    for (const auto& [metricId, basis] : moneyMetrics) {
        metricItems.append(engine::FinancialMetricQueryItem{
            financialSampleCoreRequest(financialSampleMetric(QString::fromLatin1(metricId), basis)),
            contributions});
    }

    const auto zone = financialSampleValue(engine::PropertyTimeZoneContext::resolve(
        {QStringLiteral("America/Chicago")}, QStringLiteral("America/Chicago")));
    const auto stay = financialSampleValue(
        engine::OperationalStayRecord::create(engine::OperationalStayRecordFields{
            .completedEligible = true,
            .nightRange = financialSampleValue(engine::StayNightRange::create(
                financialSampleDate("2026-09-01"), financialSampleDate("2026-09-24"), zone)),
            .portfolioId = financialSamplePortfolio,
            .propertyArchived = false,
            .propertyId = QStringLiteral("sample-cedar"),
            .sourceIds = {QStringLiteral("sample-booking-source")},
            .state = engine::OperationalRecordState::accepted,
            .stayId = QStringLiteral("sample-stay")}));
    const engine::FinancialOperationalMetricQueryItem nights{
        .request = financialSampleValue(engine::OperationalMetricsRequest::create(
            financialSampleCurrency(), engine::CoreInputCoverage::complete,
            financialSampleMetric(QStringLiteral("booked_nights")),
            engine::NightlyAccommodationCoverage::exact, QStringLiteral("sample-inputs"))),
        .stays = {stay}};

    const auto series = financialSampleValue(engine::CoreMonthlySeriesRequest::create(
        financialSampleDate("2026-10-01"), QStringLiteral("sample-income-series"),
        financialSampleCoreRequest(financialSampleMetric(QStringLiteral("gross_revenue"),
                                                         Basis::basisIndependent, "2026-04-01"))));
    const engine::FinancialChartSeriesQueryItem chart(contributions, {series},
                                                      QStringLiteral("sample-monthly-income"));

    return DesktopFinancialInputs{
        .resultSetId = QStringLiteral("sample-september"),
        .fixtureVersion = QStringLiteral("fictional-sample-v1"),
        .metricBatch = financialSampleValue(
            engine::FinancialMetricQueryBatch::create(metricItems, QStringLiteral("sample-money"))),
        .operationalBatch =
            financialSampleValue(engine::FinancialOperationalMetricQueryBatch::create(
                {nights}, QStringLiteral("sample-operational"))),
        .chartBatch = financialSampleValue(engine::FinancialChartSeriesQueryBatch::create(
            {chart}, QStringLiteral("sample-charts"))),
    };
}

}  // namespace brimwell::desktop
