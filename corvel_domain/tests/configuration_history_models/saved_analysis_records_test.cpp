#include "corvel_domain/configuration_history_models/saved_analysis_records.h"

#include "corvel_domain/tests/configuration_history_models/config_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::domain {
namespace {

using namespace config_fixtures;

SaveComparisonCommand::Fields comparisonFields() {
    return {.context = context(),
            .displayName = "Summer vs last summer",
            .periodAPresetId = "custom",
            .periodAStart = "2024-06-01",
            .periodAEndExclusive = "2024-09-01",
            .periodBPresetId = "custom",
            .periodBStart = "2023-06-01",
            .periodBEndExclusive = "2023-09-01",
            .scopeKind = DashboardBindingKind::portfolio,
            .selectionJson = "{}",
            .metricIdsJson = R"(["net_income","occupancy"])",
            .categoryIdsJson = "[]",
            .basisId = "rental_use",
            .provenanceFiltersJson = "[]",
            .dateTagIdsJson = "[]",
            .partialPeriods = true};
}

TEST(SavedComparisonTest, SaveCommandChecksPeriodsAndJsonLists) {
    ASSERT_TRUE(SaveComparisonCommand::create(comparisonFields()).has_value());
    struct Case {
        const char* field;
        std::function<void(SaveComparisonCommand::Fields&)> change;
    };
    const std::vector<Case> cases{
        {"periodA", [](auto& f) { f.periodAEndExclusive = f.periodAStart; }},
        {"periodB", [](auto& f) { f.periodBStart = "2023-02-30"; }},
        {"periodBPresetId", [](auto& f) { f.periodBPresetId = ""; }},
        {"metricIdsJson", [](auto& f) { f.metricIdsJson = R"({"a":1})"; }},
        {"dateTagIdsJson", [](auto& f) { f.dateTagIdsJson = "[1,"; }},
        {"selectionJson", [](auto& f) { f.selectionJson = ""; }},
        {"displayName", [](auto& f) { f.displayName = "  "; }},
        {"configurationVersion", [](auto& f) { f.configurationVersion = 0; }},
    };
    for (const Case& c : cases) {
        auto fields = comparisonFields();
        c.change(fields);
        const auto result = SaveComparisonCommand::create(fields);
        ASSERT_FALSE(result.has_value()) << c.field;
        EXPECT_EQ(result.error().name(), QString::fromLatin1(c.field));
    }
}

TEST(SavedComparisonTest, RecordAndSmallCommands) {
    const auto record = SavedComparisonRecord::create({.id = id(4),
                                                       .portfolioId = id(1),
                                                       .displayName = "Q1",
                                                       .periodAPresetId = "calendar_month",
                                                       .periodAStart = "2024-01-01",
                                                       .periodAEndExclusive = "2024-02-01",
                                                       .periodBPresetId = "calendar_month",
                                                       .periodBStart = "2023-01-01",
                                                       .periodBEndExclusive = "2023-02-01",
                                                       .scopeKind = DashboardBindingKind::property,
                                                       .selectionJson = R"({"id":"x"})",
                                                       .metricIdsJson = "[]",
                                                       .categoryIdsJson = "[]",
                                                       .basisId = "recorded_cost",
                                                       .provenanceFiltersJson = "[]",
                                                       .dateTagIdsJson = "[]",
                                                       .configurationVersion = 2,
                                                       .createdAt = kAt,
                                                       .updatedAt = kAt,
                                                       .archivedAt = kAt});
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->fields().scopeKind, DashboardBindingKind::property);

    EXPECT_TRUE(RenameSavedComparisonCommand::create({.context = context(),
                                                      .comparisonId = id(4),
                                                      .expectedUpdatedAt = kAt,
                                                      .newName = "Renamed"})
                    .has_value());
    EXPECT_FALSE(
        RenameSavedComparisonCommand::create(
            {.context = context(), .comparisonId = id(4), .expectedUpdatedAt = kAt, .newName = ""})
            .has_value());
    EXPECT_TRUE(DeleteSavedComparisonCommand::create(
                    {.context = context(), .comparisonId = id(4), .expectedUpdatedAt = kAt})
                    .has_value());
    EXPECT_TRUE(SetSavedComparisonArchivedCommand::create({.context = context(),
                                                           .comparisonId = id(4),
                                                           .expectedUpdatedAt = kAt,
                                                           .archived = false})
                    .has_value());
    EXPECT_FALSE(DuplicateSavedComparisonCommand::create(
                     {.context = context(), .sourceComparisonId = id(4), .copyName = ""})
                     .has_value());
}

TEST(SavedRankingRecordTest, ChecksIdsPeriodAndDisclosure) {
    SavedRankingRecord::Fields fields{.id = id(6),
                                      .portfolioId = id(1),
                                      .displayName = "Best listings",
                                      .entityTypeId = "property",
                                      .periodPresetId = "calendar_year",
                                      .periodStart = "2024-01-01",
                                      .periodEndExclusive = "2025-01-01",
                                      .metricId = "net_income",
                                      .basisId = "rental_use",
                                      .directionId = "descending",
                                      .sharedCostHandlingId = "allocated",
                                      .tiePolicyId = "stable_id",
                                      .unavailablePolicyId = "last",
                                      .overlapDisclosureJson = "[]",
                                      .createdAt = kAt,
                                      .updatedAt = kAt};
    ASSERT_TRUE(SavedRankingRecord::create(fields).has_value());
    auto emptyCategory = fields;
    emptyCategory.categoryId = QString();
    EXPECT_EQ(SavedRankingRecord::create(emptyCategory).error().name(),
              QStringLiteral("categoryId"));
    auto backwards = fields;
    backwards.periodEndExclusive = "2023-12-31";
    EXPECT_EQ(SavedRankingRecord::create(backwards).error().name(), QStringLiteral("period"));
}

}  // namespace
}  // namespace corvel::domain
