#include "corvel_data/tables/date_tag_assignment_row.h"
#include "corvel_data/tables/date_tag_row.h"
#include "corvel_data/tables/property_group_scope_row.h"
#include "corvel_data/tests/tables/analysis_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::date_tag_rows_cases {
namespace {

using namespace testing;

const QString tagListing = typedRowsId(10);
const QString tagId = typedRowsId(600);

DateTagRow::Fields tagFields() {
    return {.id = tagId,
            .portfolioId = typedRowsPortfolio,
            .stableTagId = QStringLiteral("festival"),
            .displayName = QStringLiteral("Festival"),
            .notes = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

DateTagAssignmentRow::Fields assignmentFields() {
    return {.id = typedRowsId(610),
            .portfolioId = typedRowsPortfolio,
            .dateTagId = tagId,
            .localDate = QStringLiteral("2025-07-14"),
            .scopeKind = QStringLiteral("property"),
            .targetId = tagListing,
            .createdAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

template <class Edit>
AnalysisWrite tag(Edit edit) {
    return analysisRowInsert<DateTagRow>(tagFields(), edit);
}

template <class Edit>
AnalysisWrite assignment(Edit edit) {
    return analysisRowInsert<DateTagAssignmentRow>(assignmentFields(), edit);
}

const auto asIs = [](auto&) {};

const AnalysisRowsCase tagCases[] = {
    {"Canonical", {}, tag(asIs), analysisAccepted},
    {"UpperCaseId", {}, tag([](auto& t) { t.id = t.id.toUpper(); }), analysisRefused},
    {"StableKeyOf2",
     {},
     tag([](auto& t) { t.stableTagId = analysisText(2, u'a'); }),
     analysisRefused},
    {"StableKeyOf64",
     {},
     tag([](auto& t) { t.stableTagId = analysisText(64, u'a'); }),
     analysisAccepted},
    {"StableKeyOf65",
     {},
     tag([](auto& t) { t.stableTagId = analysisText(65, u'a'); }),
     analysisRefused},
    {"SameStableKeyAsAnArchivedTag",
     {tag([](auto& t) { t.archivedAt = typedRowsInstant; })},
     tag([](auto& t) { t.id = typedRowsId(601); }),
     analysisRefused},
    {"EmptyName", {}, tag([](auto& t) { t.displayName = QString(); }), analysisRefused},
    {"NotesOf1000", {}, tag([](auto& t) { t.notes = analysisText(1000); }), analysisAccepted},
    {"NotesOf1001", {}, tag([](auto& t) { t.notes = analysisText(1001); }), analysisRefused},
    {"RenamingActive",
     {tag(asIs)},
     analysisStatement("UPDATE date_tags SET display_name = 'Fair'"),
     analysisAccepted},
};

const AnalysisRowsCase assignmentCases[] = {
    {"OnTheListing", {tag(asIs)}, assignment(asIs), analysisAccepted},
    {"ThirtiethOfFebruary",
     {tag(asIs)},
     assignment([](auto& a) { a.localDate = QStringLiteral("2025-02-30"); }),
     analysisRefused},
    {"SingleDigitMonth",
     {tag(asIs)},
     assignment([](auto& a) { a.localDate = QStringLiteral("2025-7-14"); }),
     analysisRefused},
    {"LeapDay",
     {tag(asIs)},
     assignment([](auto& a) { a.localDate = QStringLiteral("2024-02-29"); }),
     analysisAccepted},
    {"PortfolioWithTarget",
     {tag(asIs)},
     assignment([](auto& a) { a.scopeKind = QStringLiteral("portfolio"); }),
     analysisRefused},
    {"SelectedProperties",
     {tag(asIs)},
     assignment([](auto& a) { a.scopeKind = QStringLiteral("selectedProperties"); }),
     analysisRefused},
    {"OfAnArchivedTag",
     {tag([](auto& t) { t.archivedAt = typedRowsInstant; })},
     assignment(asIs),
     "date_tag_invalid"},
    {"OfAMissingGroup",
     {tag(asIs)},
     assignment([](auto& a) { a.scopeKind = QStringLiteral("propertyGroup"); }),
     "date_tag_scope_invalid"},
    {"SecondActiveOfTheSlot",
     {tag(asIs), assignment(asIs)},
     assignment([](auto& a) { a.id = typedRowsId(611); }),
     analysisRefused},
    {"SecondAfterTheFirstIsArchived",
     {tag(asIs), assignment(asIs),
      analysisStatement(
          "UPDATE date_tag_assignments SET archived_at = '2025-03-02T10:00:00.000Z'")},
     assignment([](auto& a) { a.id = typedRowsId(611); }),
     analysisAccepted},
    {"ClearingAnArchive",
     {tag(asIs), assignment([](auto& a) { a.archivedAt = typedRowsInstant; })},
     analysisStatement("UPDATE date_tag_assignments SET archived_at = NULL"),
     "date_tag_assignment_history_immutable"},
};

class DateTagRowsTest : public TypedRowsTest,
                        public ::testing::WithParamInterface<AnalysisRowsCase> {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(tagListing))));
    }
};

TEST_P(DateTagRowsTest, IsAcceptedOrRefusedByTheSchema) {
    expectAnalysisOutcome(db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tags, DateTagRowsTest, ::testing::ValuesIn(tagCases), analysisCaseName);
INSTANTIATE_TEST_SUITE_P(Assignments, DateTagRowsTest, ::testing::ValuesIn(assignmentCases),
                         analysisCaseName);

QStringList dateTagColumnNames(const ColumnValues& values) {
    QStringList names;
    for (const auto& [name, value] : values) {
        names << name;
    }
    return names;
}

TEST(DateTagCompanions, InsertValidationNamesTheMissingRequiredFieldsOnly) {
    DateTagRowsCompanion::Slots unnamed;
    unnamed.id = tagId;
    unnamed.portfolioId = typedRowsPortfolio;
    unnamed.stableTagId = QStringLiteral("festival");
    unnamed.createdAt = typedRowsInstant;
    unnamed.updatedAt = typedRowsInstant;
    const DateTagRowsCompanion companion(unnamed);
    const TypedTable& table = DateTagRowsTable::instance();

    EXPECT_EQ(table.validateIntegrity(companion, true).failingFields(),
              QStringList{QStringLiteral("displayName")});
    EXPECT_TRUE(table.validateIntegrity(companion, false).isValid());

    DateTagRowsCompanion::Slots archiving;
    archiving.archivedAt = std::optional<QString>();
    EXPECT_EQ(dateTagColumnNames(DateTagRowsCompanion(archiving).columnValues()),
              QStringList{QStringLiteral("archived_at")});
    EXPECT_EQ(DateTagRowsCompanion(archiving).columnValues().front().second, SqlValue(nullptr));
}

TEST(DateTagCompanions, InsertFormLeavesTheNullableColumnsAbsent) {
    const DateTagRowsCompanion plain = DateTagRowsCompanion::insert(
        tagId, typedRowsPortfolio, QStringLiteral("festival"), QStringLiteral("Festival"),
        typedRowsInstant, typedRowsInstant);
    EXPECT_EQ(dateTagColumnNames(plain.columnValues()),
              (QStringList{"id", "portfolio_id", "stable_tag_id", "display_name", "created_at",
                           "updated_at"}));
    EXPECT_TRUE(DateTagRowsTable::instance().validateIntegrity(plain, true).isValid());
    const DateTagRowsCompanion noted = DateTagRowsCompanion::insert(
        tagId, typedRowsPortfolio, QStringLiteral("festival"), QStringLiteral("Festival"),
        typedRowsInstant, typedRowsInstant, std::optional<QString>(QStringLiteral("Busy")));
    EXPECT_EQ(dateTagColumnNames(noted.columnValues()).indexOf(QStringLiteral("notes")), 4);
}

class DateTagReadTest : public TypedRowsTest {};

TEST_F(DateTagReadTest, CompanionWritesReadBackAsRows) {
    written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(tagListing))));
    written(insertCompanion(
        db, DateTagRowsCompanion::insert(tagId, typedRowsPortfolio, QStringLiteral("festival"),
                                         QStringLiteral("Festival"), typedRowsInstant,
                                         typedRowsInstant)));
    DateTagAssignmentRowsCompanion::Slots all;
    all.id = typedRowsId(610);
    all.portfolioId = typedRowsPortfolio;
    all.dateTagId = tagId;
    all.localDate = QStringLiteral("2025-07-14");
    all.scopeKind = QStringLiteral("portfolio");
    all.targetId = std::optional<QString>();
    all.createdAt = typedRowsInstant;
    all.archivedAt = std::optional<QString>();
    written(insertCompanion(db, DateTagAssignmentRowsCompanion(all)));

    const auto tags = resultRows("SELECT * FROM date_tags");
    ASSERT_EQ(tags.size(), 1);
    const auto readTag = DateTagRowsTable::instance().map(tags[0]);
    ASSERT_TRUE(readTag.has_value());
    EXPECT_EQ(*readTag, DateTagRow(tagFields()));

    const auto assignments = resultRows("SELECT * FROM date_tag_assignments");
    ASSERT_EQ(assignments.size(), 1);
    const auto readAssignment = DateTagAssignmentRowsTable::instance().map(assignments[0]);
    ASSERT_TRUE(readAssignment.has_value());
    EXPECT_EQ(readAssignment->scopeKind(), QStringLiteral("portfolio"));
    EXPECT_EQ(readAssignment->targetId(), std::nullopt);
    EXPECT_EQ(readAssignment->dateTagId(), tagId);
}

}  // namespace
}  // namespace corvel::data::date_tag_rows_cases
