#include "corvel_domain/analysis_configuration_models/date_tag_records.h"
#include "corvel_domain/analysis_configuration_models/local_metric_target_record.h"
#include "corvel_domain/analysis_configuration_models/persisted_analysis_scope.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::date;

using test_values::kAt;

LocalMetricTargetRecord::Fields targetFields() {
    return {.id = id(1),
            .portfolioId = id(2),
            .metricId = "occupancy_rate",
            .scope = ManagementScopeDescriptor::property(id(3)),
            .dimension = TargetDimension::month(7),
            .valueNumerator = 125,
            .valueScale = 100,
            .valueKind = TargetValueKind::decimalRate,
            .effectivePeriod = EffectiveDatePeriod(date("2024-01-01"), std::nullopt),
            .createdAt = kAt};
}

TEST(LocalMetricTargetRecordTest, ValueIsNumeratorOverScale) {
    const auto target = LocalMetricTargetRecord::create(targetFields());
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->value(), base::BigRational(5, 4));
    EXPECT_DOUBLE_EQ(target->value().toDouble(), 1.25);

    auto large = targetFields();
    large.valueNumerator = std::numeric_limits<std::int64_t>::min();
    large.valueScale = LocalMetricTargetRecord::kMaximumValueScale;
    const auto extreme = LocalMetricTargetRecord::create(large);
    ASSERT_TRUE(extreme.has_value());
    EXPECT_EQ(extreme->value(),
              base::BigRational(base::BigInteger("-9223372036854775808"), 1'000'000'000));
}

TEST(LocalMetricTargetRecordTest, RefusesBadScaleCurrencyAndScope) {
    struct Case {
        const char* field;
        std::function<void(LocalMetricTargetRecord::Fields&)> change;
    };
    const std::vector<Case> cases{
        {"valueScale", [](auto& f) { f.valueScale = 0; }},
        {"valueScale", [](auto& f) { f.valueScale = 1'000'000'001; }},
        {"currencyCode", [](auto& f) { f.valueKind = TargetValueKind::monetary; }},
        {"currencyCode", [](auto& f) { f.currencyCode = "usd"; }},
        {"metricId", [](auto& f) { f.metricId = ""; }},
        {"scope",
         [](auto& f) { f.scope = ManagementScopeDescriptor::selectedProperties({id(3)}); }},
    };
    for (const Case& c : cases) {
        auto fields = targetFields();
        c.change(fields);
        const auto result = LocalMetricTargetRecord::create(fields);
        ASSERT_FALSE(result.has_value()) << c.field;
        EXPECT_EQ(result.error().name(), QString::fromLatin1(c.field));
    }
    auto monetary = targetFields();
    monetary.valueKind = TargetValueKind::monetary;
    monetary.currencyCode = QStringLiteral("EUR");
    EXPECT_TRUE(LocalMetricTargetRecord::create(monetary).has_value());
}

DateTagAssignmentRecord assignment(int assignmentId, const ManagementScopeDescriptor& scope,
                                   const char* day, bool archived = false) {
    return *DateTagAssignmentRecord::create(
        {.id = id(assignmentId),
         .portfolioId = id(2),
         .dateTagId = id(50),
         .localDate = date(day),
         .scope = scope,
         .createdAt = kAt,
         .archivedAt = archived ? std::optional(kAt) : std::nullopt});
}

TEST(DateTagAssignmentTest, OneActiveAssignmentPerTagDayAndScope) {
    const auto property = ManagementScopeDescriptor::property(id(3));
    const auto first = assignment(10, property, "2024-07-04");
    const auto second = assignment(11, property, "2024-07-04");
    EXPECT_EQ(activeDateTagAssignmentConflict({first}, second), id(10));
    // The same record saved again is no collision with itself.
    EXPECT_EQ(activeDateTagAssignmentConflict({first}, first), std::nullopt);
    // Another day, another target or the portfolio scope are other slots.
    EXPECT_EQ(activeDateTagAssignmentConflict({first}, assignment(12, property, "2024-07-05")),
              std::nullopt);
    EXPECT_EQ(
        activeDateTagAssignmentConflict(
            {first}, assignment(13, ManagementScopeDescriptor::property(id(4)), "2024-07-04")),
        std::nullopt);
    EXPECT_EQ(
        activeDateTagAssignmentConflict(
            {first}, assignment(14, ManagementScopeDescriptor::propertyGroup(id(3)), "2024-07-04")),
        std::nullopt);
    // Once the first is archived the second is accepted.
    const auto archivedFirst = assignment(10, property, "2024-07-04", true);
    EXPECT_EQ(activeDateTagAssignmentConflict({archivedFirst}, second), std::nullopt);

    EXPECT_FALSE(DateTagAssignmentRecord::create(
                     {.id = id(15),
                      .portfolioId = id(2),
                      .dateTagId = id(50),
                      .localDate = date("2024-07-04"),
                      .scope = ManagementScopeDescriptor::selectedProperties({id(3)}),
                      .createdAt = kAt})
                     .has_value());
    EXPECT_FALSE(DateTagRecord::create({.id = id(50),
                                        .portfolioId = id(2),
                                        .stableTagId = "festival",
                                        .displayName = "",
                                        .createdAt = kAt,
                                        .updatedAt = kAt})
                     .has_value());
}

TEST(PersistedAnalysisScopeTest, RebuildsOnlyPortfolioGroupAndPropertyScopes) {
    const auto portfolio = analysisScopeFromPersisted(u"portfolio", std::nullopt);
    ASSERT_TRUE(portfolio.has_value());
    EXPECT_EQ(portfolio->kind(), ManagementScopeKind::portfolio);
    const auto group = analysisScopeFromPersisted(u"propertyGroup", id(7).text());
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->kind(), ManagementScopeKind::propertyGroup);
    EXPECT_EQ(group->targetId(), id(7));

    const auto unsupported = QStringLiteral("unsupported_persisted_scope");
    for (const auto& [kind, target] :
         {std::pair{u"selectedProperties", std::optional(id(7).text())},
          std::pair{u"property_group", std::optional(id(7).text())},
          std::pair{u"portfolio", std::optional(id(7).text())},
          std::pair{u"property", std::optional<QString>()}}) {
        const auto result = analysisScopeFromPersisted(kind, target);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), unsupported);
    }
    const auto badId = analysisScopeFromPersisted(u"property", QStringLiteral("not-an-id"));
    ASSERT_FALSE(badId.has_value());
    EXPECT_EQ(badId.error().message(), QStringLiteral("Invalid canonical UUIDv7 domain ID."));
}

}  // namespace
}  // namespace corvel::domain
