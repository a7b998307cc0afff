#include "corvel_engine/stage_a/building_cost_calculator.h"

#include "corvel_domain/buildings/building_cost_review.h"
#include "corvel_domain/buildings/shared_building_configuration.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QString>

using namespace corvel;

namespace {

constexpr int buildingCostBenchPeriods = 2400;
constexpr int buildingCostBenchListings = 12;

domain::DomainId buildingCostBenchId(int n) {
    return domain::DomainId::parse(
               QStringLiteral("01900000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')))
        .value();
}

domain::LocalDate buildingCostBenchDate(const QDate& date) {
    return domain::LocalDate::parse(date.toString(Qt::ISODate)).value();
}

// A 1,000 m² building of twelve flats and common space, re-measured in 2020, and a bill of
// 2,400 daily periods from 2018 across the change, each with its own amount.
struct BuildingCostBenchInput {
    domain::SharedBuildingConfiguration configuration;
    domain::BuildingCostReview review;
};

domain::BuildingLayout buildingCostBenchLayout(int id, int revision, const domain::LocalDate& from,
                                               std::int64_t flatArea) {
    QList<domain::BuildingSpace> spaces;
    QList<domain::BuildingPropertyMapping> mappings;
    for (int i = 0; i < buildingCostBenchListings; ++i) {
        spaces.append(domain::BuildingSpace(buildingCostBenchId(100 + i),
                                            QStringLiteral("Flat %1").arg(i + 1),
                                            flatArea + 1'117 * i));
        mappings.append(domain::BuildingPropertyMapping(buildingCostBenchId(200 + i),
                                                        {buildingCostBenchId(100 + i)}));
    }
    return domain::BuildingLayout::create(buildingCostBenchId(id), revision, from, true, 1'000'000,
                                          domain::AreaUnit::squareMeters, spaces, mappings, true)
        .value();
}

BuildingCostBenchInput buildingCostBenchInput() {
    const QDate first(2018, 1, 1);
    const QDate change(2020, 3, 1);
    domain::SharedBuildingConfiguration configuration =
        domain::SharedBuildingConfiguration::create(
            buildingCostBenchId(1), buildingCostBenchId(2), buildingCostBenchId(3),
            QStringLiteral("USD"), 2, buildingCostBenchId(4),
            domain::Instant::fromMicrosecondsSinceEpoch(1'700'000'000'000'000),
            {buildingCostBenchLayout(5, 1, domain::initialPropertyAreaDate(), 60'000),
             buildingCostBenchLayout(6, 2, buildingCostBenchDate(change), 62'500)})
            .value();
    QList<domain::DomainId> listings;
    for (int i = 0; i < buildingCostBenchListings; ++i) {
        listings.append(buildingCostBenchId(200 + i));
    }
    QList<domain::BuildingCostSlice> slices;
    std::int64_t total = 0;
    for (int i = 0; i < buildingCostBenchPeriods; ++i) {
        const domain::LocalDate day = buildingCostBenchDate(first.addDays(i));
        const std::int64_t amount = 1'000 + (i * 7'919) % 5'003;
        total += amount;
        slices.append(
            domain::BuildingCostSlice::create(day, day, amount, listings, i % 3 == 0).value());
    }
    domain::BuildingCostReview review =
        domain::BuildingCostReview::create(
            buildingCostBenchId(7), buildingCostBenchId(8), buildingCostBenchId(2), 1, 2, 1, total,
            QStringLiteral("USD"), buildingCostBenchDate(first),
            buildingCostBenchDate(first.addDays(buildingCostBenchPeriods - 1)), slices)
            .value();
    return {std::move(configuration), std::move(review)};
}

// The whole calculation of a 2,400-period bill: layouts, area bases, one building-area split
// per period and the plan's checks. Asked to take under one second.
void BM_BuildingCostPlan2400Periods(benchmark::State& state) {
    const BuildingCostBenchInput input = buildingCostBenchInput();
    for (auto _ : state) {
        auto plan = engine::calculateBuildingCost(input.review, input.configuration);
        if (!plan) {
            state.SkipWithError("the bench bill was refused");
            break;
        }
        benchmark::DoNotOptimize(plan);
    }
}

}  // namespace

BENCHMARK(BM_BuildingCostPlan2400Periods)->Unit(benchmark::kMillisecond);
