#include "corvel_data/tables/tax_allocation_review_row.h"
#include "corvel_data/tables/tax_checklist_item_row.h"
#include "corvel_data/tables/tax_year_record_row.h"
#include "corvel_data/tests/tables/analysis_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::tax_review_rows_cases {
namespace {

using namespace testing;

const QString yearId = typedRowsId(700);

AnalysisWrite taxYear(int id, std::int64_t year, ColumnSlot<std::optional<QString>> notes = {}) {
    return [=](sqlite::Connection& db) {
        return insertCompanion(
            db, TaxYearRecordRowsCompanion::insert(typedRowsId(id), typedRowsPortfolio, year,
                                                   QStringLiteral("inProgress"), typedRowsInstant,
                                                   typedRowsInstant, notes));
    };
}

TaxChecklistItemRow::Fields itemFields() {
    return {.id = typedRowsId(710),
            .taxYearRecordId = yearId,
            .stableItemId = QStringLiteral("insurance_statement"),
            .displayLabel = QStringLiteral("Insurance statement"),
            .expectedDocumentKindId = std::nullopt,
            .state = QStringLiteral("expected"),
            .linkedAttachmentId = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

TaxAllocationReviewRow::Fields reviewFields() {
    return {.id = typedRowsId(720),
            .taxYearRecordId = yearId,
            .recordKindId = QStringLiteral("expense"),
            .recordId = typedRowsId(721),
            .state = QStringLiteral("pending"),
            .notes = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

template <class Edit>
AnalysisWrite item(Edit edit) {
    return analysisRowInsert<TaxChecklistItemRow>(itemFields(), edit);
}

template <class Edit>
AnalysisWrite review(Edit edit) {
    return analysisRowInsert<TaxAllocationReviewRow>(reviewFields(), edit);
}

const auto asIs = [](auto&) {};

const AnalysisRowsCase yearCases[] = {
    {"Year2000", {}, taxYear(700, 2000), analysisAccepted},
    {"Year2200", {}, taxYear(700, 2200), analysisAccepted},
    {"Year1999", {}, taxYear(700, 1999), analysisRefused},
    {"Year2201", {}, taxYear(700, 2201), analysisRefused},
    {"NotesOf2000", {}, taxYear(700, 2024, analysisText(2000)), analysisAccepted},
    {"NotesOf2001", {}, taxYear(700, 2024, analysisText(2001)), analysisRefused},
    {"EmptyNotes", {}, taxYear(700, 2024, QString()), analysisAccepted},
    {"SecondOfTheYear", {taxYear(700, 2024)}, taxYear(701, 2024), analysisRefused},
    {"UnknownReadiness",
     {},
     analysisRowInsert<TaxYearRecordRow>({.id = yearId,
                                          .portfolioId = typedRowsPortfolio,
                                          .taxYear = 2024,
                                          .notes = std::nullopt,
                                          .readinessState = QStringLiteral("done"),
                                          .createdAt = typedRowsInstant,
                                          .updatedAt = typedRowsInstant,
                                          .archivedAt = std::nullopt},
                                         asIs),
     analysisRefused},
};

const AnalysisRowsCase itemCases[] = {
    {"Expected", {taxYear(700, 2024)}, item(asIs), analysisAccepted},
    {"ReceivedWithoutDocument",
     {taxYear(700, 2024)},
     item([](auto& i) { i.state = QStringLiteral("received"); }),
     analysisRefused},
    {"MissingWithoutDocument",
     {taxYear(700, 2024)},
     item([](auto& i) { i.state = QStringLiteral("missing"); }),
     analysisAccepted},
    {"StableIdOf2",
     {taxYear(700, 2024)},
     item([](auto& i) { i.stableItemId = analysisText(2); }),
     analysisRefused},
    {"StableIdOf81",
     {taxYear(700, 2024)},
     item([](auto& i) { i.stableItemId = analysisText(81); }),
     analysisRefused},
    {"IdOfAnotherVariant",
     {taxYear(700, 2024)},
     item([](auto& i) { i.id = QStringLiteral("01890a5d-ac96-7000-c000-000000000710"); }),
     analysisRefused},
    {"UpdatedWithOffset",
     {taxYear(700, 2024)},
     item([](auto& i) { i.updatedAt = QStringLiteral("2025-03-01T10:00:00.000+00:00"); }),
     analysisRefused},
};

const AnalysisRowsCase reviewCases[] = {
    {"Pending", {taxYear(700, 2024)}, review(asIs), analysisAccepted},
    {"ShortRecordId",
     {taxYear(700, 2024)},
     review([](auto& r) { r.recordId = QStringLiteral("r1"); }),
     analysisRefused},
    {"AnyRecordIdOf36",
     {taxYear(700, 2024)},
     review([](auto& r) { r.recordId = analysisText(36); }),
     analysisAccepted},
    {"SecondOfTheRecord",
     {taxYear(700, 2024), review(asIs)},
     review([](auto& r) { r.id = typedRowsId(722); }),
     analysisRefused},
    {"VersionDigit4",
     {taxYear(700, 2024)},
     review([](auto& r) { r.id = QStringLiteral("01890a5d-ac96-4000-8000-000000000720"); }),
     analysisRefused},
};

class TaxReviewRowsTest : public TypedRowsTest,
                          public ::testing::WithParamInterface<AnalysisRowsCase> {};

TEST_P(TaxReviewRowsTest, IsAcceptedOrRefusedByTheSchema) {
    expectAnalysisOutcome(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Years, TaxReviewRowsTest, ::testing::ValuesIn(yearCases),
                         analysisCaseName);
INSTANTIATE_TEST_SUITE_P(ChecklistItems, TaxReviewRowsTest, ::testing::ValuesIn(itemCases),
                         analysisCaseName);
INSTANTIATE_TEST_SUITE_P(AllocationReviews, TaxReviewRowsTest, ::testing::ValuesIn(reviewCases),
                         analysisCaseName);

TEST(TaxReviewCompanions, InsertValidationNamesEachMissingRequiredField) {
    TaxAllocationReviewRowsCompanion::Slots partial;
    partial.id = typedRowsId(720);
    partial.taxYearRecordId = yearId;
    partial.createdAt = typedRowsInstant;
    partial.updatedAt = typedRowsInstant;
    const TaxAllocationReviewRowsCompanion companion(partial);
    EXPECT_EQ(
        TaxAllocationReviewRowsTable::instance().validateIntegrity(companion, true).failingFields(),
        (QStringList{"recordKindId", "recordId", "state"}));
}

class TaxReviewReadTest : public TypedRowsTest {};

TEST_F(TaxReviewReadTest, DeletingTheYearTakesItsRowsAlongAndRowsReadBack) {
    written(taxYear(700, 2024, QStringLiteral("Collect receipts"))(db));
    const TaxChecklistItemRow itemRow(itemFields());
    const TaxAllocationReviewRow reviewRow(reviewFields());
    written(insertRow(db, itemRow));
    written(insertRow(db, reviewRow));

    const auto years = resultRows("SELECT * FROM tax_year_records");
    ASSERT_EQ(years.size(), 1);
    const auto year = TaxYearRecordRowsTable::instance().map(years[0]);
    ASSERT_TRUE(year.has_value());
    EXPECT_EQ(year->taxYear(), 2024);
    EXPECT_EQ(year->notes(), QStringLiteral("Collect receipts"));
    const auto items = resultRows("SELECT * FROM tax_checklist_items");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(TaxChecklistItemRowsTable::instance().map(items[0]), itemRow);
    const auto reviews = resultRows("SELECT * FROM tax_allocation_reviews");
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(TaxAllocationReviewRowsTable::instance().map(reviews[0]), reviewRow);

    ok(db.exec("DELETE FROM tax_year_records"));
    EXPECT_TRUE(resultRows("SELECT id FROM tax_checklist_items").isEmpty());
    EXPECT_TRUE(resultRows("SELECT id FROM tax_allocation_reviews").isEmpty());
}

}  // namespace
}  // namespace corvel::data::tax_review_rows_cases
