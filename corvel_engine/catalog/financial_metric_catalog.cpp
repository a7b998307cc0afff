#include "corvel_engine/catalog/financial_metric_catalog.h"

namespace corvel::engine {

using namespace Qt::StringLiterals;

const QList<FinancialMetricDefinition>& FinancialMetricCatalog::all() {
    using B = FinancialBasis;
    using U = MetricUnit;
    // Fields: id, owner, unit, bases, numerator, denominator, requires category,
    // section05 may calculate.
    static const QList<FinancialMetricDefinition> definitions{
        FinancialMetricDefinition(u"gross_revenue"_s, u"SECTION-05"_s, U::money,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"unitemized_revenue"_s, u"SECTION-05"_s, U::money,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"payout_only_income"_s, u"SECTION-05"_s, U::money,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"accommodation_revenue"_s, u"SECTION-05"_s, U::money,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"cleaning_fees_collected"_s, u"SECTION-05"_s, U::money,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"other_qualifying_income"_s, u"SECTION-05"_s, U::money,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"platform_fees"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"total_recorded_costs"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"operating_expenses"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"operating_result"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"financing_costs"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"tracked_net_after_recorded_costs"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"capital_outlays"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"recorded_cash_movement"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"operating_margin"_s, u"SECTION-05"_s, U::ratio,
                                  {B::recordedCost, B::rentalUseAllocation}, u"operating_result"_s,
                                  u"gross_revenue"_s, false, true),
        FinancialMetricDefinition(u"tracked_net_margin"_s, u"SECTION-05"_s, U::ratio,
                                  {B::recordedCost, B::rentalUseAllocation},
                                  u"tracked_net_after_recorded_costs"_s, u"gross_revenue"_s, false,
                                  true),
        FinancialMetricDefinition(u"booked_nights"_s, u"SECTION-05"_s, U::count,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"completed_stays"_s, u"SECTION-05"_s, U::count,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"average_stay_length"_s, u"SECTION-05"_s, U::ratio,
                                  {B::basisIndependent}, u"booked_nights"_s, u"completed_stays"_s,
                                  false, true),
        FinancialMetricDefinition(u"accommodation_revenue_per_booked_night"_s, u"SECTION-05"_s,
                                  U::moneyPerNight, {B::basisIndependent},
                                  u"accommodation_revenue"_s, u"booked_nights"_s, false, true),
        FinancialMetricDefinition(u"total_guest_revenue_per_booked_night"_s, u"SECTION-05"_s,
                                  U::moneyPerNight, {B::basisIndependent}, u"gross_revenue"_s,
                                  u"booked_nights"_s, false, true),
        FinancialMetricDefinition(u"operating_cost_per_booked_night"_s, u"SECTION-05"_s,
                                  U::moneyPerNight, {B::recordedCost, B::rentalUseAllocation},
                                  u"operating_expenses"_s, u"booked_nights"_s, false, true),
        FinancialMetricDefinition(u"tracked_net_per_booked_night"_s, u"SECTION-05"_s,
                                  U::moneyPerNight, {B::recordedCost, B::rentalUseAllocation},
                                  u"tracked_net_after_recorded_costs"_s, u"booked_nights"_s, false,
                                  true),
        FinancialMetricDefinition(u"cleaning_cost"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, false, true),
        FinancialMetricDefinition(u"cleaning_cost_per_completed_stay"_s, u"SECTION-05"_s,
                                  U::moneyPerStay, {B::recordedCost, B::rentalUseAllocation},
                                  u"cleaning_cost"_s, u"completed_stays"_s, false, true),
        FinancialMetricDefinition(u"cleaning_cost_per_booked_night"_s, u"SECTION-05"_s,
                                  U::moneyPerNight, {B::recordedCost, B::rentalUseAllocation},
                                  u"cleaning_cost"_s, u"booked_nights"_s, false, true),
        FinancialMetricDefinition(u"selected_category_cost"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost, B::rentalUseAllocation}, std::nullopt,
                                  std::nullopt, true, true),
        FinancialMetricDefinition(u"selected_category_cost_per_booked_night"_s, u"SECTION-05"_s,
                                  U::moneyPerNight, {B::recordedCost, B::rentalUseAllocation},
                                  u"selected_category_cost"_s, u"booked_nights"_s, true, true),
        FinancialMetricDefinition(u"shared_unallocated_costs"_s, u"SECTION-05"_s, U::money,
                                  {B::recordedCost}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"rental_use_allocated_costs"_s, u"SECTION-05"_s, U::money,
                                  {B::rentalUseAllocation}, std::nullopt, std::nullopt, false,
                                  true),
        FinancialMetricDefinition(u"receipt_document_coverage"_s, u"SECTION-10/12"_s, U::ratio,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, false),
        FinancialMetricDefinition(u"unreviewed_item_count"_s, u"SECTION-09/12"_s, U::count,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, false),
        FinancialMetricDefinition(u"incomplete_allocation_count"_s, u"SECTION-05"_s, U::count,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, true),
        FinancialMetricDefinition(u"tax_record_readiness"_s, u"SECTION-12"_s, U::ratio,
                                  {B::basisIndependent}, std::nullopt, std::nullopt, false, false),
    };
    return definitions;
}

FinanceContractResult<FinancialMetricDefinition> FinancialMetricCatalog::lookup(
    QStringView metricId) {
    for (const FinancialMetricDefinition& definition : all()) {
        if (definition.metricId() == metricId) {
            return definition;
        }
    }
    return financeContractRejected(FinanceContractFailureCode::unknownMetric,
                                   "financial_metric_lookup");
}

}  // namespace corvel::engine
