#include "corvel_engine/catalog/financial_metric_catalog.h"
#include "corvel_engine/tests/compact_json.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::engine {
namespace {

using corvel::engine::fixtures::compact;

TEST(FinancialMetricCatalogTest, LookupIsExact) {
    const FinanceContractResult<FinancialMetricDefinition> gross =
        FinancialMetricCatalog::lookup(u"gross_revenue");
    ASSERT_TRUE(gross.has_value());
    EXPECT_EQ(*gross, FinancialMetricCatalog::all().front());
    for (const char16_t* id : {u"GROSS_REVENUE", u"Gross_revenue", u"", u"gross_revenue "}) {
        EXPECT_EQ(FinancialMetricCatalog::lookup(id).error(),
                  FinanceContractFailure(FinanceContractFailureCode::unknownMetric,
                                         "financial_metric_lookup"));
    }
}

TEST(FinancialMetricCatalogTest, JsonFormsOfAQuotientAndAPlainMetric) {
    EXPECT_EQ(
        compact(FinancialMetricCatalog::lookup(u"operating_margin")->toJson()),
        QByteArray(R"({"metric_id":"operating_margin","authority_owner":"SECTION-05",)"
                   R"("unit":"ratio","supported_bases":["recorded_cost","rental_use_allocation"],)"
                   R"("comparison_supported":true,"ranking_supported":true,)"
                   R"("quality_required":true,"numerator_metric_id":"operating_result",)"
                   R"("denominator_metric_id":"gross_revenue","requires_category_id":false,)"
                   R"("section05_may_calculate":true,)"
                   R"("label_key":"finance.metric.operating_margin.label",)"
                   R"("help_key":"finance.metric.operating_margin.help"})"));
    EXPECT_EQ(compact(FinancialMetricCatalog::lookup(u"tax_record_readiness")->toJson()),
              QByteArray(R"({"metric_id":"tax_record_readiness","authority_owner":"SECTION-12",)"
                         R"("unit":"ratio","supported_bases":["basis_independent"],)"
                         R"("comparison_supported":true,"ranking_supported":true,)"
                         R"("quality_required":true,"numerator_metric_id":null,)"
                         R"("denominator_metric_id":null,"requires_category_id":false,)"
                         R"("section05_may_calculate":false,)"
                         R"("label_key":"finance.metric.tax_record_readiness.label",)"
                         R"("help_key":"finance.metric.tax_record_readiness.help"})"));
}

TEST(FinancialMetricCatalogTest, HoldsThirtyFourConsistentDefinitions) {
    const QList<FinancialMetricDefinition>& all = FinancialMetricCatalog::all();
    ASSERT_EQ(all.size(), 34);
    QSet<QString> ids;
    QStringList foreign;
    QStringList withCategory;
    for (const FinancialMetricDefinition& definition : all) {
        SCOPED_TRACE(definition.metricId().toStdString());
        ids.insert(definition.metricId());
        EXPECT_FALSE(definition.supportedBases().isEmpty());
        // A quotient names both parts, and both are catalog metrics.
        EXPECT_EQ(definition.numeratorMetricId().has_value(),
                  definition.denominatorMetricId().has_value());
        if (definition.numeratorMetricId()) {
            EXPECT_TRUE(FinancialMetricCatalog::lookup(*definition.numeratorMetricId()));
            EXPECT_TRUE(FinancialMetricCatalog::lookup(*definition.denominatorMetricId()));
        }
        const bool ownedHere = definition.authorityOwner() == QStringLiteral("SECTION-05");
        EXPECT_EQ(definition.section05MayCalculate(), ownedHere);
        if (!ownedHere) {
            foreign.append(definition.metricId() + "@" + definition.authorityOwner());
        }
        if (definition.requiresCategoryId()) {
            withCategory.append(definition.metricId());
        }
    }
    EXPECT_EQ(ids.size(), 34);
    EXPECT_EQ(foreign, (QStringList{"receipt_document_coverage@SECTION-10/12",
                                    "unreviewed_item_count@SECTION-09/12",
                                    "tax_record_readiness@SECTION-12"}));
    EXPECT_EQ(withCategory,
              (QStringList{"selected_category_cost", "selected_category_cost_per_booked_night"}));
}

TEST(FinancialMetricCatalogTest, UnitsAndBasesOfTheMetricsEnginesDependOn) {
    struct Case {
        const char16_t* id;
        MetricUnit unit;
        QList<FinancialBasis> bases;
    };
    using B = FinancialBasis;
    const Case cases[] = {
        {u"gross_revenue", MetricUnit::money, {B::basisIndependent}},
        {u"platform_fees", MetricUnit::money, {B::recordedCost, B::rentalUseAllocation}},
        {u"capital_outlays", MetricUnit::money, {B::recordedCost}},
        {u"recorded_cash_movement", MetricUnit::money, {B::recordedCost}},
        {u"booked_nights", MetricUnit::count, {B::basisIndependent}},
        {u"average_stay_length", MetricUnit::ratio, {B::basisIndependent}},
        {u"accommodation_revenue_per_booked_night",
         MetricUnit::moneyPerNight,
         {B::basisIndependent}},
        {u"total_guest_revenue_per_booked_night", MetricUnit::moneyPerNight, {B::basisIndependent}},
        {u"cleaning_cost_per_completed_stay",
         MetricUnit::moneyPerStay,
         {B::recordedCost, B::rentalUseAllocation}},
        {u"shared_unallocated_costs", MetricUnit::money, {B::recordedCost}},
        {u"rental_use_allocated_costs", MetricUnit::money, {B::rentalUseAllocation}},
        {u"incomplete_allocation_count", MetricUnit::count, {B::basisIndependent}},
    };
    for (const Case& c : cases) {
        const FinancialMetricDefinition definition = FinancialMetricCatalog::lookup(c.id).value();
        SCOPED_TRACE(definition.metricId().toStdString());
        EXPECT_EQ(definition.unit(), c.unit);
        EXPECT_EQ(definition.supportedBases(), c.bases);
    }
    // Every operational metric is a catalog metric this engine may calculate.
    for (const char16_t* id :
         {u"operating_margin", u"tracked_net_margin", u"booked_nights", u"completed_stays",
          u"average_stay_length", u"accommodation_revenue_per_booked_night",
          u"total_guest_revenue_per_booked_night", u"operating_cost_per_booked_night",
          u"tracked_net_per_booked_night", u"cleaning_cost", u"cleaning_cost_per_completed_stay",
          u"cleaning_cost_per_booked_night", u"selected_category_cost",
          u"selected_category_cost_per_booked_night", u"shared_unallocated_costs",
          u"rental_use_allocated_costs", u"incomplete_allocation_count"}) {
        EXPECT_TRUE(FinancialMetricCatalog::lookup(id)->section05MayCalculate());
    }
}

}  // namespace
}  // namespace corvel::engine
