#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_resolver.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QString>

using namespace corvel;

namespace {

constexpr int mortgageReportingBenchKeys = 100;

domain::DomainId mortgageReportingBenchId(int n) {
    return domain::DomainId::parse(
               QStringLiteral("01900000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')))
        .value();
}

domain::LocalDate mortgageReportingBenchDate(const QDate& date) {
    return domain::LocalDate::parse(date.toString(Qt::ISODate)).value();
}

struct MortgageReportingBenchInput {
    QList<engine::MortgageReportingAnnualConfirmation> confirmations;
    QList<engine::MortgageReportingExpectation> expectations;
    QList<engine::MortgageReportingPayment> payments;
    engine::MortgageReportingPeriod period;
};

// A hundred loans of one property with a whole-year expectation each, their statements'
// payments spread over 2024, and one current confirmation of the first half-year per loan.
MortgageReportingBenchInput mortgageReportingBenchInput(int payments) {
    const QDate first(2024, 1, 1);
    const engine::MortgageReportingPeriod year(mortgageReportingBenchDate(first),
                                               mortgageReportingBenchDate(QDate(2024, 12, 31)));
    const engine::MortgageReportingPeriod half(mortgageReportingBenchDate(first),
                                               mortgageReportingBenchDate(QDate(2024, 6, 30)));
    MortgageReportingBenchInput input{{}, {}, {}, year};
    const int perKey = payments / mortgageReportingBenchKeys;
    int next = 1000;
    for (int k = 0; k < mortgageReportingBenchKeys; ++k) {
        const engine::MortgageReportingKey key(
            mortgageReportingBenchId(1), domain::MortgageCostCategory::interest,
            QStringLiteral("USD"), mortgageReportingBenchId(10 + k));
        input.expectations.append(engine::MortgageReportingExpectation(key, year));
        const domain::DomainId source = mortgageReportingBenchId(next++);
        const domain::DomainId confirmation = mortgageReportingBenchId(next++);
        input.confirmations.append(engine::MortgageReportingAnnualConfirmation(
            source, 1, 1, key, half, 600'000, 300'000, true, confirmation, {}));
        for (int p = 0; p < perKey; ++p) {
            input.payments.append(engine::MortgageReportingPayment(
                mortgageReportingBenchId(next++), 1, key,
                mortgageReportingBenchDate(first.addDays((p * 366LL) / perKey)), 10'000 + p, 5'000,
                std::nullopt));
        }
    }
    return input;
}

void BM_MortgageReportingResolve(benchmark::State& state) {
    const MortgageReportingBenchInput input =
        mortgageReportingBenchInput(static_cast<int>(state.range(0)));
    const engine::MortgageReportingResolver resolver;
    for (auto _ : state) {
        auto result = resolver.resolve(input.confirmations, {}, input.expectations, {},
                                       input.payments, input.period);
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

// 10,000 payments with 100 confirmations, and ten times the payments to show the growth.
BENCHMARK(BM_MortgageReportingResolve)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
