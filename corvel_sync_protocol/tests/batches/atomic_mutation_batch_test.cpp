#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"

#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

CanonicalList manyChanges(int count) {
    CanonicalList changes;
    for (int i = 0; i < count; ++i) {
        changes.append(change("expenses", QStringLiteral("e%1").arg(i)));
    }
    return changes;
}

QList<QString> unitKeys(const CanonicalList& changes) {
    QList<QString> keys;
    for (const CanonicalValue& item : changes) {
        keys.append(changeUnitKey(*item.toObject()).value());
    }
    return keys;
}

TEST(AtomicPartitionTest, PartsHoldAtMost256Changes) {
    const auto exact = AtomicMutationBatch::partition(manyChanges(256));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->parts().size(), 1);
    const auto more = AtomicMutationBatch::partition(manyChanges(257));
    ASSERT_TRUE(more);
    ASSERT_EQ(more->parts().size(), 2);
    EXPECT_EQ(more->parts()[0].size(), 256);
    EXPECT_EQ(more->parts()[1].size(), 1);
}

TEST(AtomicPartitionTest, PartsFollowUnitKeyOrderAndByteBudget) {
    const CanonicalMap small1 = change("expenses", "s1");
    const CanonicalMap small2 = change("expenses", "s2");
    const auto two =
        AtomicMutationBatch::partition({changeOfBytes("a", 200'000), changeOfBytes("b", 200'000)});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->parts().size(), 2);

    const CanonicalMap big = changeOfBytes("big", 500'000);
    const auto alone = AtomicMutationBatch::partition({small1, big, small2});
    ASSERT_TRUE(alone);
    const QString bigKey = changeUnitKey(big).value();
    QList<QString> order;
    for (const CanonicalList& part : alone->parts()) {
        const QList<QString> keys = unitKeys(part);
        if (keys.contains(bigKey)) {
            EXPECT_EQ(part.size(), 1);
        }
        order += keys;
    }
    QList<QString> sorted = unitKeys({small1, big, small2});
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(order, sorted);

    EXPECT_TRUE(AtomicMutationBatch::partition({changeOfBytes("max", 1'032'192)}));
    EXPECT_EQ(codeOf(AtomicMutationBatch::partition({changeOfBytes("max", 1'032'193)})),
              "mutation_unit_too_large");
}

TEST(AtomicPartitionTest, Refusals) {
    EXPECT_EQ(codeOf(AtomicMutationBatch::partition({})), "empty_mutation_batch");
    const CanonicalMap first = change("expenses", "e1");
    const CanonicalMap again = change("expenses", "e1", "record", "delete");
    EXPECT_EQ(codeOf(AtomicMutationBatch::partition({first, change("expenses", "e2"), again})),
              "mutation_duplicate_unit");
    EXPECT_EQ(codeOf(AtomicMutationBatch::partition({again, first})), "mutation_duplicate_unit");
    EXPECT_EQ(codeOf(AtomicMutationBatch::partition({CanonicalMap{{"entity", "expenses"}}})),
              "unknown_or_missing_field");
}

TEST(AtomicPartitionTest, MetadataMakesMembersThatVerify) {
    CanonicalList changes = manyChanges(300);
    const auto batch = AtomicMutationBatch::partition(changes);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->parts().size(), 2);
    EXPECT_EQ(batch->digest(),
              partsDigest(batch->parts(), "atomic_mutation_part", "atomic_mutation"));

    const CanonicalMap editClock = clock(100);
    QList<ProtocolOperation> members;
    for (qsizetype i = 0; i < batch->parts().size(); ++i) {
        const auto metadata = batch->metadata(i, 7, editClock);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(*metadata->find("index")->toString(), QString::number(i + 1));
        OperationRecipe recipe;
        recipe.seq = 7 + static_cast<std::uint64_t>(i);
        recipe.prev = i == 0 ? CanonicalValue(hex('1')) : CanonicalValue(members.back().id());
        recipe.context = points({{kOriginA, recipe.seq - 1}});
        recipe.clock = clock(100 + static_cast<std::uint64_t>(i));
        recipe.changes = batch->parts()[i];
        recipe.mutationBatch = *metadata;
        members.append(recipe.build());
    }
    const auto verified = AtomicMutationBatch::verify({members[1], members[0]});
    ASSERT_TRUE(verified) << verified.error().code.toStdString();
    EXPECT_TRUE(verified->front().isSameObject(members[0]));
}

TEST(AtomicVerifyTest, CompleteBatchVerifiesInAnyOrder) {
    AtomicBatchRecipe recipe;
    recipe.parts = {{change("expenses", "e1")}, {change("expenses", "e2")}};
    const QList<ProtocolOperation> members = recipe.build();
    for (const auto& given : {members, QList<ProtocolOperation>{members[1], members[0]}}) {
        const auto verified = AtomicMutationBatch::verify(given);
        ASSERT_TRUE(verified) << verified.error().code.toStdString();
        EXPECT_EQ((*verified)[0].sequence(), 7u);
        EXPECT_EQ((*verified)[1].sequence(), 8u);
    }
}

TEST(AtomicVerifyTest, Refusals) {
    AtomicBatchRecipe three;
    three.parts = {
        {change("expenses", "e1")}, {change("expenses", "e2")}, {change("expenses", "e3")}};
    const QList<ProtocolOperation> members = three.build();
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({members[0], members[2]})),
              "mutation_batch_incomplete");
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({})), "mutation_batch_capacity");
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({members[0], members[1], members[1]})),
              "mutation_batch_chain");

    OperationRecipe plain;
    plain.changes = {change("expenses", "e1")};
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({plain.build()})), "expected_object");

    struct Case {
        const char* name;
        AtomicBatchRecipe recipe;
        const char* code;
    };
    AtomicBatchRecipe equalClocks = three;
    equalClocks.clockMillis = {100, 101, 101};
    AtomicBatchRecipe otherEditClock = three;
    otherEditClock.editClock = clock(99);
    AtomicBatchRecipe duplicateUnit = three;
    duplicateUnit.parts[2] = {change("expenses", "e1", "record", "delete")};
    // The members hold e1 e2 | e3 | e4, the digest was made over e1 | e2 e3 | e4.
    AtomicBatchRecipe moved = three;
    moved.parts = {{change("expenses", "e1"), change("expenses", "e2")},
                   {change("expenses", "e3")},
                   {change("expenses", "e4")}};
    moved.digest =
        partsDigest({sortedChanges({change("expenses", "e1")}).value(),
                     sortedChanges({change("expenses", "e2"), change("expenses", "e3")}).value(),
                     sortedChanges({change("expenses", "e4")}).value()},
                    "atomic_mutation_part", "atomic_mutation");
    AtomicBatchRecipe reordered = three;
    reordered.digest = partsDigest({three.parts[1], three.parts[0], three.parts[2]},
                                   "atomic_mutation_part", "atomic_mutation");
    const std::vector<Case> cases{
        {"clock not later", equalClocks, "mutation_batch_clock"},
        {"edit clock not the first clock", otherEditClock, "mutation_batch_clock"},
        {"one unit twice", duplicateUnit, "mutation_duplicate_unit"},
        {"digest over other parts", moved, "mutation_batch_digest"},
        {"digest over parts in another order", reordered, "mutation_batch_digest"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(codeOf(AtomicMutationBatch::verify(test.recipe.build())),
                  QString::fromLatin1(test.code));
    }
}

TEST(AtomicVerifyTest, TheFirstMemberMustOpenTheBatch) {
    AtomicBatchRecipe recipe;
    recipe.parts = {{change("expenses", "e1")}, {change("expenses", "e2")}};
    const QList<ProtocolOperation> members = recipe.build();
    // A lone member is incomplete (its count is at least 2 by the operation rule).
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({members[0]})), "mutation_batch_incomplete");
    // Two members whose first is not at the batch's start.
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({members[1], members[1]})),
              "mutation_batch_start");
}

TEST(AtomicVerifyTest, MembersShareOneContextApartFromTheirOwnChain) {
    AtomicBatchRecipe recipe;
    recipe.parts = {{change("expenses", "e1")}, {change("expenses", "e2")}};
    QList<ProtocolOperation> members = recipe.build();
    OperationRecipe second;
    second.seq = 8;
    second.prev = members[0].id();
    second.context = points({{kOriginA, 7}, {kOriginB, 2}, {kOriginC, 4}});
    second.clock = clock(101);
    second.changes = {change("expenses", "e2")};
    second.mutationBatch = *members[1].value().find("mutation_batch")->toObject();
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify({members[0], second.build()})),
              "mutation_batch_context");
}

TEST(AtomicVerifyTest, MemberPartsAreBounded) {
    AtomicBatchRecipe recipe;
    recipe.parts = {{changeOfBytes("big", 1'040'383)}, {change("expenses", "e2")}};
    // "[" + change + "]" is 1,040,385 bytes: one more than a part may hold.
    EXPECT_EQ(codeOf(AtomicMutationBatch::verify(recipe.build())), "mutation_part_capacity");
    recipe.parts = {{changeOfBytes("big", 1'040'382)}, {change("expenses", "e2")}};
    EXPECT_TRUE(AtomicMutationBatch::verify(recipe.build()));
}

TEST(AtomicCommandsTest, ExpandYieldsEachMemberOnce) {
    AtomicBatchRecipe recipe;
    recipe.parts = {{change("expenses", "e1")}, {change("expenses", "e2")}};
    const QList<ProtocolOperation> members = recipe.build();
    const ProtocolOperation command =
        ProtocolOperation::command(AtomicMutationBatch::verify(members).value());
    const auto flat = expandAtomicCommands({members[1], command, members[0]});
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->size(), 2);
    EXPECT_TRUE((*flat)[0].isSameObject(members[1]));
    EXPECT_TRUE((*flat)[1].isSameObject(members[0]));

    OperationRecipe other;
    other.seq = 7;
    other.prev = hex('2');
    other.context = points({{kOriginA, 6}});
    other.changes = {change("expenses", "e9")};
    EXPECT_EQ(codeOf(expandAtomicCommands({command, other.build()})), "origin_equivocation");
}

TEST(AtomicCommandsTest, CoalescePutsBatchesAfterPlainOperations) {
    AtomicBatchRecipe recipe;
    recipe.parts = {{change("expenses", "e1")}, {change("expenses", "e2")}};
    const QList<ProtocolOperation> members = recipe.build();
    OperationRecipe after;
    after.origin = kOriginB;
    after.seq = 3;
    after.prev = hex('3');
    after.context = points({{kOriginA, 8}, {kOriginB, 2}});
    after.changes = {change("expenses", "e1")};
    const ProtocolOperation observer = after.build();

    const auto coalesced = coalesceAtomicCommands({members[0], members[1], observer});
    ASSERT_TRUE(coalesced);
    ASSERT_EQ(coalesced->size(), 2);
    EXPECT_TRUE((*coalesced)[0].isSameObject(observer));
    EXPECT_TRUE((*coalesced)[1].isCommand());
    EXPECT_EQ((*coalesced)[1].id(), members[1].id());

    // A list that already holds the batch as that command returns the very command.
    const auto again = coalesceAtomicCommands({(*coalesced)[1], observer});
    ASSERT_TRUE(again);
    EXPECT_TRUE((*again)[1].isSameObject((*coalesced)[1]));

    EXPECT_EQ(codeOf(coalesceAtomicCommands({members[0]})), "mutation_batch_incomplete");
}

TEST(AtomicCommandsTest, RefusesAPartialCausalCut) {
    AtomicBatchRecipe recipe;
    recipe.parts = {
        {change("expenses", "e1")}, {change("expenses", "e2")}, {change("expenses", "e3")}};
    const QList<ProtocolOperation> members = recipe.build();
    for (const auto& [seen, code] :
         std::vector<std::pair<std::uint64_t, const char*>>{{7, "partial_atomic_causal_cut"},
                                                            {8, "partial_atomic_causal_cut"},
                                                            {9, ""},
                                                            {6, ""}}) {
        OperationRecipe observer;
        observer.origin = kOriginB;
        observer.seq = 3;
        observer.prev = hex('3');
        observer.context = points({{kOriginA, seen}, {kOriginB, 2}});
        observer.changes = {change("properties", "p1")};
        EXPECT_EQ(
            codeOf(coalesceAtomicCommands({members[0], members[1], members[2], observer.build()})),
            QString::fromLatin1(code))
            << "seen " << seen;
    }
}

}  // namespace
}  // namespace corvel::sync
