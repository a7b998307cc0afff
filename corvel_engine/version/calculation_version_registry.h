#pragma once

#include "corvel_engine/version/calculation_version.h"

#include <QList>
#include <QStringView>

namespace corvel::engine {

// The twelve calculation versions the engine computes with, all at 1.0.0.
class CalculationVersionRegistry {
public:
    CalculationVersionRegistry() = delete;

    // Fixed order: money-types, apportionment, period-resolution,
    // scope-aggregation, stage-a-allocation, unique-rented-nights,
    // stage-b-rental-use, financial-metrics, comparison, nightly-allocation,
    // ranking, rate-analysis.
    static const QList<CalculationVersion>& all();

    // The version with exactly this calculation id, or
    // unknownMandatoryCalculation under "calculation_version_lookup_id".
    static VersionResult<CalculationVersion> lookupById(QStringView calculationId);

    static const CalculationVersion& moneyTypes();
    static const CalculationVersion& apportionment();
};

}  // namespace corvel::engine
