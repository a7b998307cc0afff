#include "corvel_engine/series/core_monthly_series_builder.h"

#include "corvel_engine/core_metrics/core_metrics_batch.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace corvel::engine {

namespace {

CoreMetricResult<CoreMetricsRequest> pointRequest(const CoreMonthlySeriesRequest& series,
                                                  const CalendarMonth& month,
                                                  const InclusiveDateRange& intersection,
                                                  bool fullMonth) {
    const CoreMetricsRequest& templ = series.templateRequest();
    const FinancialMetricRequest& metric = templ.metricRequest();
    const LocalDate& today = series.currentLocalDate();
    const auto invalid = [] {
        return coreMetricRejected(CoreMetricFailureCode::invalidResult,
                                  "core_monthly_series_metric_request");
    };
    const FinanceContractResult<RequestedFinancialPeriod> requested =
        RequestedFinancialPeriod::create(PeriodPreset::custom, PeriodSource::fixed, today,
                                         intersection.start(), intersection.end());
    const TemporalResult<ResolvedPeriod> resolved = ResolvedPeriod::create(
        PeriodPreset::custom, PeriodSource::fixed, intersection,
        fullMonth ? PeriodCompleteness::full : PeriodCompleteness::partial, std::nullopt, today);
    if (!requested || !resolved) {
        return invalid();
    }
    const FinanceContractResult<FinancialMetricRequest> monthRequest =
        FinancialMetricRequest::create(
            metric.basis(), metric.calculationVersion(), metric.definition().metricId(),
            QStringLiteral("core-month-request:") +
                fingerprintDigest(series.seriesId() + u':' + month.id()).left(32),
            *requested, *resolved, metric.scope(), metric.categoryId());
    if (!monthRequest) {
        return invalid();
    }
    return CoreMetricsRequest::create(templ.currency(), templ.inputCoverage(), *monthRequest,
                                      templ.querySnapshotId());
}

}  // namespace

CoreMetricResult<CoreMonthlySeries> CoreMonthlySeriesBuilder::build(
    const QList<CoreFinancialContribution>& contributions, const CoreMonthlySeriesRequest& request,
    int threads) {
    const InclusiveDateRange& period =
        request.templateRequest().metricRequest().resolvedPeriod().range();
    const LocalDate& today = request.currentLocalDate();
    const CalendarMonth last = CalendarMonth::of(period.end());

    // The months and their requests, up to the first refused one.
    struct MonthPlan {
        CalendarMonth month;
        InclusiveDateRange intersection;
        bool wholeMonth;
        bool currentPartial;
        bool fullMonth;
        CoreMetricsRequest request;
    };
    std::vector<MonthPlan> plans;
    std::optional<CoreMetricFailure> planFailure;
    for (CalendarMonth month = CalendarMonth::of(period.start());;) {
        const LocalDate first = month.start();
        const LocalDate lastDay = month.end();
        const InclusiveDateRange intersection =
            InclusiveDateRange::create(std::max(first, period.start()),
                                       std::min(lastDay, period.end()))
                .value();
        const bool wholeMonth = intersection.start() == first && intersection.end() == lastDay;
        const bool currentPartial = CalendarMonth::of(today) == month && today < lastDay;
        const bool fullMonth = wholeMonth && !currentPartial && lastDay <= today;
        CoreMetricResult<CoreMetricsRequest> monthRequest =
            pointRequest(request, month, intersection, fullMonth);
        if (!monthRequest) {
            planFailure = monthRequest.error();
            break;
        }
        plans.push_back(
            {month, intersection, wholeMonth, currentPartial, fullMonth, std::move(*monthRequest)});
        if (month == last) {
            break;
        }
        if (month.year() == 9999 && month.month() == 12) {
            planFailure = coreMetricRejected(CoreMetricFailureCode::invalidResult,
                                             "core_monthly_series_increment")
                              .error();
            break;
        }
        month = month.month() == 12 ? CalendarMonth(month.year() + 1, 1)
                                    : CalendarMonth(month.year(), month.month() + 1);
    }

    // Every month reads the same list: order it, sort out its repeats and
    // decide and trace each record inside and outside a month once. The
    // months are then independent; each also digests its own result.
    const CoreMetricsBatch batch(contributions, request.templateRequest());
    std::vector<std::optional<CoreMetricResult<CoreFinancialMetricCalculation>>> results(
        plans.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < plans.size(); i = next++) {
            CoreMetricResult<CoreFinancialMetricCalculation> calculation =
                batch.calculate(plans[i].request);
            if (calculation) {
                calculation->resultFingerprint();
            }
            results[i] = std::move(calculation);
        }
    };
    const auto helpers = static_cast<std::size_t>(std::clamp(threads, 1, 64) - 1);
    std::vector<std::thread> pool;
    pool.reserve(std::min(helpers, plans.size()));
    for (std::size_t t = 0; t < helpers && t + 1 < plans.size(); ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            // No thread to be had: the threads already started and this one finish the months.
            break;
        }
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }

    // The first refusal in month order ends the build.
    QList<CoreMonthlySeriesPoint> points;
    points.reserve(static_cast<qsizetype>(plans.size()));
    for (std::size_t i = 0; i < plans.size(); ++i) {
        CoreMetricResult<CoreFinancialMetricCalculation>& calculation = *results[i];
        if (!calculation) {
            return std::unexpected(calculation.error());
        }
        const MonthPlan& plan = plans[i];
        points.append(CoreMonthlySeriesPoint(plan.month, plan.intersection, plan.fullMonth,
                                             !plan.wholeMonth, plan.currentPartial,
                                             std::move(*calculation)));
    }
    if (planFailure) {
        return std::unexpected(*planFailure);
    }
    CoreMonthlySeries unsealed(QString(), request, std::move(points));
    JsonDigestWriter digest;
    unsealed.writeJson(digest, false);
    return CoreMonthlySeries(digest.finishHex(), request, unsealed.points());
}

}  // namespace corvel::engine
