#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/ranking/ranking_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

const char* rankingLargeText(const QByteArray& text) {
    // Recipes take C strings; keep the bytes alive for the whole test run.
    static QList<QByteArray> kept;
    kept.append(text);
    return kept.last().constData();
}

// Entities with repeated values (ties), names that differ only in case and
// white space, archived and missing entities, filtered and unavailable
// qualities, and traces of every kind the ranking reads.
RankingRecipe rankingLargeRecipe(int count, RankingEntityKind kind) {
    const bool groups = kind == RankingEntityKind::propertyGroup;
    RankingRecipe recipe{
        .entities = {},
        .kind = kind,
        .direction = groups ? RankingDirection::ascending : RankingDirection::descending,
        .qualities = {"complete", "true_zero"}};
    const char* names[] = {"Casa Ölberg", "casa  ölberg", "Loft\u00a0Nord", "loft nord",
                           "Ärmel",       "Zed",          "  zed  ",        "Ω suite"};
    for (int i = 0; i < count; ++i) {
        const QByteArray id = (groups ? "group-" : "listing-") + QByteArray::number(i);
        const QByteArray member = "listing-" + QByteArray::number(i % 37);
        const QByteArray otherMember = "listing-" + QByteArray::number(40 + i);
        EntityRecipe entity{
            .id = rankingLargeText(id),
            .name = rankingLargeText(QByteArray(names[i % 8]) + " " + QByteArray::number(i % 60)),
            .value = moneyValue(100000 + (i * 37) % 211 - (i % 13 == 0 ? 200 : 0)),
            .quality = i % 29 == 3 ? "partial" : "complete",
            .archived = i % 10 == 3,
            .withResult = i % 50 != 7};
        if (i % 31 == 8) {
            entity.value = std::nullopt;
        }
        if (groups) {
            entity.members = {QString::fromLatin1(member), QString::fromLatin1(otherMember)};
        }
        const char* owner = groups ? rankingLargeText(member) : entity.id;
        for (int t = 0; t < 6; ++t) {
            const QByteArray record =
                "income-" + QByteArray::number(i) + "-" + QByteArray::number((t * 5) % 6);
            const QByteArray line =
                "line-" + QByteArray::number(i % 7) + "-" + QByteArray::number(t);
            entity.contributions.append(
                trace(rankingLargeText(record), ContributionIdentity::direct,
                      TraceReason::includedDirect, QString::fromLatin1(owner),
                      t % 2 == 0 ? std::optional(QString::fromLatin1(line)) : std::nullopt));
        }
        if (groups && i % 3 == 0) {
            entity.contributions.append(
                trace(rankingLargeText("shared-" + QByteArray::number(i % 5)),
                      ContributionIdentity::retainedShared, TraceReason::includedRetainedShared,
                      std::nullopt));
        }
        if (i % 4 == 1) {
            entity.exclusions.append(trace(rankingLargeText("cost-" + QByteArray::number(i % 9)),
                                           ContributionIdentity::retainedShared,
                                           TraceReason::excludedSharedCost, std::nullopt));
        }
        recipe.entities.append(entity);
    }
    return recipe;
}

}  // namespace

// The whole result of large generated rankings, byte for byte: faster code
// must still produce these bytes.
TEST(RankingEngineTest, LargeGeneratedRankingsKeepTheirBytes) {
    struct Case {
        int count;
        RankingEntityKind kind;
        const char* resultSha256;
        const char* fingerprint;
    };
    const Case cases[] = {
        {500, RankingEntityKind::property,
         "e8e835b47108e7dfbb87b51880046bb6ca6fb0727d5c8169177cb49c2c39230a",
         "0aedc7d6afbdae112cb24166c4a250d14800c0a2c4231c6d7f5d7d7be58885e4"},
        {120, RankingEntityKind::propertyGroup,
         "73101d6a582ad649d94bfa3bd6ae19e4d8342ae89e9af0af09ee01118187a192",
         "cf8f52f3a6dbc71671428a773a7b78f4bc92eeb77993e793c7a7d8d52668f910"},
    };
    for (const Case& c : cases) {
        const RankingResult result = rank(rankingLargeRecipe(c.count, c.kind)).value();
        ASSERT_EQ(result.rows().size(), c.count);
        const QByteArray bytes = fixtures::compact(result.toJson());
        EXPECT_EQ(base::Sha256::hexDigest(bytes).toStdString(), c.resultSha256) << c.count;
        EXPECT_EQ(result.resultFingerprintSha256().toStdString(), c.fingerprint) << c.count;
    }
}
