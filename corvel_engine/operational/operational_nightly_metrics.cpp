// Nightly accommodation revenue.

#include "corvel_engine/operational/operational_metrics_builders.h"

namespace corvel::engine::operational_metrics {

namespace {

struct NightlyAggregate {
    std::optional<Money> money;
    NightlyAccommodationCoverage coverage;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<QByteArray> decisions;
};

Built<NightlyAggregate> nightlyAccommodationAggregate(
    const Context& ctx, const QList<NightlyAccommodationLine>& lines) {
    NightlyAggregate aggregate;
    QSet<QString> seen;
    QSet<NightlyAccommodationProvenance> provenances;
    base::BigInteger sum = 0;
    for (const NightlyAccommodationLine& line : lines) {
        if (seen.contains(line.lineId())) {
            aggregate.decisions.append(
                decisionText(base::JsonObject{{"input_kind", "nightly_accommodation_line"},
                                              {"line_id", line.lineId()},
                                              {"included", false},
                                              {"reason", "duplicate"}}));
            continue;
        }
        seen.insert(line.lineId());
        const bool inPeriod = ctx.period.contains(line.nightDate());
        const bool inScope =
            line.portfolioId() == ctx.scope.portfolioId() && ctx.propertyInScope(line.propertyId());
        const bool archived = line.propertyArchived() && ctx.excludeArchived;
        const bool accepted = line.state() == State::accepted;
        const bool included = inPeriod && inScope && !archived && accepted;
        if (included) {
            if (line.amount().currencyCode() != ctx.request.currency()) {
                return rejected(Code::currencyMismatch, "nightly_accommodation_sum",
                                {line.lineId()});
            }
            sum += toBigInt(line.amount().minorUnits());
            provenances.insert(line.provenance());
        }
        const TraceReason traceReason = included ? TraceReason::includedDirect
                                        : line.state() == State::rolledBack
                                            ? TraceReason::excludedDuplicate
                                            : TraceReason::excludedUnconfirmed;
        auto trace = makeTrace({.calculationVersion = ctx.version,
                                .effectiveDate = line.nightDate(),
                                .identity = ContributionIdentity::direct,
                                .propertyId = line.propertyId(),
                                .reason = traceReason,
                                .recordId = line.lineId(),
                                .recordType = "nightly_accommodation_line",
                                .importIds = line.importIds(),
                                .signedAmount = line.amount(),
                                .sourceIds = line.sourceIds(),
                                .stayIds = {line.stayId()}});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (included ? aggregate.included : aggregate.excluded).append(std::move(*trace));
        QString reason;
        if (included) {
            reason = QStringLiteral("included_") + base::enumText(line.provenance());
        } else {
            reason = exclusionReason(inPeriod, inScope, archived, base::enumText(line.state()));
        }
        aggregate.decisions.append(
            decisionText(base::JsonObject{{"input_kind", "nightly_accommodation_line"},
                                          {"line_id", line.lineId()},
                                          {"stay_id", line.stayId()},
                                          {"night_date", isoDateText(line.nightDate())},
                                          {"included", included},
                                          {"reason", reason}}));
    }
    const ScalarResult<Money> money = Money::fromBigIntMinorUnits(
        ctx.request.currency(), sum, QStringLiteral("nightly_accommodation_sum"));
    if (!money) {
        return rejected(Code::overflow, "nightly_accommodation_sum");
    }
    const NightlyAccommodationCoverage requested = ctx.request.nightlyAccommodationCoverage();
    if (requested == NightlyAccommodationCoverage::incomplete ||
        requested == NightlyAccommodationCoverage::unknown || provenances.isEmpty()) {
        aggregate.coverage = requested;
    } else if (requested == NightlyAccommodationCoverage::mixed || provenances.size() > 1) {
        aggregate.coverage = NightlyAccommodationCoverage::mixed;
    } else {
        switch (*provenances.begin()) {
            case NightlyAccommodationProvenance::exact:
                aggregate.coverage = NightlyAccommodationCoverage::exact;
                break;
            case NightlyAccommodationProvenance::userConfirmedExact:
                aggregate.coverage = NightlyAccommodationCoverage::userConfirmedExact;
                break;
            case NightlyAccommodationProvenance::derived:
                aggregate.coverage = NightlyAccommodationCoverage::derived;
                break;
        }
    }
    if (aggregate.coverage != NightlyAccommodationCoverage::incomplete &&
        aggregate.coverage != NightlyAccommodationCoverage::unknown) {
        aggregate.money = *money;
    }
    return aggregate;
}

}  // namespace

Built<BuildResult> nightlyAccommodationRate(const Context& ctx, const StayAggregate& booked,
                                            const QList<NightlyAccommodationLine>& lines) {
    const Built<NightlyAggregate> nightly = nightlyAccommodationAggregate(ctx, lines);
    if (!nightly) {
        return std::unexpected(nightly.error());
    }
    BuildResult result;
    result.included = nightly->included + booked.included;
    result.excluded = nightly->excluded + booked.excluded;
    result.decisions = {nightly->decisions, booked.decisions};
    const NightlyAccommodationCoverage requested = ctx.request.nightlyAccommodationCoverage();
    if (booked.incomplete) {
        result.quality = QStringLiteral("missing_booked_nights");
        result.notices = {notice("missing_booked_nights", "missing_booked_nights")};
    } else if (requested != NightlyAccommodationCoverage::incomplete &&
               requested != NightlyAccommodationCoverage::unknown && nightly->money) {
        if (booked.count == 0) {
            result.quality = QStringLiteral("not_applicable");
            result.notices = {notice("not_applicable", "zero_booked_nights")};
        } else {
            FinanceContractResult<MoneyPerCountFinancialValue> value =
                MoneyPerCountFinancialValue::create(booked.count, *nightly->money,
                                                    MetricUnit::moneyPerNight);
            if (!value) {
                return rejected(Code::invalidResult, "operational_money_per_count");
            }
            result.value = *value;
            result.quality = nightlyCoverageQualityCode(nightly->coverage);
            if (nightly->coverage == NightlyAccommodationCoverage::mixed) {
                result.notices.append(notice("nightly_mixed", "mixed_nightly_revenue"));
            }
            result.assumptions.append(assumption("night_date_attribution"));
        }
    } else {
        result.quality = QStringLiteral("nightly_incomplete");
        result.notices = {notice("nightly_incomplete", "incomplete_nightly_revenue")};
    }
    return result;
}

}  // namespace corvel::engine::operational_metrics
