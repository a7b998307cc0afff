#include "corvel_workflows/conflicts/conflict_resolver.h"

#include "corvel_workflows/tests/conflicts/row_domain_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace corvel::workflows {
namespace {

using namespace conflict_testing;
using sync::testing::kOriginA;
using sync::testing::kOriginB;

QString longHistoryRow(int row) {
    return u"r%1"_s.arg(row, 3, 10, QChar(u'0'));
}

// One operation with a context of only the origins it has seen something of.
ProtocolOperation longHistoryOperation(const QString& origin, std::uint64_t seq,
                                       const QList<std::pair<QString, std::uint64_t>>& seen,
                                       std::uint64_t millis, CanonicalList changes) {
    sync::testing::OperationRecipe recipe;
    recipe.origin = origin;
    recipe.seq = seq;
    recipe.prev = seq == 1 ? CanonicalValue() : CanonicalValue(sync::testing::hex('1'));
    auto ordered = seen;
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [seenOrigin, count] : ordered) {
        if (count > 0) {
            recipe.context.append(
                CanonicalMap{{u"origin"_s, seenOrigin}, {u"seq"_s, QString::number(count)}});
        }
    }
    recipe.clock = sync::testing::clock(millis);
    recipe.changes = std::move(changes);
    return recipe.build();
}

CanonicalValue longHistoryUnit(const ConflictResult<TestRow>& result, const QString& row,
                               const QString& unit) {
    const auto value = result.values().value(rowEntity(row));
    if (!value) {
        return CanonicalValue(u"<no row>"_s);
    }
    const CanonicalValue held = value->units.value(unit);
    return held.isObject() ? held.toObject()->value(u"v"_s) : CanonicalValue(u"<no unit>"_s);
}

QMap<QString, CanonicalMap> longHistoryOutcomes(const CanonicalMap& aggregate) {
    QMap<QString, CanonicalMap> outcomes;
    for (const CanonicalValue& outcome : listOf(aggregate.value(u"outcomes"_s))) {
        outcomes.insert(textOf(outcome.toObject()->value(u"entity"_s)), *outcome.toObject());
    }
    return outcomes;
}

// One device writing 3,000 times over 100 rows, each operation having seen all before it: every
// row holds the last value written to each of its units, decided by its last writer alone.
TEST(ConflictLongHistoryTest, LinearHistoryKeepsTheLastWriteOfEveryUnit) {
    constexpr int rows = 100;
    constexpr int count = 3000;
    const QList<QString> units{u"name"_s, u"note"_s, u"size"_s};
    QList<ProtocolOperation> operations;
    std::map<std::pair<QString, QString>, QString> lastValue;  // (row, unit) -> value
    std::map<QString, QString> lastWriter;                     // row -> operation id
    for (int k = 1; k <= count; ++k) {
        const QString row = longHistoryRow((k * 7) % rows);
        const QString unit = units[k % units.size()];
        const QString value = u"v%1"_s.arg(k);
        operations.append(longHistoryOperation(kOriginA, static_cast<std::uint64_t>(k),
                                               {{kOriginA, static_cast<std::uint64_t>(k - 1)}},
                                               1000 + static_cast<std::uint64_t>(k),
                                               {setRow(row, unit, value)}));
        lastValue[{row, unit}] = value;
        lastWriter[row] = operations.back().id();
    }

    const auto result = rowResolver().resolve(operations);
    ASSERT_TRUE(result.has_value()) << failureCode(result.error()).toStdString();
    EXPECT_EQ(result->values().size(), rows);
    for (const auto& [slot, value] : lastValue) {
        EXPECT_EQ(longHistoryUnit(*result, slot.first, slot.second), CanonicalValue(value))
            << slot.first.toStdString() << " " << slot.second.toStdString();
    }
    const CanonicalMap& aggregate = result->aggregate();
    EXPECT_EQ(aggregate.value(u"version"_s), CanonicalValue(u"aggregate_v1"_s));
    EXPECT_EQ(listOf(aggregate.value(u"inputs"_s)).size(), count);
    const QMap<QString, CanonicalMap> outcomes = longHistoryOutcomes(aggregate);
    ASSERT_EQ(outcomes.size(), rows);
    for (const auto& [row, writer] : lastWriter) {
        const CanonicalMap outcome = outcomes.value(rowEntity(row));
        EXPECT_EQ(outcome.value(u"mode"_s), CanonicalValue(u"merged"_s));
        EXPECT_EQ(outcome.value(u"frontier"_s), CanonicalValue(CanonicalList{writer}));
        const CanonicalList winners = listOf(outcome.value(u"winners"_s));
        ASSERT_EQ(winners.size(), 1);
        EXPECT_EQ(winners.front().toObject()->value(u"operation"_s), CanonicalValue(writer));
    }
}

// Two devices taking turns, each knowing the other's writes only up to a round or two back: A
// writes unit "a" and B unit "b" of scattered rows. Every row keeps each device's last write, and
// its frontier holds the last writers that do not know of each other.
TEST(ConflictLongHistoryTest, TwoDevicesWithPartialKnowledgeKeepEachOthersUnits) {
    constexpr int rows = 40;
    constexpr int rounds = 600;
    QList<ProtocolOperation> operations;
    std::map<QString, QString> lastA;  // row -> value
    std::map<QString, QString> lastB;
    std::map<QString, int> lastRoundA;  // row -> round
    std::map<QString, int> lastRoundB;
    std::map<std::pair<QString, int>, QString> idOf;  // (origin, round) -> id
    for (int i = 1; i <= rounds; ++i) {
        const auto round = static_cast<std::uint64_t>(i);
        const QString rowA = longHistoryRow((i * 3) % rows);
        const QString rowB = longHistoryRow((i * 3 + i % 4) % rows);
        // A has seen B up to two rounds back, B has seen A up to the round before.
        operations.append(longHistoryOperation(
            kOriginA, round, {{kOriginA, round - 1}, {kOriginB, i >= 2 ? round - 2 : 0}},
            1000 + 2 * round, {setRow(rowA, u"a"_s, u"a%1"_s.arg(i))}));
        idOf[{kOriginA, i}] = operations.back().id();
        operations.append(
            longHistoryOperation(kOriginB, round, {{kOriginB, round - 1}, {kOriginA, round - 1}},
                                 1001 + 2 * round, {setRow(rowB, u"b"_s, u"b%1"_s.arg(i))}));
        idOf[{kOriginB, i}] = operations.back().id();
        lastA[rowA] = u"a%1"_s.arg(i);
        lastB[rowB] = u"b%1"_s.arg(i);
        lastRoundA[rowA] = i;
        lastRoundB[rowB] = i;
    }

    const auto result = rowResolver().resolve(operations);
    ASSERT_TRUE(result.has_value()) << failureCode(result.error()).toStdString();
    const QMap<QString, CanonicalMap> outcomes = longHistoryOutcomes(result->aggregate());
    int concurrent = 0;
    for (int r = 0; r < rows; ++r) {
        const QString row = longHistoryRow(r);
        SCOPED_TRACE(row.toStdString());
        const bool hasA = lastA.contains(row);
        const bool hasB = lastB.contains(row);
        if (!hasA && !hasB) {
            EXPECT_FALSE(outcomes.contains(rowEntity(row)));
            continue;
        }
        EXPECT_EQ(longHistoryUnit(*result, row, u"a"_s),
                  hasA ? CanonicalValue(lastA[row]) : CanonicalValue(u"<no unit>"_s));
        EXPECT_EQ(longHistoryUnit(*result, row, u"b"_s),
                  hasB ? CanonicalValue(lastB[row]) : CanonicalValue(u"<no unit>"_s));
        const CanonicalMap outcome = outcomes.value(rowEntity(row));
        EXPECT_EQ(outcome.value(u"mode"_s), CanonicalValue(u"merged"_s));
        // A in round x saw B up to round x - 2; B in round y saw A up to round y - 1.
        QList<QString> frontier;
        const int x = hasA ? lastRoundA[row] : 0;
        const int y = hasB ? lastRoundB[row] : 0;
        if (hasA && !(hasB && x <= y - 1)) {
            frontier.append(idOf[{kOriginA, x}]);
        }
        if (hasB && !(hasA && y <= x - 2)) {
            frontier.append(idOf[{kOriginB, y}]);
        }
        std::sort(frontier.begin(), frontier.end());
        concurrent += frontier.size() > 1 ? 1 : 0;
        CanonicalList expected;
        for (const QString& id : frontier) {
            expected.append(id);
        }
        EXPECT_EQ(outcome.value(u"frontier"_s), CanonicalValue(expected));
    }
    // The history really branches at the end, not only on the way.
    EXPECT_GT(concurrent, 0);
}

}  // namespace
}  // namespace corvel::workflows
