#include "corvel_sync_protocol/ops/protocol_operation.h"

#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"
#include "corvel_sync_protocol/ops/change_tree_bound.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/ops/register_resolution.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/reconcile/initial_dataset.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

OperationRecipe writes(const QString& origin, std::uint64_t millis, std::uint64_t counter = 0) {
    OperationRecipe recipe;
    recipe.origin = origin;
    recipe.clock = clock(millis, counter);
    recipe.changes = {change("properties", "p1", "name")};
    return recipe;
}

TEST(ProtocolOperationTest, DerivedValues) {
    OperationRecipe recipe = writes(kOriginA, 1000);
    recipe.seq = 3;
    recipe.prev = hex('1');
    recipe.context = points({{kOriginA, 2}, {kOriginB, 7}});
    const ProtocolOperation operation = recipe.build();

    EXPECT_EQ(operation.origin(), kOriginA);
    EXPECT_EQ(operation.sequence(), 3u);
    EXPECT_EQ(operation.firstSequence(), 3u);
    EXPECT_EQ(operation.context().value(kOriginB), 7u);
    EXPECT_EQ(operation.id(), contentDigest(u"operation", recipe.body()).value());
    EXPECT_FALSE(operation.isCommand());
    const QString unit = changeUnitKey(change("properties", "p1", "name")).value();
    ASSERT_EQ(operation.changesByUnit().keys(), QList<QString>{unit});

    // The body is held frozen: keys ascending whatever order they were given in.
    QStringList keys = operation.value().keys();
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(keys, sorted);
}

TEST(ProtocolOperationTest, AbsentGenerationIsTheInitialDataset) {
    OperationRecipe implicit = writes(kOriginA, 1000);
    OperationRecipe explicitly = writes(kOriginB, 1000);
    explicitly.generation = initialDataset(kEnvironment, "production").value();
    const ProtocolOperation a = implicit.build();
    const ProtocolOperation b = explicitly.build();
    EXPECT_EQ(a.generation(), b.generation());

    OperationRecipe observing = writes(kOriginB, 1000);
    observing.context = points({{kOriginA, 1}});
    EXPECT_TRUE(observing.build().observes(a));
    observing.generation = hex('2');
    EXPECT_FALSE(observing.build().observes(a));
    EXPECT_FALSE(a.observes(b));
}

TEST(ProtocolOperationTest, RefusesInvalidBodies) {
    OperationRecipe recipe = writes(kOriginA, 1000);
    CanonicalMap body = recipe.body();
    body.insert("seq", "2");
    EXPECT_EQ(codeOf(ProtocolOperation::create(body)), "origin_chain_gap");
    EXPECT_EQ(codeOf(ProtocolOperation::create(CanonicalList{})), "expected_object");
    body = recipe.body();
    body.insert("seq", std::int64_t{1});
    EXPECT_EQ(codeOf(ProtocolOperation::create(body)), "unsupported_json_value");
}

TEST(EditStampTest, OrdersByMillisCounterOriginSequence) {
    const ProtocolOperation nine = writes(kOriginB, 9).build();
    const ProtocolOperation ten = writes(kOriginA, 10).build();
    EXPECT_LT(compareEditStamp(nine, ten), 0);  // numeric, not text order

    const ProtocolOperation counterLow = writes(kOriginB, 10, 1).build();
    const ProtocolOperation counterHigh = writes(kOriginA, 10, 2).build();
    EXPECT_LT(compareEditStamp(counterLow, counterHigh), 0);  // counter before origin

    EXPECT_LT(compareEditStamp(writes(kOriginA, 10).build(), writes(kOriginB, 10).build()), 0);

    OperationRecipe later = writes(kOriginA, 10);
    later.seq = 2;
    later.prev = hex('1');
    later.context = points({{kOriginA, 1}});
    EXPECT_LT(compareEditStamp(writes(kOriginA, 10).build(), later.build()), 0);
    EXPECT_EQ(compareEditStamp(ten, ten), 0);

    EXPECT_EQ(compareClock(clock(5, 1), clock(5, 1)).value(), 0);
    EXPECT_EQ(compareClock(clock(5, 2), clock(5, 1)).value(), 1);
    EXPECT_EQ(codeOf(compareClock(clock(5), CanonicalMap{})), "invalid_unsigned_decimal");
}

TEST(EditStampTest, BatchMembersShareTheirBatchEditClock) {
    OperationRecipe first = writes(kOriginA, 900);
    first.mutationBatch = CanonicalMap{{"digest", hex('d')},
                                       {"index", "1"},
                                       {"count", "2"},
                                       {"start", "1"},
                                       {"edit_clock", clock(100)}};
    OperationRecipe plain = writes(kOriginB, 500);
    // The member's own clock says 900, its batch says 100.
    EXPECT_LT(compareEditStamp(first.build(), plain.build()), 0);
}

TEST(RegisterResolutionTest, SingleOperation) {
    const ProtocolOperation only = writes(kOriginA, 10).build();
    const auto resolution = resolveRegister({only}, std::nullopt);
    ASSERT_TRUE(resolution);
    EXPECT_TRUE(resolution->winner.isSameObject(only));
    EXPECT_EQ(resolution->frontier.size(), 1);
}

TEST(RegisterResolutionTest, ConcurrentHeadsAreDecidedByEditStamp) {
    struct Case {
        std::uint64_t millisA, counterA, millisB, counterB;
        QString winner;
    };
    const std::vector<Case> cases{
        {20, 0, 10, 5, kOriginA},  // larger millis
        {10, 1, 10, 2, kOriginB},  // equal millis: larger counter
        {10, 3, 10, 3, kOriginB},  // equal clocks: larger origin
    };
    for (const Case& test : cases) {
        const ProtocolOperation a = writes(kOriginA, test.millisA, test.counterA).build();
        const ProtocolOperation b = writes(kOriginB, test.millisB, test.counterB).build();
        const auto resolution = resolveRegister({b, a}, std::nullopt);
        ASSERT_TRUE(resolution);
        EXPECT_EQ(resolution->winner.origin(), test.winner);
        ASSERT_EQ(resolution->frontier.size(), 2);
        EXPECT_TRUE(resolution->frontier.back().isSameObject(resolution->winner));
    }
}

TEST(RegisterResolutionTest, ObservingOperationWinsWhateverTheClock) {
    const ProtocolOperation a = writes(kOriginA, 5000).build();
    OperationRecipe recipe = writes(kOriginB, 10);
    recipe.context = points({{kOriginA, 1}});
    const ProtocolOperation b = recipe.build();
    const auto resolution = resolveRegister({a, b, a}, std::nullopt);
    ASSERT_TRUE(resolution);
    EXPECT_TRUE(resolution->winner.isSameObject(b));
    EXPECT_EQ(resolution->frontier.size(), 1);
}

TEST(RegisterResolutionTest, RefusesInconsistentHistories) {
    const ProtocolOperation a = writes(kOriginA, 10).build();
    EXPECT_EQ(codeOf(resolveRegister({}, std::nullopt)), "empty_register");
    EXPECT_EQ(codeOf(resolveRegister({a, writes(kOriginA, 11).build()}, std::nullopt)),
              "origin_equivocation");

    OperationRecipe otherGeneration = writes(kOriginB, 10);
    otherGeneration.generation = hex('2');
    EXPECT_EQ(codeOf(resolveRegister({a, otherGeneration.build()}, std::nullopt)),
              "register_scope_mismatch");

    OperationRecipe otherUnit = writes(kOriginB, 10);
    otherUnit.changes = {change("properties", "p2", "name")};
    EXPECT_EQ(codeOf(resolveRegister({a, otherUnit.build()}, std::nullopt)),
              "register_scope_mismatch");
    const QString unit = changeUnitKey(change("properties", "p1", "name")).value();
    EXPECT_EQ(codeOf(resolveRegister({a, otherUnit.build()}, unit)),
              "register_requires_one_selected_unit");

    OperationRecipe twoUnits = writes(kOriginB, 10);
    twoUnits.changes.append(change("properties", "p1", "notes"));
    EXPECT_EQ(codeOf(resolveRegister({twoUnits.build()}, std::nullopt)),
              "register_requires_one_selected_unit");
    EXPECT_TRUE(resolveRegister({a, twoUnits.build()}, unit));

    // c observes b, and b has seen a's sequence 1 from origin A; c has not.
    OperationRecipe bRecipe = writes(kOriginB, 10);
    bRecipe.context = points({{kOriginA, 1}});
    OperationRecipe cRecipe = writes(kOriginC, 10);
    cRecipe.context = points({{kOriginB, 1}});
    EXPECT_EQ(codeOf(resolveRegister({a, bRecipe.build(), cRecipe.build()}, std::nullopt)),
              "nontransitive_context");

    // Two operations that each claim to have seen the other.
    OperationRecipe aSees = writes(kOriginA, 10);
    aSees.context = points({{kOriginB, 1}});
    OperationRecipe bSees = writes(kOriginB, 10);
    bSees.context = points({{kOriginA, 1}});
    EXPECT_EQ(codeOf(resolveRegister({aSees.build(), bSees.build()}, std::nullopt)),
              "causal_cycle");
}

TEST(ProtocolOperationTest, CommandFormOfAVerifiedBatch) {
    const CanonicalList changes{change("expenses", "e1"), change("expenses", "e2"),
                                change("expenses", "e3")};
    QList<ProtocolOperation> members;
    for (int i = 0; i < 3; ++i) {
        OperationRecipe recipe;
        recipe.seq = 4 + i;
        recipe.prev = hex('1');
        if (i > 0) {
            recipe.prev = members.back().id();
        }
        recipe.context = points({{kOriginA, 3 + static_cast<std::uint64_t>(i)}, {kOriginB, 2}});
        recipe.clock = clock(100 + i);
        recipe.changes = {changes[2 - i]};  // members hold units in any spread
        members.append(recipe.build());
    }
    const ProtocolOperation command = ProtocolOperation::command(members);
    EXPECT_TRUE(command.isCommand());
    EXPECT_EQ(command.value().value("prev"), members[0].value().value("prev"));
    EXPECT_EQ(command.value().value("context"), members[0].value().value("context"));
    EXPECT_EQ(command.value().value("clock"), members[0].value().value("clock"));
    EXPECT_EQ(command.sequence(), 6u);
    EXPECT_EQ(command.firstSequence(), 4u);
    EXPECT_EQ(command.id(), members[2].id());
    EXPECT_EQ(command.context().value(kOriginA), 3u);
    EXPECT_EQ(canonicalBytes(command.changes()).value(),
              canonicalBytes(sortedChanges(changes).value()).value());
    EXPECT_EQ(command.changesByUnit().size(), 3);
    EXPECT_THROW(ProtocolOperation::command({}), std::invalid_argument);
}

TEST(ChangeTreeBoundTest, BoundsTheWholeTreeNotEachContainer) {
    const QString leaf(900 * 1024, u'x');
    const CanonicalValue large = CanonicalList{CanonicalList{leaf}, CanonicalList{leaf}};
    EXPECT_FALSE(canonicalBytes(large));  // too large for one canonical value
    EXPECT_TRUE(validateBoundedTree(large));

    CanonicalValue deep = "leaf";
    for (int i = 0; i < 33; ++i) {
        deep = CanonicalList{deep};
    }
    EXPECT_EQ(codeOf(validateBoundedTree(deep)), "too_deep");
    EXPECT_EQ(codeOf(validateBoundedTree(CanonicalMap{{"bad key", "x"}})), "invalid_key");
}

}  // namespace
}  // namespace corvel::sync
