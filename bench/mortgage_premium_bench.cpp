#include "corvel_domain/mortgage/mortgage_category_amount.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_premium_schedule.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <ctime>

using namespace corvel;
using namespace corvel::engine;

namespace {

// A schedule is built for every yearly document of a report while the user waits; the
// longest coverage a schedule accepts must stay well inside that wait.
constexpr double premiumGoalSeconds = 0.050;

domain::LocalDate premiumBenchDate(const char* text) {
    return domain::LocalDate::parse(QString::fromLatin1(text)).value();
}

// 1200 policy months from the 15th: every policy month is cut by a month boundary, so every
// calendar month adds two fractions, and the amount leaves a remainder to hand out.
domain::MortgageCategoryAmount premiumLongestCoverage() {
    return domain::MortgageCategoryAmount(
        123456789, domain::MortgageCostCategory::propertyInsurance, premiumBenchDate("2100-01-14"),
        premiumBenchDate("2000-01-15"), domain::MortgageAmountEvidence::reportedCost,
        domain::DomainId::parse(u"01890a5d-ac96-774b-bcce-b302099a8057").value(),
        QStringLiteral("policy"));
}

// CPU time of this thread, in seconds: the machine is shared.
double premiumThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// "of_goal" is the time of one schedule over the 50 ms goal; the goal is below 1.
void BM_MortgagePremiumSchedule1200Months(benchmark::State& state) {
    const domain::MortgageCategoryAmount amount = premiumLongestCoverage();
    const double start = premiumThreadSeconds();
    for (auto _ : state) {
        std::optional<MortgagePremiumSchedule> schedule =
            MortgagePremiumSchedule::forYearlyCost(amount);
        benchmark::DoNotOptimize(schedule);
    }
    const double each = (premiumThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1201);
    state.counters["of_goal"] = each / premiumGoalSeconds;
}
BENCHMARK(BM_MortgagePremiumSchedule1200Months)->Unit(benchmark::kMillisecond);

}  // namespace
