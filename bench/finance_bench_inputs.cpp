#include "finance_bench_inputs.h"

#include "corvel_engine/version/calculation_version_registry.h"

#include <random>

namespace corvel::bench {

using namespace corvel::engine;

namespace {

constexpr int kProperties = 50;

QString propertyId(int i) {
    return QStringLiteral("p%1").arg(i % kProperties);
}

}  // namespace

LocalDate day(int year, int month, int dayOfMonth) {
    return LocalDate::create(year, month, dayOfMonth).value();
}

const CurrencyCode& usd() {
    static const CurrencyCode code = CurrencyCode::parse("USD").value();
    return code;
}

// A portfolio's money records spread over the given years: rent, fees and
// costs, as entered or on one listing, a few of them unreviewed.
QList<CoreFinancialContribution> makeContributions(qsizetype n, int firstYear, int years) {
    std::mt19937 random(42);
    QList<CoreFinancialContribution> contributions;
    contributions.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        const int kind = static_cast<int>(i % 4);
        const bool direct = i % 3 == 0;
        const auto projection =
            ScopeContributionProjection::create(
                id,
                direct ? ScopeContributionIdentity::directProperty
                       : ScopeContributionIdentity::portfolioOriginal,
                QStringLiteral("r%1").arg(i), "pf1",
                {.propertyId = direct ? std::optional<QString>(propertyId(static_cast<int>(i)))
                                      : std::nullopt})
                .value();
        const LocalDate date =
            day(firstYear + static_cast<int>(random() % years), 1 + static_cast<int>(random() % 12),
                1 + static_cast<int>(random() % 28));
        const std::int64_t amount = 1000 + static_cast<std::int64_t>(random() % 100000);
        CoreFinancialContributionFields fields{
            .amount = Money::fromMinorUnits(usd(), amount).value(),
            .effectiveDate = date,
            .propertyArchived = false,
            .recordType = kind == 0 ? "income_record" : "expense_record",
            .projection = projection,
            .sourceIds = {QStringLiteral("src-%1").arg(i)},
            .state =
                i % 97 == 0 ? CoreContributionState::unreviewed : CoreContributionState::accepted,
            .treatmentId = kind == 0   ? "qualifying_rental_income"
                           : kind == 1 ? "platform_fee"
                                       : "operating_expense",
            .categoryId = kind >= 2 ? std::optional<QString>(QStringLiteral("cat-%1").arg(i % 9))
                                    : std::nullopt};
        if (kind == 0) {
            fields.revenueComponent = RevenueComponent::accommodation;
        }
        contributions.append(CoreFinancialContribution::create(std::move(fields)).value());
    }
    return contributions;
}

QList<OperationalStayRecord> makeStays(qsizetype n) {
    std::mt19937 random(7);
    const PropertyTimeZoneContext utc = PropertyTimeZoneContext::resolve({"UTC"}, "UTC").value();
    QList<OperationalStayRecord> stays;
    stays.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const LocalDate checkIn =
            day(2024, 1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
        const LocalDate checkOut = checkIn.addDays(1 + random() % 7).value();
        stays.append(OperationalStayRecord::create(
                         {.completedEligible = true,
                          .nightRange = StayNightRange::create(checkIn, checkOut, utc).value(),
                          .portfolioId = "pf1",
                          .propertyArchived = false,
                          .propertyId = propertyId(static_cast<int>(i)),
                          .sourceIds = {QStringLiteral("booking-%1").arg(i)},
                          .state = OperationalRecordState::accepted,
                          .stayId = QStringLiteral("s%1").arg(i)})
                         .value());
    }
    return stays;
}

FinancialMetricRequest metricRequest(const char* metricId, FinancialBasis basis,
                                     const LocalDate& start, const LocalDate& end) {
    QList<QString> properties;
    for (int i = 0; i < kProperties; ++i) {
        properties.append(propertyId(i));
    }
    const auto scope = ResolvedFinancialScope::create(
                           ArchiveRule::excludeArchived, false, "pf1", properties,
                           RequestedFinancialScope::create(FinancialScopeKind::portfolio).value())
                           .value();
    return FinancialMetricRequest::create(
               basis, CalculationVersionRegistry::lookupById(u"financial-metrics").value(),
               metricId, "bench-request",
               RequestedFinancialPeriod::create(PeriodPreset::custom, PeriodSource::fixed, end,
                                                start, end)
                   .value(),
               ResolvedPeriod::create(PeriodPreset::custom, PeriodSource::fixed,
                                      InclusiveDateRange::create(start, end).value(),
                                      PeriodCompleteness::full, std::nullopt, end)
                   .value(),
               scope)
        .value();
}

}  // namespace corvel::bench
