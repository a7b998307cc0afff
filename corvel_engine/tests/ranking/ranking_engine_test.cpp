#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/ranking/ranking_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

using corvel::engine::fixtures::compact;

QList<QString> idsOf(const RankingResult& result) {
    QList<QString> ids;
    for (const RankingRow& row : result.rows()) {
        ids.append(row.entityId);
    }
    return ids;
}

QList<std::optional<std::int64_t>> rankingRanks(const RankingResult& result) {
    QList<std::optional<std::int64_t>> ranks;
    for (const RankingRow& row : result.rows()) {
        ranks.append(row.rank);
    }
    return ranks;
}

bool hasNotice(const RankingRow& row, RankingNoticeCode code) {
    return std::any_of(row.notices.cbegin(), row.notices.cend(),
                       [&](const RankingNotice& notice) { return notice.code() == code; });
}

const RankingRow& rowOf(const RankingResult& result, const char* id) {
    for (const RankingRow& row : result.rows()) {
        if (row.entityId == QLatin1String(id)) {
            return row;
        }
    }
    throw std::runtime_error("no row");
}

// SHA-256 of the result's documented map, built as a tree and written whole.
QString documentedFingerprint(const RankingResult& result) {
    base::JsonArray rows;
    for (const RankingRow& row : result.rows()) {
        rows.append(row.toJson());
    }
    base::JsonArray warnings;
    for (const QString& code : result.warningCodes()) {
        warnings.append(code);
    }
    const base::JsonObject documented{
        {"result_id", result.resultId()},
        {"request", result.request().toJson()},
        {"quality", base::enumText(result.quality())},
        {"rows", rows},
        {"warning_codes", warnings},
    };
    return base::Sha256::hexDigest(base::writeCompactJson(base::JsonValue(documented)));
}

}  // namespace

TEST(RankingEngineTest, CompetitionRanksAndTiesInBothDirections) {
    const QList<EntityRecipe> entities{
        {.id = "p-a", .value = moneyValue(10)},
        {.id = "p-b", .name = "Zed house", .value = moneyValue(8)},
        {.id = "p-c", .name = "alpine loft", .value = moneyValue(8)},
        {.id = "p-d", .value = moneyValue(5)},
    };
    const RankingResult down = rank({.entities = entities}).value();
    EXPECT_EQ(idsOf(down), (QList<QString>{"p-a", "p-c", "p-b", "p-d"}));
    EXPECT_EQ(rankingRanks(down), (QList<std::optional<std::int64_t>>{1, 2, 2, 4}));
    EXPECT_FALSE(hasNotice(rowOf(down, "p-a"), RankingNoticeCode::competitionTie));
    EXPECT_TRUE(hasNotice(rowOf(down, "p-b"), RankingNoticeCode::competitionTie));
    EXPECT_TRUE(hasNotice(rowOf(down, "p-c"), RankingNoticeCode::competitionTie));
    EXPECT_FALSE(hasNotice(rowOf(down, "p-d"), RankingNoticeCode::competitionTie));
    EXPECT_EQ(down.quality(), RankingResultQuality::complete);
    EXPECT_EQ(down.warningCodes(),
              (QList<QString>{"competition_tie", "property_shared_costs_excluded"}));

    const RankingResult up =
        rank({.entities = entities, .direction = RankingDirection::ascending}).value();
    EXPECT_EQ(idsOf(up), (QList<QString>{"p-d", "p-c", "p-b", "p-a"}));
    EXPECT_EQ(rankingRanks(up), (QList<std::optional<std::int64_t>>{1, 2, 2, 4}));
    EXPECT_TRUE(hasNotice(rowOf(up, "p-c"), RankingNoticeCode::competitionTie));

    const base::JsonObject tied = rowOf(down, "p-b").toJson();
    EXPECT_EQ(compact(*tied.find(QStringLiteral("exact_value"))->toObject()),
              R"({"unit":"money","money":{"minor_units":"8","currency_code":"USD"}})");
    EXPECT_EQ(*tied.find(QStringLiteral("normalized_sort_name")), base::JsonValue("zed house"));
}

TEST(RankingEngineTest, MoneyPerNightComparesExactlyNotRounded) {
    // 100.00 over 3 nights against 66.67 over 2: both 33.33 rounded, yet the
    // second is larger (10000 x 2 < 6667 x 3).
    const RankingResult result = rank({.entities = {{.id = "p-a", .value = perNightValue(10000, 3)},
                                                    {.id = "p-b", .value = perNightValue(6667, 2)}},
                                       .metricId = "accommodation_revenue_per_booked_night"})
                                     .value();
    EXPECT_EQ(idsOf(result), (QList<QString>{"p-b", "p-a"}));
    EXPECT_EQ(rankingRanks(result), (QList<std::optional<std::int64_t>>{1, 2}));
    EXPECT_FALSE(hasNotice(result.rows().first(), RankingNoticeCode::competitionTie));
}

TEST(RankingEngineTest, UnrankableEntitiesStayAsRowsWithTheirReason) {
    const RankingResult result =
        rank({.entities =
                  {{.id = "p-live", .value = moneyValue(5)},
                   {.id = "p-arch", .name = "Archived", .value = moneyValue(50), .archived = true},
                   {.id = "p-none", .name = "None", .withResult = false},
                   {.id = "p-empty", .name = "Empty"},
                   {.id = "p-partial",
                    .name = "Partial",
                    .value = moneyValue(9),
                    .quality = "partial"}},
              .qualities = {"complete"}})
            .value();
    EXPECT_EQ(idsOf(result),
              (QList<QString>{"p-live", "p-arch", "p-empty", "p-none", "p-partial"}));
    EXPECT_EQ(result.quality(), RankingResultQuality::partial);
    const RankingRow& archived = rowOf(result, "p-arch");
    EXPECT_EQ(archived.availability, RankingRowAvailability::archivedExcluded);
    EXPECT_FALSE(archived.rank.has_value());
    EXPECT_FALSE(archived.exactValue.has_value());
    EXPECT_EQ(archived.sourceQuality->code(), QStringLiteral("complete"));
    EXPECT_EQ(archived.trace.sourceResultId, QStringLiteral("result-p-arch"));
    EXPECT_EQ(archived.trace.sourceResultFingerprintSha256->size(), 64);
    EXPECT_TRUE(hasNotice(archived, RankingNoticeCode::archivedEntityExcluded));
    EXPECT_EQ(rowOf(result, "p-none").availability, RankingRowAvailability::missingResult);
    EXPECT_FALSE(rowOf(result, "p-none").trace.sourceResultId.has_value());
    EXPECT_EQ(rowOf(result, "p-empty").availability, RankingRowAvailability::sourceUnavailable);
    EXPECT_EQ(rowOf(result, "p-partial").availability, RankingRowAvailability::qualityFiltered);
    EXPECT_EQ(result.warningCodes(),
              (QList<QString>{"archived_entity_excluded", "property_shared_costs_excluded",
                              "quality_filtered", "result_missing", "result_unavailable"}));

    const RankingResult nothing =
        rank({.entities = {{.id = "p-b", .withResult = false}, {.id = "p-a", .withResult = false}}})
            .value();
    EXPECT_EQ(nothing.quality(), RankingResultQuality::unavailable);
    EXPECT_EQ(idsOf(nothing), (QList<QString>{"p-a", "p-b"}));
    EXPECT_EQ(rankingRanks(nothing),
              (QList<std::optional<std::int64_t>>{std::nullopt, std::nullopt}));

    // An available row of partial quality makes the ranking partial.
    EXPECT_EQ(rank({.entities = {{.id = "p-a", .value = moneyValue(1), .quality = "partial"}}})
                  ->quality(),
              RankingResultQuality::partial);
}

TEST(RankingEngineTest, GroupsDiscloseSharedCostsAndOverlaps) {
    const FinancialTrace groupShared = trace("shared-1", ContributionIdentity::retainedShared,
                                             TraceReason::includedRetainedShared, std::nullopt);
    const FinancialTrace direct =
        trace("direct-1", ContributionIdentity::direct, TraceReason::includedDirect, "p1");
    const FinancialTrace higher = trace("portfolio-cost", ContributionIdentity::retainedShared,
                                        TraceReason::excludedSharedCost, std::nullopt);
    const RankingResult result =
        rank({.entities = {{.id = "g-a",
                            .value = moneyValue(100),
                            .members = {"p1", "p2"},
                            .contributions = {groupShared, direct},
                            .exclusions = {higher}},
                           {.id = "g-b", .value = moneyValue(70), .members = {"p1", "p3"}},
                           {.id = "g-c", .value = moneyValue(30), .members = {"p4"}}},
              .kind = RankingEntityKind::propertyGroup})
            .value();
    const RankingRow& a = rowOf(result, "g-a");
    EXPECT_EQ(a.groupOverlapDisclosure->overlapPropertyIds, QList<QString>{"p1"});
    EXPECT_TRUE(a.groupOverlapDisclosure->nonAdditive);
    EXPECT_TRUE(rowOf(result, "g-b").groupOverlapDisclosure->nonAdditive);
    EXPECT_FALSE(rowOf(result, "g-c").groupOverlapDisclosure->nonAdditive);
    EXPECT_FALSE(hasNotice(rowOf(result, "g-c"), RankingNoticeCode::groupOverlapNonadditive));
    EXPECT_TRUE(hasNotice(a, RankingNoticeCode::groupOverlapNonadditive));
    EXPECT_TRUE(hasNotice(a, RankingNoticeCode::higherLevelSharedCostsExcluded));
    EXPECT_EQ(a.sharedCostDisclosure.includedDirectGroupSharedRecordIds,
              QList<QString>{"shared-1"});
    EXPECT_EQ(a.sharedCostDisclosure.excludedSharedRecordIds, QList<QString>{"portfolio-cost"});
    EXPECT_TRUE(a.sharedCostDisclosure.directGroupSharedCostsIncluded);
    EXPECT_FALSE(a.sharedCostDisclosure.propertyUnallocatedSharedCostsExcluded);
    EXPECT_EQ(a.trace.contributionRecordIds, (QList<QString>{"direct-1", "shared-1"}));
    EXPECT_EQ(a.trace.exclusionRecordIds, QList<QString>{"portfolio-cost"});
    EXPECT_TRUE(
        result.warningCodes().contains(QStringLiteral("group_direct_shared_costs_included")));
    const base::JsonObject json = result.toJson();
    EXPECT_EQ(compact(*json.find(QStringLiteral("rows"))->toArray()->first().toObject())
                  .contains(R"("notices":[{"code":"group_direct_shared_costs_included",)"),
              true);

    // A group result holding a shared cost of one listing answers another scope.
    const FinancialTrace listingShared = trace("shared-2", ContributionIdentity::retainedShared,
                                               TraceReason::includedRetainedShared, "p1");
    const RankingOutcome<RankingResult> refused =
        rank({.entities = {{.id = "g-a",
                            .value = moneyValue(1),
                            .members = {"p1"},
                            .contributions = {listingShared}}},
              .kind = RankingEntityKind::propertyGroup});
    EXPECT_EQ(refused.error(), RankingFailure(RankingFailureCode::scopeMismatch,
                                              "ranking_source_validate", {"g-a", "result-g-a"}));
}

TEST(RankingEngineTest, SourceResultsMustAnswerTheRequest) {
    const RankingOutcome<RankingResult> otherPeriod =
        rank({.entities = {{.id = "p-a", .value = moneyValue(1)},
                           {.id = "p-b", .value = moneyValue(2), .period = monthPeriod(2)}}});
    EXPECT_EQ(otherPeriod.error(),
              RankingFailure(RankingFailureCode::periodMismatch, "ranking_source_validate",
                             {"p-b", "result-p-b"}));

    const FinancialTrace shared = trace("shared", ContributionIdentity::retainedShared,
                                        TraceReason::includedRetainedShared, std::nullopt);
    EXPECT_EQ(rank({.entities = {{.id = "p-a", .value = moneyValue(1), .contributions = {shared}}}})
                  .error()
                  .code(),
              RankingFailureCode::sharedCostViolation);
    const FinancialTrace foreign =
        trace("other", ContributionIdentity::direct, TraceReason::includedDirect, "p-z");
    EXPECT_EQ(
        rank({.entities = {{.id = "p-a", .value = moneyValue(1), .contributions = {foreign}}}})
            .error()
            .code(),
        RankingFailureCode::sharedCostViolation);

    // A result of another listing handed to this one.
    const RankingEntityInput stray =
        RankingEntityInput::create(
            false, QStringLiteral("Stray"), QStringLiteral("p-a"), {},
            metricResult({.scope = scopeOf(FinancialScopeKind::property, {"p-x"}, {"p-x"}),
                          .value = moneyValue(1)}))
            .value();
    const RankingRequest request =
        RankingRequest::create(
            FinancialBasis::basisIndependent, registered("ranking"), std::nullopt, currency(),
            RankingDirection::descending, {stray}, RankingEntityKind::property,
            QStringLiteral("gross_revenue"), RankingQualitySelection::create({"complete"}).value(),
            QStringLiteral("ranking-1"), requestedFor(monthPeriod(1)), monthPeriod(1),
            scopeOf(FinancialScopeKind::selectedProperties, {"p-a"}, {"p-a"}))
            .value();
    EXPECT_EQ(RankingEngine::calculate(request).error(),
              RankingFailure(RankingFailureCode::scopeMismatch, "ranking_source_validate",
                             {"p-a", "result-1"}));
    EXPECT_EQ(rank({.entities = {{.id = "p-a", .value = moneyValue(1, "EUR")}}}).error().code(),
              RankingFailureCode::currencyMismatch);
}

TEST(RankingEngineTest, SameRequestInAnyOrderGivesIdenticalBytes) {
    QList<EntityRecipe> entities;
    QList<QByteArray> ids;
    for (int i = 0; i < 12; ++i) {
        ids.append("p-" + QByteArray::number(i));
    }
    for (int i = 0; i < 12; ++i) {
        entities.append({.id = ids[i].constData(), .value = moneyValue((i * 7) % 5)});
    }
    const RankingResult reference = rank({.entities = entities}).value();
    const QByteArray referenceJson = compact(reference.toJson());
    EXPECT_TRUE(reference.resultId().startsWith(QStringLiteral("ranking-result:")));
    EXPECT_EQ(reference.resultId(),
              QStringLiteral("ranking-result:") +
                  base::Sha256::hexDigest(reference.request().toCanonicalJson()).left(32));
    std::mt19937 random(11);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(entities.begin(), entities.end(), random);
        const RankingResult again = rank({.entities = entities}).value();
        EXPECT_EQ(again.request().toCanonicalJson(), reference.request().toCanonicalJson());
        EXPECT_EQ(compact(again.toJson()), referenceJson);
    }

    // The fingerprint is the digest of the documented map.
    EXPECT_EQ(reference.resultFingerprintSha256(), documentedFingerprint(reference));
}

TEST(RankingEngineTest, FingerprintIsTheDocumentedMapForAnyTextAndValueKind) {
    // Names that JSON writes as themselves, escapes, or writes as multi-byte
    // UTF-8, at lengths either side of eight units.
    const char* const names[] = {
        "Plain",
        "Exactly8",
        "Sixteen units ok",
        "Quote \"inside\" a name",
        "Back\\slash at unit 4",
        "Caf\u00e9 by the sea, long name",
        "Seaside \u6771\u4eac flat",
        "Emoji \U0001F3E0 home, eighteen",
    };
    QList<EntityRecipe> entities;
    QList<QByteArray> ids;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ids.append("p-" + QByteArray::number(static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        entities.append({.id = ids[static_cast<qsizetype>(i)].constData(),
                         .name = names[i],
                         .value = moneyValue(static_cast<int>(i % 3) - 1)});
    }
    const RankingResult money = rank({.entities = entities}).value();
    EXPECT_EQ(money.resultFingerprintSha256(), documentedFingerprint(money));

    const RankingResult perNight =
        rank({.entities = {{.id = "p-a", .name = names[3], .value = perNightValue(10000, 3)},
                           {.id = "p-b", .name = names[6], .value = perNightValue(6667, 2)},
                           {.id = "p-c", .withResult = false}},
              .metricId = "accommodation_revenue_per_booked_night"})
            .value();
    EXPECT_EQ(perNight.resultFingerprintSha256(), documentedFingerprint(perNight));
}
