#include "corvel_base/json/json.h"
#include "corvel_data/tables/local_metric_target_row.h"
#include "corvel_data/tests/tables/analysis_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::local_metric_target_rows_cases {
namespace {

using namespace testing;

const QString targetListing = typedRowsId(10);

// A monetary portfolio target from 2025-01-01, open-ended.
LocalMetricTargetRow::Fields targetFields() {
    return {.id = typedRowsId(500),
            .portfolioId = typedRowsPortfolio,
            .metricId = QStringLiteral("net_income"),
            .scopeKind = QStringLiteral("portfolio"),
            .targetId = std::nullopt,
            .valueNumerator = 5000000,
            .valueScale = 100,
            .valueKind = QStringLiteral("monetary"),
            .currencyCode = QStringLiteral("USD"),
            .notes = std::nullopt,
            .sourceKind = QStringLiteral("user"),
            .effectiveFrom = QStringLiteral("2025-01-01"),
            .effectiveTo = std::nullopt,
            .createdAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

template <class Edit>
AnalysisWrite target(Edit edit) {
    return analysisRowInsert<LocalMetricTargetRow>(targetFields(), edit);
}

// The same series as targetFields, another id, over [from, to).
AnalysisWrite targetOver(int id, const char* from, const char* to) {
    return target([=](auto& t) {
        t.id = typedRowsId(id);
        t.effectiveFrom = QString::fromLatin1(from);
        t.effectiveTo = QString::fromLatin1(to);
    });
}

const auto asIs = [](auto&) {};

const AnalysisRowsCase targetCases[] = {
    {"Canonical", {}, target(asIs), analysisAccepted},
    {"PortfolioWithTarget",
     {},
     target([](auto& t) { t.targetId = targetListing; }),
     analysisRefused},
    {"PropertyWithoutTarget",
     {},
     target([](auto& t) { t.scopeKind = QStringLiteral("property"); }),
     analysisRefused},
    {"OfTheListing",
     {},
     target([](auto& t) {
         t.scopeKind = QStringLiteral("property");
         t.targetId = targetListing;
     }),
     analysisAccepted},
    {"SmallLetterCurrency",
     {},
     target([](auto& t) { t.currencyCode = QStringLiteral("usd"); }),
     analysisRefused},
    {"RateWithCurrency",
     {},
     target([](auto& t) { t.valueKind = QStringLiteral("decimalRate"); }),
     analysisRefused},
    {"ScaleZero", {}, target([](auto& t) { t.valueScale = 0; }), analysisRefused},
    {"ScaleOfAMilliard", {}, target([](auto& t) { t.valueScale = 1000000000; }), analysisAccepted},
    {"ScaleAboveAMilliard",
     {},
     target([](auto& t) { t.valueScale = 1000000001; }),
     analysisRefused},
    {"ThirtiethOfFebruary",
     {},
     target([](auto& t) { t.effectiveFrom = QStringLiteral("2025-02-30"); }),
     analysisRefused},
    {"LeapDay",
     {},
     target([](auto& t) { t.effectiveFrom = QStringLiteral("2024-02-29"); }),
     analysisAccepted},
    {"EndOnTheStart",
     {},
     target([](auto& t) { t.effectiveTo = QStringLiteral("2025-01-01"); }),
     analysisRefused},
    {"TouchingTheFirst",
     {targetOver(500, "2025-01-01", "2025-07-01")},
     targetOver(501, "2025-07-01", "2026-01-01"),
     analysisAccepted},
    {"OverlappingAnArchivedOneByADay",
     {targetOver(500, "2025-01-01", "2025-07-01"),
      analysisStatement(
          "UPDATE local_metric_targets SET archived_at = '2025-03-02T10:00:00.000Z'")},
     targetOver(501, "2025-06-30", "2026-01-01"),
     "target_interval_overlap"},
    {"ClosingAnOpenPeriod",
     {target(asIs)},
     analysisStatement("UPDATE local_metric_targets SET effective_to = '2025-07-01'"),
     analysisAccepted},
    {"MovingAClosedEnd",
     {targetOver(500, "2025-01-01", "2025-07-01")},
     analysisStatement("UPDATE local_metric_targets SET effective_to = '2025-08-01'"),
     "local_metric_targets_history_immutable"},
};

class LocalMetricTargetRowsTest : public TypedRowsTest,
                                  public ::testing::WithParamInterface<AnalysisRowsCase> {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(targetListing))));
    }
};

TEST_P(LocalMetricTargetRowsTest, IsAcceptedOrRefusedByTheSchema) {
    expectAnalysisOutcome(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Targets, LocalMetricTargetRowsTest, ::testing::ValuesIn(targetCases),
                         analysisCaseName);

class LocalMetricTargetReadTest : public TypedRowsTest {};

TEST_F(LocalMetricTargetReadTest, ReadsTheDeclaredColumnsAndLeavesTheDimensionToTheQuery) {
    const LocalMetricTargetRow row(targetFields());
    written(insertRow(db, row));

    const QList<ResultRow> rows = resultRows("SELECT * FROM local_metric_targets");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("dimension_kind")), SqlValue(QStringLiteral("overall")));
    EXPECT_EQ(rows[0].value(QStringLiteral("dimension_key")), SqlValue(nullptr));
    const auto read = LocalMetricTargetRowsTable::instance().map(rows[0]);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, row);
    EXPECT_EQ(read->valueNumerator(), 5000000);
    EXPECT_FALSE(read->toJson().contains(QStringLiteral("dimensionKind")));
}

}  // namespace
}  // namespace corvel::data::local_metric_target_rows_cases
