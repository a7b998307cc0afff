#pragma once

#include "corvel_engine/contracts/financial_metric_request.h"
#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/operational/operational_stay_record.h"

#include <QList>

// Generated inputs shared by the finance benchmarks: a 50-listing portfolio's
// money records and stays, and the metric request over it.
namespace corvel::bench {

engine::LocalDate day(int year, int month, int dayOfMonth);
const engine::CurrencyCode& usd();
QList<engine::CoreFinancialContribution> makeContributions(qsizetype n, int firstYear, int years);
QList<engine::OperationalStayRecord> makeStays(qsizetype n);
engine::FinancialMetricRequest metricRequest(const char* metricId, engine::FinancialBasis basis,
                                             const engine::LocalDate& start,
                                             const engine::LocalDate& end);

}  // namespace corvel::bench
