#include "corvel_data/tables/saved_comparison_row.h"
#include "corvel_data/tables/saved_ranking_row.h"
#include "corvel_data/tests/tables/analysis_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::saved_analysis_rows_cases {
namespace {

using namespace testing;

SavedComparisonRow::Fields comparisonFields() {
    return {.id = typedRowsId(300),
            .portfolioId = typedRowsPortfolio,
            .displayName = QStringLiteral("Summer against last summer"),
            .periodAPresetId = QStringLiteral("custom"),
            .periodAStart = QStringLiteral("2025-06-01"),
            .periodAEndExclusive = QStringLiteral("2025-09-01"),
            .periodBPresetId = QStringLiteral("custom"),
            .periodBStart = QStringLiteral("2024-06-01"),
            .periodBEndExclusive = QStringLiteral("2024-09-01"),
            .scopeKind = QStringLiteral("portfolio"),
            .selectionJson = QStringLiteral("{\"metric\":\"net_income\"}"),
            .metricIdsJson = QStringLiteral("[\"net_income\"]"),
            .categoryIdsJson = QStringLiteral("[]"),
            .basisId = QStringLiteral("cash"),
            .provenanceFiltersJson = QStringLiteral("[\"all_canonical\"]"),
            .dateTagIdsJson = QStringLiteral("[]"),
            .partialPeriods = false,
            .equivalentPeriods = true,
            .configurationVersion = 1,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

SavedRankingRow::Fields rankingFields() {
    return {.id = typedRowsId(310),
            .portfolioId = typedRowsPortfolio,
            .displayName = QStringLiteral("Best listings"),
            .entityTypeId = QStringLiteral("property"),
            .periodPresetId = QStringLiteral("last_year"),
            .periodStart = QStringLiteral("2024-01-01"),
            .periodEndExclusive = QStringLiteral("2025-01-01"),
            .metricId = QStringLiteral("net_income"),
            .categoryId = std::nullopt,
            .basisId = QStringLiteral("cash"),
            .directionId = QStringLiteral("descending"),
            .sharedCostHandlingId = QStringLiteral("allocated"),
            .tiePolicyId = QStringLiteral("shared_rank"),
            .unavailablePolicyId = QStringLiteral("last"),
            .overlapDisclosureJson = QStringLiteral("{}"),
            .configurationVersion = 1,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

template <class Edit>
AnalysisWrite comparison(Edit edit) {
    return analysisRowInsert<SavedComparisonRow>(comparisonFields(), edit);
}

template <class Edit>
AnalysisWrite ranking(Edit edit) {
    return analysisRowInsert<SavedRankingRow>(rankingFields(), edit);
}

const auto asIs = [](auto&) {};

const AnalysisRowsCase comparisonCases[] = {
    {"Canonical", {}, comparison(asIs), analysisAccepted},
    {"SelectionAsList",
     {},
     comparison([](auto& c) { c.selectionJson = QStringLiteral("[]"); }),
     analysisRefused},
    {"SelectionOver4096",
     {},
     comparison([](auto& c) {
         c.selectionJson = QStringLiteral("{\"a\":\"%1\"}").arg(analysisText(4090));
     }),
     analysisRefused},
    {"NoMetric",
     {},
     comparison([](auto& c) { c.metricIdsJson = QStringLiteral("[]"); }),
     analysisRefused},
    {"EmptyFilterLists",
     {},
     comparison([](auto& c) { c.provenanceFiltersJson = QStringLiteral("[]"); }),
     analysisAccepted},
    {"ThirtiethOfFebruary",
     {},
     comparison([](auto& c) { c.periodAStart = QStringLiteral("2025-02-30"); }),
     analysisRefused},
    {"EndOnTheStart",
     {},
     comparison([](auto& c) { c.periodBEndExclusive = c.periodBStart; }),
     analysisRefused},
    {"AddressInCapitals",
     {},
     comparison([](auto& c) { c.selectionJson = QStringLiteral("{\"a\":\"HTTPS://x\"}"); }),
     analysisRefused},
    {"FormulaKey",
     {},
     comparison([](auto& c) { c.selectionJson = QStringLiteral("{\"formula\":1}"); }),
     analysisRefused},
    {"FormulaInsideAWord",
     {},
     comparison([](auto& c) { c.selectionJson = QStringLiteral("{\"a\":\"reformulated\"}"); }),
     analysisAccepted},
    {"CreatedWithoutZ",
     {},
     comparison([](auto& c) { c.createdAt = QStringLiteral("2025-03-01T10:00:00.000"); }),
     analysisRefused},
    {"CapitalScopeKind",
     {},
     comparison([](auto& c) { c.scopeKind = QStringLiteral("Portfolio"); }),
     analysisRefused},
    {"UnknownPortfolio",
     {},
     comparison([](auto& c) { c.portfolioId = typedRowsId(999); }),
     analysisRefused},
    {"DeletingItsPortfolio",
     {comparison(asIs)},
     analysisStatement("DELETE FROM portfolios WHERE id = '01890a5d-ac96-7000-8000-000000000001'"),
     analysisRefused},
};

const AnalysisRowsCase rankingCases[] = {
    {"Canonical", {}, ranking(asIs), analysisAccepted},
    {"WithCategory",
     {},
     ranking([](auto& r) { r.categoryId = QStringLiteral("cleaning"); }),
     analysisAccepted},
    {"EmptyCategory", {}, ranking([](auto& r) { r.categoryId = QString(); }), analysisRefused},
    {"SidewaysDirection",
     {},
     ranking([](auto& r) { r.directionId = QStringLiteral("sideways"); }),
     analysisRefused},
    {"DisclosureAsList",
     {},
     ranking([](auto& r) { r.overlapDisclosureJson = QStringLiteral("[]"); }),
     analysisRefused},
    {"CalculatedTotal",
     {},
     ranking([](auto& r) { r.overlapDisclosureJson = QStringLiteral("{\"calculated_total\":1}"); }),
     analysisRefused},
    {"VersionZero", {}, ranking([](auto& r) { r.configurationVersion = 0; }), analysisRefused},
};

class SavedAnalysisRowsTest : public TypedRowsTest,
                              public ::testing::WithParamInterface<AnalysisRowsCase> {};

TEST_P(SavedAnalysisRowsTest, IsAcceptedOrRefusedByTheSchema) {
    expectAnalysisOutcome(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Comparisons, SavedAnalysisRowsTest, ::testing::ValuesIn(comparisonCases),
                         analysisCaseName);
INSTANTIATE_TEST_SUITE_P(Rankings, SavedAnalysisRowsTest, ::testing::ValuesIn(rankingCases),
                         analysisCaseName);

class SavedAnalysisReadTest : public TypedRowsTest {};

TEST_F(SavedAnalysisReadTest, RowsReadBackEqualToWhatWasWritten) {
    SavedComparisonRow::Fields archived = comparisonFields();
    archived.archivedAt = QStringLiteral("2025-04-01T10:00:00.000001Z");
    const SavedComparisonRow comparisonRow(archived);
    const SavedRankingRow rankingRow(rankingFields());
    written(insertRow(db, comparisonRow));
    written(insertRow(db, rankingRow));

    const QList<ResultRow> comparisons = resultRows("SELECT * FROM saved_comparisons");
    ASSERT_EQ(comparisons.size(), 1);
    const auto readComparison = SavedComparisonRowsTable::instance().map(comparisons[0]);
    ASSERT_TRUE(readComparison.has_value());
    EXPECT_EQ(*readComparison, comparisonRow);
    EXPECT_TRUE(readComparison->equivalentPeriods());
    EXPECT_EQ(readComparison->archivedAt(), archived.archivedAt);

    const QList<ResultRow> rankings =
        resultRows("SELECT " + SavedRankingRowsTable::instance().selectColumns(u"r") +
                   " FROM saved_rankings r");
    ASSERT_EQ(rankings.size(), 1);
    const auto readRanking = SavedRankingRowsTable::instance().map(rankings[0], u"r");
    ASSERT_TRUE(readRanking.has_value());
    EXPECT_EQ(*readRanking, rankingRow);
    EXPECT_EQ(readRanking->categoryId(), std::nullopt);
    EXPECT_FALSE(SavedRankingRowsTable::instance().map(rankings[0]).has_value());
}

}  // namespace
}  // namespace corvel::data::saved_analysis_rows_cases
