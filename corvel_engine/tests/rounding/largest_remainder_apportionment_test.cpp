#include "corvel_engine/rounding/largest_remainder_apportionment.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

using namespace corvel;
using namespace corvel::engine;

namespace {

Money usd(std::int64_t minorUnits) {
    return Money::fromMinorUnits(CurrencyCode::parse(QStringLiteral("USD")).value(), minorUnits)
        .value();
}

ApportionmentTarget target(const QString& id, std::int64_t position,
                           const base::BigInteger& weight) {
    return ApportionmentTarget(id, position, weight);
}

FinanceKernelResult<ApportionmentResult> apportion(std::int64_t amount,
                                                   const QList<ApportionmentTarget>& targets) {
    return LargestRemainderApportionment::apportion(CalculationVersionRegistry::apportionment(),
                                                    usd(amount), targets);
}

// id -> signed share, in result order.
QList<std::pair<QString, std::int64_t>> sharesOf(const ApportionmentResult& result) {
    QList<std::pair<QString, std::int64_t>> shares;
    for (const ApportionmentShare& share : result.shares()) {
        shares.append({share.stableId(), share.share().minorUnits()});
    }
    return shares;
}

using Shares = QList<std::pair<QString, std::int64_t>>;

using corvel::engine::fixtures::compact;

}  // namespace

TEST(LargestRemainderApportionmentTest, SplitsByFloorsAndLargestRemainders) {
    struct Case {
        const char* what;
        std::int64_t amount;
        QList<ApportionmentTarget> targets;
        Shares shares;
        QList<QString> winners;
    };
    const Case cases[] = {
        {"equal weights, tie to position 0",
         100,
         {target("a", 0, 1), target("b", 1, 1), target("c", 2, 1)},
         {{"a", 34}, {"b", 33}, {"c", 33}},
         {"a"}},
        {"exact split, no winners",
         10,
         {target("a", 0, 5), target("b", 1, 3), target("c", 2, 2)},
         {{"a", 5}, {"b", 3}, {"c", 2}},
         {}},
        {"larger remainder wins over canonical order",
         7,
         {target("x", 1, 2), target("y", 0, 1)},
         {{"y", 2}, {"x", 5}},
         {"x"}},
        {"negative amount mirrors the positive pattern",
         -10,
         {target("a", 0, 1), target("b", 1, 1), target("c", 2, 1)},
         {{"a", -4}, {"b", -3}, {"c", -3}},
         {"a"}},
        {"zero amount", 0, {target("a", 0, 1), target("b", 1, 3)}, {{"a", 0}, {"b", 0}}, {}},
        {"one unit to the canonically first",
         1,
         {target("c", 0, 1), target("b", 0, 1), target("a", 0, 1)},
         {{"a", 1}, {"b", 0}, {"c", 0}},
         {"a"}},
        {"one unit to the heavier weight",
         1,
         {target("a", 0, 1), target("b", 1, 2)},
         {{"a", 0}, {"b", 1}},
         {"b"}},
        {"one target takes all", -12345, {target("only", 7, 99)}, {{"only", -12345}}, {}},
        {"zero weight beside a positive one",
         5,
         {target("a", 0, 0), target("b", 1, 2)},
         {{"a", 0}, {"b", 5}},
         {}},
        {"minimum amount in halves",
         INT64_MIN,
         {target("a", 0, 1), target("b", 1, 1)},
         {{"a", -4611686018427387904}, {"b", -4611686018427387904}},
         {}},
        {"maximum amount in halves",
         INT64_MAX,
         {target("a", 0, 1), target("b", 1, 1)},
         {{"a", 4611686018427387904}, {"b", 4611686018427387903}},
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = apportion(c.amount, c.targets);
        ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
        EXPECT_EQ(sharesOf(*result), c.shares);
        EXPECT_EQ(result->remainderWinnerIds(), c.winners);
        EXPECT_EQ(result->remainingMinorUnitsDistributed(), c.winners.size());
        EXPECT_EQ(result->source(), usd(c.amount));
    }
}

TEST(LargestRemainderApportionmentTest, CanonicalOrderIsPositionThenCodePoints) {
    const QString bmpPrivateUse = QString(QChar(0xE000));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, a surrogate pair
    // In UTF-16 code units the emoji (0xD83D...) would sort before U+E000; by code point it sorts
    // after.
    const auto result =
        apportion(0, {target(emoji, 0, 1), target(bmpPrivateUse, 0, 1), target("aa", 0, 1),
                      target("b", 0, 1), target("a", 0, 1), target("z", -0, 1)});
    ASSERT_TRUE(result.has_value());
    QList<QString> ids;
    for (const auto& [id, share] : sharesOf(*result)) {
        ids.append(id);
    }
    EXPECT_EQ(ids, (QList<QString>{"a", "aa", "b", "z", bmpPrivateUse, emoji}));
    EXPECT_LT(LargestRemainderApportionment::compareUnicodeCodePoints(bmpPrivateUse, emoji), 0);
    EXPECT_EQ(LargestRemainderApportionment::compareUnicodeCodePoints(emoji, emoji), 0);
    EXPECT_GT(LargestRemainderApportionment::compareUnicodeCodePoints("ab", "a"), 0);
}

TEST(LargestRemainderApportionmentTest, RefusesBadInputInStepOrder) {
    const CalculationVersion& apportionment = CalculationVersionRegistry::apportionment();
    const auto v2 = CalculationVersion::parse(u"apportionment", u"apportionment-v2").value();
    const QList<ApportionmentTarget> good{target("a", 0, 1)};
    struct Case {
        const char* what;
        const CalculationVersion* version;
        QList<ApportionmentTarget> targets;
        FinanceKernelFailureCode code;
    };
    const Case cases[] = {
        {"other result tag", &v2, good, FinanceKernelFailureCode::calculationVersionMismatch},
        {"money-types version", &CalculationVersionRegistry::moneyTypes(), good,
         FinanceKernelFailureCode::calculationVersionMismatch},
        {"version before the empty list",
         &v2,
         {},
         FinanceKernelFailureCode::calculationVersionMismatch},
        {"no targets", &apportionment, {}, FinanceKernelFailureCode::emptyTargets},
        {"empty id before negative weight",
         &apportionment,
         {target("", 0, -1)},
         FinanceKernelFailureCode::emptyStableId},
        {"negative position before duplicate",
         &apportionment,
         {target("a", -1, 1), target("a", 0, 1)},
         FinanceKernelFailureCode::negativePosition},
        {"duplicate id at other positions",
         &apportionment,
         {target("a", 0, 1), target("a", 3, 1)},
         FinanceKernelFailureCode::duplicateStableId},
        {"duplicate before negative weight",
         &apportionment,
         {target("a", 0, -1), target("a", 1, 1)},
         FinanceKernelFailureCode::duplicateStableId},
        {"negative weight",
         &apportionment,
         {target("a", 0, 3), target("b", 1, -1)},
         FinanceKernelFailureCode::negativeWeight},
        {"zero total weight",
         &apportionment,
         {target("a", 0, 0)},
         FinanceKernelFailureCode::totalWeightZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result =
            LargestRemainderApportionment::apportion(*c.version, usd(100), c.targets);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(),
                  FinanceKernelFailure(c.code, QStringLiteral("largest_remainder_apportion")));
    }
    EXPECT_EQ(compact(FinanceKernelFailure(FinanceKernelFailureCode::emptyTargets,
                                           QStringLiteral("largest_remainder_apportion"))
                          .toJson()),
              R"({"code":"empty_targets","operation":"largest_remainder_apportion"})");
}

TEST(LargestRemainderApportionmentTest, JsonTracesEveryQuota) {
    const auto result = apportion(-7, {target("x", 1, 2), target("y", 0, 1)}).value();
    EXPECT_EQ(
        compact(result.toJson()),
        R"({"source":{"minor_units":"-7","currency_code":"USD"},"source_magnitude_minor_units":"7","total_weight":"3",)"
        R"("remaining_minor_units_distributed":1,"remainder_winner_ids":["x"],"shares":[)"
        R"({"stable_id":"y","position":0,"weight":"1","exact_quota":{"numerator":"7","denominator":"3"},"floor_magnitude_minor_units":"2","fractional_remainder_numerator":"1","received_remainder_unit":false,"signed_share_minor_units":"-2"},)"
        R"({"stable_id":"x","position":1,"weight":"2","exact_quota":{"numerator":"14","denominator":"3"},"floor_magnitude_minor_units":"4","fractional_remainder_numerator":"2","received_remainder_unit":true,"signed_share_minor_units":"-5"}],)"
        R"("exact_signed_sum_minor_units":"-7","currency_code":"USD","calculation_version":{"calculation_id":"apportionment","version":"1.0.0","result_tag":"apportionment-v1"}})");
    EXPECT_EQ(result.toString(),
              QStringLiteral("ApportionmentResult(targetCount: 2, currencyCode: USD)"));
}

// Any amount over any weights: the shares add up to the amount, each lies within
// one unit of its exact quota, and every order of the same targets gives the same split.
TEST(LargestRemainderApportionmentTest, RandomSplitsSumExactlyAndIgnoreInputOrder) {
    std::mt19937_64 random(0x5eed2105);
    const std::int64_t extremes[] = {INT64_MIN, INT64_MIN + 1, INT64_MAX, -1, 0, 1};
    for (int round = 0; round < 300; ++round) {
        std::int64_t amount;
        if (round % 10 == 0) {
            amount = extremes[(round / 10) % std::size(extremes)];
        } else if (round % 2 == 0) {
            amount = static_cast<std::int64_t>(random());
        } else {
            amount = static_cast<std::int64_t>(random() % 20001) - 10000;
        }
        const int count = 1 + static_cast<int>(random() % 12);
        QList<ApportionmentTarget> targets;
        for (int i = 0; i < count; ++i) {
            base::BigInteger weight;
            switch (random() % 4) {
                case 0:
                    weight = 0;
                    break;
                case 1:
                    weight = static_cast<unsigned long>(random() % 5);
                    break;
                case 2:
                    weight = static_cast<unsigned long>(random());
                    break;
                default:  // beyond 64 bits
                    weight = base::BigInteger(static_cast<unsigned long>(random())) *
                                 static_cast<unsigned long>(random()) +
                             1;
            }
            // Few distinct positions, so ties fall to the ids.
            targets.append(target(QStringLiteral("t%1").arg(i),
                                  static_cast<std::int64_t>(random() % 3), weight));
        }
        if (std::ranges::all_of(targets, [](const auto& t) { return t.weight() == 0; })) {
            targets.append(target(QStringLiteral("last"), 0, 1));
        }
        SCOPED_TRACE(round);
        const auto reference = apportion(amount, targets);
        ASSERT_TRUE(reference.has_value()) << reference.error().toString().toStdString();

        base::BigInteger sum = 0;
        const base::BigInteger magnitude = abs(toBigInt(amount));
        for (const ApportionmentShare& share : reference->shares()) {
            sum += share.share().bigMinorUnits();
            const base::BigInteger shareMagnitude = abs(share.share().bigMinorUnits());
            // floor(quota) <= |share| <= floor(quota) + 1, with quota = |amount| x weight / total.
            const base::BigInteger quotaFloor =
                magnitude * share.weight() / reference->totalWeight();
            EXPECT_GE(shareMagnitude, quotaFloor);
            EXPECT_LE(shareMagnitude, quotaFloor + 1);
            EXPECT_EQ(shareMagnitude - quotaFloor == 1, share.receivedRemainderUnit());
        }
        EXPECT_EQ(sum, toBigInt(amount));
        EXPECT_LT(reference->remainingMinorUnitsDistributed(), reference->shares().size() + 0);

        const QByteArray referenceJson = compact(reference->toJson());
        for (int permutation = 0; permutation < 4; ++permutation) {
            QList<ApportionmentTarget> shuffled = targets;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            EXPECT_EQ(compact(apportion(amount, shuffled)->toJson()), referenceJson);
        }
    }
}
