#include "corvel_sync_protocol/batches/initial_journal_batch.h"
#include "corvel_sync_protocol/batches/initial_journal_history.h"

#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

InitialBatchRecipe threeRecords() {
    InitialBatchRecipe recipe;
    recipe.parts = {{change("properties", "p1"), change("properties", "p1", "notes")},
                  {change("properties", "p2")},
                  {change("expenses", "e1")}};
    return recipe;
}

TEST(InitialJournalBatchTest, VerifiesInAnyOrder) {
    const InitialBatchRecipe recipe = threeRecords();
    const QList<ProtocolOperation> operations = recipe.build();
    const auto batch = InitialJournalBatch::verify({operations[2], operations[0], operations[1]});
    ASSERT_TRUE(batch) << batch.error().code.toStdString();
    EXPECT_EQ(batch->parts().size(), 3);
    EXPECT_EQ(batch->digest(), partsDigest({operations[0].changes(), operations[1].changes(),
                                            operations[2].changes()},
                                           "initial_journal_part", "initial_journal_batch"));
    CanonicalList expected = operations[0].changes();
    expected += operations[1].changes();
    expected += operations[2].changes();
    EXPECT_EQ(batch->changes(), expected);
}

TEST(InitialJournalBatchTest, Refusals) {
    const QList<ProtocolOperation> operations = threeRecords().build();
    EXPECT_EQ(codeOf(InitialJournalBatch::verify({})), "initial_batch_missing");
    OperationRecipe plain;
    plain.changes = {change("properties", "p1")};
    EXPECT_EQ(codeOf(InitialJournalBatch::verify({plain.build()})), "initial_batch_missing");
    EXPECT_EQ(codeOf(InitialJournalBatch::verify({operations[0], operations[1]})),
              "initial_batch_incomplete");

    InitialBatchRecipe digestRecipe = threeRecords();
    digestRecipe.digest = hex('d');
    EXPECT_EQ(codeOf(InitialJournalBatch::verify(digestRecipe.build())),
              "initial_batch_digest_mismatch");

    InitialBatchRecipe split;
    split.parts = {{change("properties", "p1")}, {change("properties", "p1", "notes")}};
    EXPECT_EQ(codeOf(InitialJournalBatch::verify(split.build())), "initial_batch_split_record");
    InitialBatchRecipe twice;
    twice.parts = {{change("properties", "p1")}, {change("properties", "p1")}};
    EXPECT_EQ(codeOf(InitialJournalBatch::verify(twice.build())), "initial_batch_units_not_unique");
}

TEST(InitialJournalBatchTest, BrokenChainsAreRefused) {
    const QList<ProtocolOperation> operations = threeRecords().build();
    const auto rebuilt = [&](qsizetype index, auto change) {
        CanonicalMap body = operations[index].value();
        change(body);
        return ProtocolOperation::create(body).value();
    };
    const ProtocolOperation wrongPrev =
        rebuilt(1, [](CanonicalMap& body) { body.insert("prev", hex('1')); });
    EXPECT_EQ(codeOf(InitialJournalBatch::verify({operations[0], wrongPrev, operations[2]})),
              "initial_batch_chain_invalid");
    const ProtocolOperation otherMembership =
        rebuilt(2, [](CanonicalMap& body) { body.insert("membership", hex('2')); });
    EXPECT_EQ(codeOf(InitialJournalBatch::verify({operations[0], operations[1], otherMembership})),
              "initial_batch_chain_invalid");
    const ProtocolOperation otherDigest = rebuilt(2, [](CanonicalMap& body) {
        body.insert("initial_batch",
                    CanonicalMap{{"digest", hex('2')}, {"index", "3"}, {"count", "3"}});
    });
    EXPECT_EQ(codeOf(InitialJournalBatch::verify({operations[0], operations[1], otherDigest})),
              "initial_batch_chain_invalid");
}

TEST(InitialJournalBatchTest, RemembersTheLastBatchByIdentity) {
    const QList<ProtocolOperation> operations = threeRecords().build();
    const InitialJournalBatch first = InitialJournalBatch::verify(operations).value();
    EXPECT_TRUE(InitialJournalBatch::verify(operations).value().isSameObject(first));

    // Equal operations that are other objects are verified again in full.
    const QList<ProtocolOperation> equal = threeRecords().build();
    const InitialJournalBatch again = InitialJournalBatch::verify(equal).value();
    EXPECT_FALSE(again.isSameObject(first));
    EXPECT_EQ(again.digest(), first.digest());

    // A batch of more than 128 operations verifies but empties the slot.
    InitialBatchRecipe large;
    for (int i = 0; i < 129; ++i) {
        large.parts.append({change("expenses", QStringLiteral("e%1").arg(i))});
    }
    const QList<ProtocolOperation> many = large.build();
    const InitialJournalBatch big = InitialJournalBatch::verify(many).value();
    EXPECT_FALSE(InitialJournalBatch::verify(many).value().isSameObject(big));
    EXPECT_FALSE(InitialJournalBatch::verify(equal).value().isSameObject(again));
}

// ---- history ----------------------------------------------------------------------------

struct HistoryFixture {
    QList<ProtocolOperation> baseline = threeRecords().build();  // origin A, 3 operations

    ProtocolOperation after(const QString& origin, std::uint64_t seq, CanonicalList context,
                            CanonicalValue prev = CanonicalValue(),
                            const QString& unitId = QStringLiteral("p1")) const {
        OperationRecipe recipe;
        recipe.origin = origin;
        recipe.seq = seq;
        recipe.prev = prev;
        recipe.context = std::move(context);
        recipe.clock = clock(500 + seq);
        recipe.changes = {change("properties", unitId, "name")};
        return recipe.build();
    }

    QList<ProtocolOperation> with(std::initializer_list<ProtocolOperation> later) const {
        QList<ProtocolOperation> all = baseline;
        all.append(QList<ProtocolOperation>(later));
        return all;
    }
};

TEST(InitialJournalHistoryTest, BaselineAloneVerifies) {
    const HistoryFixture f;
    const auto history = InitialJournalHistory::verify(f.baseline);
    ASSERT_TRUE(history) << history.error().code.toStdString();
    EXPECT_EQ(history->operations().size(), 3);
    EXPECT_EQ(history->frontier(), CanonicalList(points({{kOriginA, 3}})));
    EXPECT_TRUE(history->operations()[0].isSameObject(f.baseline[0]));
    EXPECT_TRUE(history->operations()[2].isSameObject(f.baseline[2]));
}

TEST(InitialJournalHistoryTest, OrdersCausallyWithTiesBySmallestId) {
    const HistoryFixture f;
    const ProtocolOperation b1 = f.after(kOriginB, 1, points({{kOriginA, 3}}));
    const ProtocolOperation c1 = f.after(kOriginC, 1, points({{kOriginA, 3}}));
    const ProtocolOperation b2 =
        f.after(kOriginB, 2, points({{kOriginA, 3}, {kOriginB, 1}}), b1.id());
    const auto history =
        InitialJournalHistory::verify({b2, c1, f.baseline[2], b1, f.baseline[1], f.baseline[0]});
    ASSERT_TRUE(history) << history.error().code.toStdString();
    const QList<ProtocolOperation>& ordered = history->operations();
    ASSERT_EQ(ordered.size(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ordered[i].isSameObject(f.baseline[i]));
    }
    // b1 and c1 are both ready after the baseline: the smaller id goes first; b2
    // becomes ready once b1 is out and competes with c1 if c1 is still waiting.
    QList<QString> positions;
    for (const ProtocolOperation& operation : ordered) {
        positions.append(operation.id());
    }
    EXPECT_LT(positions.indexOf(b1.id()), positions.indexOf(b2.id()));
    if (c1.id() < b1.id()) {
        EXPECT_EQ(positions.indexOf(c1.id()), 3);
    } else {
        EXPECT_EQ(positions.indexOf(b1.id()), 3);
        EXPECT_EQ(positions.indexOf(c1.id()), c1.id() < b2.id() ? 4 : 5);
    }
    EXPECT_EQ(history->frontier(),
              CanonicalList(points({{kOriginA, 3}, {kOriginB, 2}, {kOriginC, 1}})));

    const auto bounded = InitialJournalHistory::verify(
        {f.baseline[0], f.baseline[1], f.baseline[2], b1, b2, c1},
        {.boundary = CanonicalValue(points({{kOriginA, 3}, {kOriginB, 2}, {kOriginC, 1}}))});
    EXPECT_TRUE(bounded);
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(
                  f.with({b1, b2, c1}),
                  {.boundary = CanonicalValue(points({{kOriginA, 3}, {kOriginB, 2}}))})),
              "initial_boundary_invalid");
}

TEST(InitialJournalHistoryTest, Refusals) {
    const HistoryFixture f;
    const ProtocolOperation b1 = f.after(kOriginB, 1, points({{kOriginA, 3}}));

    EXPECT_EQ(codeOf(InitialJournalHistory::verify({})), "initial_history_capacity");
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(QList<ProtocolOperation>(100'001, b1))),
              "initial_history_capacity");

    OperationRecipe generation;
    generation.origin = kOriginB;
    generation.context = points({{kOriginA, 3}});
    generation.changes = {change("properties", "p1", "name")};
    generation.generation = hex('2');
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({generation.build()}))),
              "initial_history_scope");
    generation.generation.reset();
    generation.environment = hex('7');
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({generation.build()}))),
              "initial_history_scope");

    const ProtocolOperation otherB1 =
        f.after(kOriginB, 1, points({{kOriginA, 3}}), CanonicalValue(), "p2");
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({b1, otherB1}))),
              "initial_origin_equivocation");
    EXPECT_EQ(codeOf(InitialJournalHistory::verify({b1})), "initial_batch_missing");
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.baseline, {.ownerOrigin = kOriginB})),
              "initial_owner_mismatch");

    const ProtocolOperation b3 =
        f.after(kOriginB, 3, points({{kOriginA, 3}, {kOriginB, 2}}), hex('1'));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({b1, b3}))), "initial_history_gap");
    const ProtocolOperation b2WrongPrev =
        f.after(kOriginB, 2, points({{kOriginA, 3}, {kOriginB, 1}}), hex('1'));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({b1, b2WrongPrev}))),
              "initial_history_gap");

    const ProtocolOperation early = f.after(kOriginB, 1, points({{kOriginA, 2}}));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({early}))),
              "initial_baseline_not_observed");
    const ProtocolOperation unknownDependency =
        f.after(kOriginB, 1, points({{kOriginA, 3}, {kOriginC, 1}}));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({unknownDependency}))),
              "initial_history_gap");

    // d1 has seen b1, and b1 had seen c1, but d1 has not seen c1.
    const ProtocolOperation c1 = f.after(kOriginC, 1, points({{kOriginA, 3}}));
    const ProtocolOperation b1SawC = f.after(kOriginB, 1, points({{kOriginA, 3}, {kOriginC, 1}}));
    const ProtocolOperation d1 = f.after(hex('d'), 1, points({{kOriginA, 3}, {kOriginB, 1}}));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({c1, b1SawC, d1}))),
              "nontransitive_context");
}

TEST(InitialJournalHistoryTest, RequireOrderedRefusesParentsListedLater) {
    const HistoryFixture f;
    const ProtocolOperation b1 = f.after(kOriginB, 1, points({{kOriginA, 3}}));
    const QList<ProtocolOperation> childFirst{b1, f.baseline[0], f.baseline[1], f.baseline[2]};
    EXPECT_TRUE(InitialJournalHistory::verify(childFirst));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(childFirst, {.requireOrdered = true})),
              "initial_history_order");
    EXPECT_TRUE(InitialJournalHistory::verify(f.with({b1}), {.requireOrdered = true}));
}

TEST(InitialJournalHistoryTest, RefusesAnAtomicBatchThatTheHistoryCuts) {
    const HistoryFixture f;
    const CanonicalList part1{change("expenses", "e1")};
    const CanonicalList part2{change("expenses", "e2")};
    const QString digest = partsDigest({part1, part2}, "atomic_mutation_part", "atomic_mutation");
    QList<ProtocolOperation> members;
    for (std::uint64_t seq = 1; seq <= 2; ++seq) {
        OperationRecipe recipe;
        recipe.origin = kOriginB;
        recipe.seq = seq;
        recipe.prev = seq == 1 ? CanonicalValue() : CanonicalValue(members.back().id());
        recipe.context = seq == 1 ? points({{kOriginA, 3}}) : points({{kOriginA, 3}, {kOriginB, 1}});
        recipe.clock = clock(600 + seq);
        recipe.changes = seq == 1 ? part1 : part2;
        recipe.mutationBatch = CanonicalMap{{"digest", digest},
                                          {"index", QString::number(seq)},
                                          {"count", "2"},
                                          {"start", "1"},
                                          {"edit_clock", clock(601)}};
        members.append(recipe.build());
    }
    EXPECT_TRUE(InitialJournalHistory::verify(f.with({members[0], members[1]})));
    const ProtocolOperation halfSeen = f.after(kOriginC, 1, points({{kOriginA, 3}, {kOriginB, 1}}));
    EXPECT_EQ(codeOf(InitialJournalHistory::verify(f.with({members[0], members[1], halfSeen}))),
              "partial_atomic_causal_cut");
}

// ---- resolution coverage ----------------------------------------------------------------

CanonicalMap resolutionEntry(const ProtocolOperation& operation, const QList<QString>& inputs,
                             const QList<QString>& units, const QString& winner) {
    CanonicalList inputList;
    for (const QString& id : inputs) {
        inputList.append(id);
    }
    CanonicalList winners;
    for (const QString& unit : units) {
        winners.append(CanonicalMap{{"unit", unit}, {"operation", winner}});
    }
    const CanonicalMap record{{"inputs", inputList}, {"winners", winners}};
    return CanonicalMap{{"id", contentDigest(u"resolution", record).value()},
                        {"operation", operation.id()},
                        {"record", record}};
}

QList<QString> unitsOf(const ProtocolOperation& operation) {
    return operation.changesByUnit().keys();
}

TEST(InitialJournalHistoryTest, ResolutionCoverage) {
    InitialBatchRecipe baselineRecipe;
    baselineRecipe.parts = {{change("properties", "p1"), change("properties", "p1", "notes")}};
    const ProtocolOperation a1 = baselineRecipe.build().front();
    OperationRecipe bRecipe;
    bRecipe.origin = kOriginB;
    bRecipe.context = points({{kOriginA, 1}});
    bRecipe.changes = {change("properties", "p1", "name")};
    const ProtocolOperation b1 = bRecipe.build();
    OperationRecipe cRecipe = bRecipe;
    cRecipe.origin = kOriginC;
    cRecipe.context = points({{kOriginA, 1}, {kOriginB, 1}});
    const ProtocolOperation c1 = cRecipe.build();
    const QList<ProtocolOperation> history{a1, b1, c1};

    const CanonicalMap coverA = resolutionEntry(a1, {a1.id()}, unitsOf(a1), a1.id());
    const CanonicalMap coverB = resolutionEntry(b1, {a1.id(), b1.id()}, unitsOf(b1), b1.id());
    const CanonicalMap coverC = resolutionEntry(c1, {b1.id(), c1.id()}, unitsOf(c1), c1.id());
    EXPECT_TRUE(InitialJournalHistory::verifyResolutionCoverage(history, {coverA, coverB, coverC}));

    // One unit too few does not cover the baseline operation.
    const CanonicalMap shortA = resolutionEntry(a1, {a1.id()}, unitsOf(a1).mid(0, 1), a1.id());
    EXPECT_EQ(
        codeOf(InitialJournalHistory::verifyResolutionCoverage(history, {shortA, coverB, coverC})),
        "initial_resolution_missing");
    // A baseline winner must be the baseline operation itself.
    const CanonicalMap foreignA = resolutionEntry(a1, {a1.id()}, unitsOf(a1), b1.id());
    EXPECT_EQ(codeOf(InitialJournalHistory::verifyResolutionCoverage(history,
                                                                     {foreignA, coverB, coverC})),
              "initial_resolution_missing");
    // c1 observes b1, so an entry for b1 whose inputs hold c1 does not cover b1.
    const CanonicalMap overtaken = resolutionEntry(b1, {b1.id(), c1.id()}, unitsOf(b1), b1.id());
    EXPECT_EQ(codeOf(InitialJournalHistory::verifyResolutionCoverage(history,
                                                                     {coverA, overtaken, coverC})),
              "initial_resolution_missing");
    // An uncovering entry is passed over when another one covers.
    EXPECT_TRUE(InitialJournalHistory::verifyResolutionCoverage(
        history, {coverA, overtaken, coverB, coverC}));

    struct Case {
        const char* name;
        CanonicalMap entry;
    };
    CanonicalMap wrongId = coverB;
    wrongId.insert("id", hex('1'));
    CanonicalMap outside = coverB;
    outside.insert("operation", hex('1'));
    const std::vector<Case> mismatches{
        {"id is not the record's digest", wrongId},
        {"operation outside the history", outside},
        {"inputs lack the operation", resolutionEntry(b1, {a1.id()}, unitsOf(b1), b1.id())},
        {"inputs repeat an id", resolutionEntry(b1, {b1.id(), b1.id()}, unitsOf(b1), b1.id())},
        {"inputs outside the history",
         resolutionEntry(b1, {b1.id(), hex('1')}, unitsOf(b1), b1.id())},
    };
    for (const Case& test : mismatches) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(
            codeOf(InitialJournalHistory::verifyResolutionCoverage(history, {coverA, test.entry})),
            "initial_resolution_mismatch");
    }
    EXPECT_EQ(codeOf(InitialJournalHistory::verifyResolutionCoverage(history, {coverA, coverA})),
              "initial_resolution_mismatch");
    CanonicalMap extraKey = coverA;
    extraKey.insert("note", "x");
    EXPECT_EQ(codeOf(InitialJournalHistory::verifyResolutionCoverage(history, {extraKey})),
              "unknown_or_missing_field");
    CanonicalMap recordText = coverA;
    recordText.insert("record", "x");
    EXPECT_EQ(codeOf(InitialJournalHistory::verifyResolutionCoverage(history, {recordText})),
              "expected_object");
}

}  // namespace
}  // namespace corvel::sync
