#include "corvel_engine/comparison/period_factory.h"

namespace corvel::engine {

namespace {

QString operationFor(PeriodPreset preset) {
    return QStringLiteral("period_") + base::enumText(preset);
}

ElapsedDateCountRelation relationOf(std::int64_t reference, std::int64_t resolved) {
    return reference == resolved ? ElapsedDateCountRelation::equal
                                 : ElapsedDateCountRelation::unequal;
}

// The step every preset ends in: the range under "period_<preset>", then the period.
TemporalResult<ResolvedPeriod> finish(PeriodPreset preset, PeriodSource source,
                                      const LocalDate& start, const LocalDate& end,
                                      PeriodCompleteness completeness,
                                      const std::optional<EquivalentElapsedMetadata>& metadata,
                                      const LocalDate& asOf) {
    TemporalResult<InclusiveDateRange> range =
        InclusiveDateRange::create(start, end, operationFor(preset));
    if (!range) {
        return std::unexpected(range.error());
    }
    return ResolvedPeriod::create(preset, source, *range, completeness, metadata, asOf);
}

}  // namespace

TemporalResult<ResolvedPeriod> PeriodFactory::calendarMonth(const LocalDate& asOf, int month,
                                                            int year) {
    const TemporalResult<LocalDate> start =
        LocalDate::create(year, month, 1, operationFor(PeriodPreset::calendarMonth));
    if (!start) {
        return std::unexpected(start.error());
    }
    return finish(PeriodPreset::calendarMonth, PeriodSource::fixed, *start, start->endOfMonth(),
                  PeriodCompleteness::full, std::nullopt, asOf);
}

TemporalResult<ResolvedPeriod> PeriodFactory::calendarYear(const LocalDate& asOf, int year) {
    const QString operation = operationFor(PeriodPreset::calendarYear);
    const TemporalResult<LocalDate> start = LocalDate::create(year, 1, 1, operation);
    if (!start) {
        return std::unexpected(start.error());
    }
    const TemporalResult<LocalDate> end = LocalDate::create(year, 12, 31, operation);
    if (!end) {
        return std::unexpected(end.error());
    }
    return finish(PeriodPreset::calendarYear, PeriodSource::fixed, *start, *end,
                  PeriodCompleteness::full, std::nullopt, asOf);
}

TemporalResult<ResolvedPeriod> PeriodFactory::custom(const LocalDate& asOf,
                                                     PeriodCompleteness completeness,
                                                     const LocalDate& start, const LocalDate& end) {
    return finish(PeriodPreset::custom, PeriodSource::fixed, start, end, completeness, std::nullopt,
                  asOf);
}

TemporalResult<ResolvedPeriod> PeriodFactory::monthToDate(const LocalDate& asOf,
                                                          std::optional<int> targetMonth,
                                                          std::optional<int> targetYear) {
    const int year = targetYear.value_or(asOf.year());
    const int month = targetMonth.value_or(asOf.month());
    const TemporalResult<ClampedLocalDate> cutoff = asOf.withYearMonthClamped(year, month);
    if (!cutoff) {
        return std::unexpected(cutoff.error());
    }
    const LocalDate& end = cutoff->date();
    const bool leapDayClamped =
        cutoff->clamped() && asOf.month() == 2 && asOf.day() == 29 && month == 2;
    const std::int64_t referenceCount = asOf.day();
    const std::int64_t resolvedCount = end.day();
    const EquivalentElapsedMetadata metadata(asOf, end, cutoff->clamped(), leapDayClamped,
                                             referenceCount, resolvedCount,
                                             relationOf(referenceCount, resolvedCount));
    return finish(PeriodPreset::monthToDate, PeriodSource::rolling, end.startOfMonth(), end,
                  end.isEndOfMonth() ? PeriodCompleteness::full : PeriodCompleteness::partial,
                  metadata, asOf);
}

TemporalResult<ResolvedPeriod> PeriodFactory::yearToDate(const LocalDate& asOf,
                                                         std::optional<int> targetYear) {
    const int year = targetYear.value_or(asOf.year());
    const TemporalResult<ClampedLocalDate> cutoff =
        asOf.withYearClamped(year, operationFor(PeriodPreset::yearToDate));
    if (!cutoff) {
        return std::unexpected(cutoff.error());
    }
    const LocalDate& end = cutoff->date();
    const std::int64_t referenceCount = asOf.startOfYear().daysUntil(asOf) + 1;
    const std::int64_t resolvedCount = end.startOfYear().daysUntil(end) + 1;
    const EquivalentElapsedMetadata metadata(asOf, end, cutoff->clamped(), cutoff->clamped(),
                                             referenceCount, resolvedCount,
                                             relationOf(referenceCount, resolvedCount));
    const bool lastDay = end.month() == 12 && end.day() == 31;
    return finish(PeriodPreset::yearToDate, PeriodSource::rolling, end.startOfYear(), end,
                  lastDay ? PeriodCompleteness::full : PeriodCompleteness::partial, metadata, asOf);
}

TemporalResult<ResolvedPeriod> PeriodFactory::samePriorYear(const LocalDate& asOf,
                                                            const ResolvedPeriod& period) {
    const QString operation = operationFor(PeriodPreset::samePriorYear);
    const InclusiveDateRange& range = period.range();
    if (range.start().year() <= 1) {
        return temporalRejected(TemporalFailureCode::dateOutOfRange, operation);
    }
    const TemporalResult<ClampedLocalDate> start =
        range.start().withYearClamped(range.start().year() - 1, operation);
    if (!start) {
        return std::unexpected(start.error());
    }
    const TemporalResult<ClampedLocalDate> end =
        range.end().withYearClamped(range.end().year() - 1, operation);
    if (!end) {
        return std::unexpected(end.error());
    }
    const bool clamped = start->clamped() || end->clamped();
    const std::int64_t referenceCount = range.inclusiveDateCount();
    const std::int64_t resolvedCount = start->date().daysUntil(end->date()) + 1;
    const EquivalentElapsedMetadata metadata(range.end(), end->date(), clamped, clamped,
                                             referenceCount, resolvedCount,
                                             relationOf(referenceCount, resolvedCount));
    return finish(PeriodPreset::samePriorYear, period.source(), start->date(), end->date(),
                  period.completeness(), metadata, asOf);
}

TemporalResult<ResolvedPeriod> PeriodFactory::priorEqualDateCount(const LocalDate& asOf,
                                                                  const ResolvedPeriod& period) {
    const QString operation = operationFor(PeriodPreset::priorEqualDateCount);
    const InclusiveDateRange& range = period.range();
    const TemporalResult<LocalDate> end = range.start().addDays(-1, operation);
    if (!end) {
        return std::unexpected(end.error());
    }
    const TemporalResult<LocalDate> start =
        end->addDays(-range.start().daysUntil(range.end()), operation);
    if (!start) {
        return std::unexpected(start.error());
    }
    const std::int64_t count = range.inclusiveDateCount();
    const EquivalentElapsedMetadata metadata(range.end(), *end, false, false, count, count,
                                             ElapsedDateCountRelation::equal);
    return finish(PeriodPreset::priorEqualDateCount, period.source(), *start, *end,
                  period.completeness(), metadata, asOf);
}

}  // namespace corvel::engine
