#pragma once

#include "corvel_engine/api/deterministic_canonical_financial_api_v1.h"

#include <QString>

namespace brimwell::desktop {

// What the desktop asks the finance engine for in one capture.
struct DesktopFinancialInputs {
    QString resultSetId;
    QString fixtureVersion;
    corvel::engine::FinancialMetricQueryBatch metricBatch;
    corvel::engine::FinancialOperationalMetricQueryBatch operationalBatch;
    corvel::engine::FinancialChartSeriesQueryBatch chartBatch;
};

// The metric and operational results of one capture, as one result set.
struct DesktopFinancialSnapshot {
    corvel::engine::FinancialResultSet resultSet;
};

// The fixed fictional inputs of the sample workspace, built anew on each call. Throws
// std::logic_error if the engine refuses one of them, which its rules never do.
DesktopFinancialInputs sampleFinancialInputs();

}  // namespace brimwell::desktop
