#include "corvel_engine/tests/ranking/ranking_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

void expectRefused(const RankingOutcome<RankingRequest>& outcome, RankingFailureCode code,
                   const QList<QString>& safeIds = {}) {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), RankingFailure(code, "ranking_request_create", safeIds))
        << outcome.error().toString().toStdString();
}

RankingOutcome<RankingEntityInput> named(const QString& name) {
    return RankingEntityInput::create(false, name, QStringLiteral("p1"), {}, std::nullopt);
}

}  // namespace

TEST(RankingEntityInputTest, NamesAreTrimmedCheckedAndNormalised) {
    EXPECT_TRUE(named(QString(120, u'x')).has_value());
    EXPECT_EQ(
        named(QString(121, u'x')).error(),
        RankingFailure(RankingFailureCode::invalidRequest, "ranking_entity_input_create", {"p1"}));
    EXPECT_FALSE(named(QStringLiteral("   ")).has_value());
    EXPECT_FALSE(named(QStringLiteral("Sea\tView")).has_value());
    EXPECT_FALSE(named(QStringLiteral("Sea") + QChar(127)).has_value());

    const RankingEntityInput spaced = named(QStringLiteral("  Big   House ")).value();
    EXPECT_EQ(spaced.displayName(), QStringLiteral("Big   House"));
    EXPECT_EQ(spaced.normalizedSortName(), QStringLiteral("big house"));
    const RankingEntityInput noBreak = named(QStringLiteral("Sea") + QChar(0xA0) + "View").value();
    EXPECT_EQ(noBreak.normalizedSortName(), QStringLiteral("sea view"));

    EXPECT_EQ(RankingEntityInput::create(false, QStringLiteral("x"), QStringLiteral("bad id"), {},
                                         std::nullopt)
                  .error()
                  .safeIds(),
              QList<QString>{});
    EXPECT_FALSE(RankingEntityInput::create(false, QStringLiteral("x"), QStringLiteral("g1"),
                                            {QStringLiteral("p 1")}, std::nullopt)
                     .has_value());
    EXPECT_EQ(RankingEntityInput::create(
                  false, QStringLiteral("x"), QStringLiteral("g1"),
                  {QStringLiteral("p2"), QStringLiteral("p1"), QStringLiteral("p2")}, std::nullopt)
                  ->memberPropertyIds(),
              (QList<QString>{"p1", "p2"}));
}

TEST(RankingQualitySelectionTest, CodesMustBeKnownAndAreSorted) {
    EXPECT_EQ(RankingQualitySelection::create({"true_zero", "complete", "complete"})
                  ->includedQualityCodes(),
              (QList<QString>{"complete", "true_zero"}));
    const RankingFailure refused(RankingFailureCode::invalidRequest,
                                 "ranking_quality_selection_create");
    EXPECT_EQ(RankingQualitySelection::create({}).error(), refused);
    EXPECT_EQ(RankingQualitySelection::create({"complete", "fine"}).error(), refused);
}

TEST(RankingRequestTest, RefusesInTheDocumentedOrder) {
    const QList<EntityRecipe> two{{.id = "p1", .value = moneyValue(1)},
                                {.id = "p2", .value = moneyValue(2)}};
    expectRefused(rankingRequestFor(
                      {.entities = {},
                       .scope = scopeOf(FinancialScopeKind::selectedProperties, {"p1"}, {"p1"})}),
                  RankingFailureCode::duplicateEntity);
    expectRefused(rankingRequestFor(
                      {.entities = {{.id = "p1"}, {.id = "p1", .withResult = false}},
                       .scope = scopeOf(FinancialScopeKind::selectedProperties, {"p1"}, {"p1"})}),
                  RankingFailureCode::duplicateEntity);
    expectRefused(rankingRequestFor({.entities = two, .currencyCode = std::nullopt}),
                  RankingFailureCode::currencyMismatch);
    expectRefused(rankingRequestFor({.entities = {{.id = "p1", .value = countValue(3)}},
                                     .metricId = "booked_nights"}),
                  RankingFailureCode::currencyMismatch);
    const QList<EntityRecipe> noResults{{.id = "p1", .withResult = false},
                                      {.id = "p2", .withResult = false}};
    expectRefused(rankingRequestFor({.entities = noResults, .metricId = "platform_fees"}),
                  RankingFailureCode::unsupportedMetric, {"platform_fees"});
    expectRefused(rankingRequestFor({.entities = noResults, .metricId = "no_such_metric"}),
                  RankingFailureCode::unsupportedMetric, {"no_such_metric"});
    // Even one listing is ranked over a selected-listings scope.
    expectRefused(
        rankingRequestFor({.entities = {{.id = "p1", .value = moneyValue(1)}},
                           .scope = scopeOf(FinancialScopeKind::property, {"p1"}, {"p1"})}),
        RankingFailureCode::scopeMismatch);
    expectRefused(rankingRequestFor({.entities = two,
                                     .scope = scopeOf(FinancialScopeKind::selectedProperties,
                                                      {"p1", "p3"}, {"p1", "p3"})}),
                  RankingFailureCode::scopeMismatch);

    const RankingRequest valid = rankingRequestFor({.entities = two}).value();
    const RankingEntityInput sameResult =
        RankingEntityInput::create(false, QStringLiteral("Copy"), QStringLiteral("p3"), {},
                                   valid.entities()[0].metricResult())
            .value();
    QList<RankingEntityInput> duplicated = valid.entities();
    duplicated.append(sameResult);
    expectRefused(RankingRequest::create(FinancialBasis::basisIndependent, registered("ranking"),
                                         std::nullopt, currency(), RankingDirection::descending,
                                         duplicated, RankingEntityKind::property,
                                         QStringLiteral("gross_revenue"), valid.qualitySelection(),
                                         QStringLiteral("ranking-1"), valid.requestedPeriod(),
                                         valid.resolvedPeriod(), valid.resolvedScope()),
                  RankingFailureCode::duplicateResult);
    const auto withOverrides = [&](const RequestedFinancialPeriod& requested,
                                   const std::optional<QString>& category,
                                   const CalculationVersion& version, const QString& rankingId) {
        return RankingRequest::create(FinancialBasis::basisIndependent, version, category,
                                      currency(), RankingDirection::descending, valid.entities(),
                                      RankingEntityKind::property, QStringLiteral("gross_revenue"),
                                      valid.qualitySelection(), rankingId, requested,
                                      valid.resolvedPeriod(), valid.resolvedScope());
    };
    // The same preset and source resolved for another as-of date.
    const RequestedFinancialPeriod otherAsOf =
        RequestedFinancialPeriod::create(PeriodPreset::calendarMonth, PeriodSource::fixed,
                                         day("2024-06-30"))
            .value();
    expectRefused(
        withOverrides(otherAsOf, std::nullopt, registered("ranking"), QStringLiteral("ranking-1")),
        RankingFailureCode::periodMismatch);
    expectRefused(withOverrides(valid.requestedPeriod(), QStringLiteral("cleaning"),
                                registered("ranking"), QStringLiteral("ranking-1")),
                  RankingFailureCode::categoryMismatch, {"gross_revenue"});
    expectRefused(withOverrides(valid.requestedPeriod(), std::nullopt, registered("comparison"),
                                QStringLiteral("ranking-1")),
                  RankingFailureCode::calculationVersionMismatch);
    expectRefused(withOverrides(valid.requestedPeriod(), std::nullopt, registered("ranking"),
                                QStringLiteral("ranking 1")),
                  RankingFailureCode::malformedStableId);

    const QByteArray json = valid.toCanonicalJson();
    EXPECT_TRUE(
        json.startsWith(R"({"schema_version":"ranking-request-v1","ranking_id":"ranking-1",)"
                        R"("entity_kind":"property","requested_scope":{"kind":)"
                        R"("selected_properties","target_ids":["p1","p2"]},)"));
}

TEST(RankingRequestTest, GroupScopesAreNonAdditiveAndNameTheOverlaps) {
    const QList<EntityRecipe> sharing{{.id = "g1", .value = moneyValue(1), .members = {"p1", "p2"}},
                                    {.id = "g2", .value = moneyValue(2), .members = {"p1", "p3"}}};
    EXPECT_TRUE(rankingRequestFor({.entities = sharing, .kind = RankingEntityKind::propertyGroup})
                    .has_value());
    expectRefused(
        rankingRequestFor({.entities = sharing,
                           .kind = RankingEntityKind::propertyGroup,
                           .scope = scopeOf(FinancialScopeKind::selectedGroups, {"g1", "g2"},
                                            {"p1", "p2", "p3"}, {"g1", "g2"}, true)}),
        RankingFailureCode::scopeMismatch);

    const QList<EntityRecipe> apart{{.id = "g1", .value = moneyValue(1), .members = {"p1"}},
                                  {.id = "g2", .value = moneyValue(2), .members = {"p2"}}};
    EXPECT_TRUE(rankingRequestFor({.entities = apart, .kind = RankingEntityKind::propertyGroup})
                    ->resolvedScope()
                    .overlapPropertyIds()
                    .isEmpty());

    const QList<EntityRecipe> empty{{.id = "g1", .withResult = false},
                                  {.id = "g2", .value = moneyValue(2), .members = {"p2"}}};
    expectRefused(rankingRequestFor({.entities = empty,
                                     .kind = RankingEntityKind::propertyGroup,
                                     .scope = scopeOf(FinancialScopeKind::selectedGroups,
                                                      {"g1", "g2"}, {"p2"}, {"g1", "g2"}, true)}),
                  RankingFailureCode::scopeMismatch, {"g1"});
}
