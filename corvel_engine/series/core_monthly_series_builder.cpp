#include "corvel_engine/series/core_monthly_series_builder.h"

#include "corvel_engine/core_metrics/core_metrics_batch.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <algorithm>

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
    const QList<CoreFinancialContribution>& contributions,
    const CoreMonthlySeriesRequest& request) {
    const InclusiveDateRange& period =
        request.templateRequest().metricRequest().resolvedPeriod().range();
    const LocalDate& today = request.currentLocalDate();
    const CalendarMonth last = CalendarMonth::of(period.end());
    // Every month reads the same list: order it, sort out its repeats and
    // decide and trace each record inside and outside a month once.
    const CoreMetricsBatch batch(contributions, request.templateRequest());
    QList<CoreMonthlySeriesPoint> points;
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
        const CoreMetricResult<CoreMetricsRequest> monthRequest =
            pointRequest(request, month, intersection, fullMonth);
        if (!monthRequest) {
            return std::unexpected(monthRequest.error());
        }
        CoreMetricResult<CoreFinancialMetricCalculation> calculation =
            batch.calculate(*monthRequest);
        if (!calculation) {
            return std::unexpected(calculation.error());
        }
        points.append(CoreMonthlySeriesPoint(month, intersection, fullMonth, !wholeMonth,
                                             currentPartial, std::move(*calculation)));
        if (month == last) {
            break;
        }
        if (month.year() == 9999 && month.month() == 12) {
            return coreMetricRejected(CoreMetricFailureCode::invalidResult,
                                      "core_monthly_series_increment");
        }
        month = month.month() == 12 ? CalendarMonth(month.year() + 1, 1)
                                    : CalendarMonth(month.year(), month.month() + 1);
    }
    CoreMonthlySeries unsealed(QString(), request, std::move(points));
    JsonDigestWriter digest;
    unsealed.writeJson(digest, false);
    return CoreMonthlySeries(digest.finishHex(), request, unsealed.points());
}

}  // namespace corvel::engine
