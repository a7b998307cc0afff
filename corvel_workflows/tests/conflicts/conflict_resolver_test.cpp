#include "corvel_workflows/conflicts/conflict_resolver.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_workflows/tests/conflicts/row_domain_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::workflows {
namespace {

using namespace conflict_testing;
using sync::testing::kOriginA;
using sync::testing::kOriginB;
using sync::testing::kOriginC;

QString unitKeyOf(const CanonicalMap& change) {
    return sync::changeUnitKey(change).value();
}

CanonicalMap outcomeOf(const CanonicalMap& aggregate, const QString& entity) {
    for (const CanonicalValue& outcome : listOf(aggregate.value(u"outcomes"_s))) {
        if (outcome.toObject()->value(u"entity"_s) == entity) {
            return *outcome.toObject();
        }
    }
    ADD_FAILURE() << "no outcome for " << entity.toStdString();
    return {};
}

CanonicalValue unitOf(const ConflictResult<TestRow>& result, const QString& id,
                      const QString& unit) {
    const auto row = result.values().value(rowEntity(id));
    if (!row) {
        return CanonicalValue(u"<no row>"_s);
    }
    const CanonicalValue value = row->units.value(unit);
    return value.isObject() && value.toObject()->contains(u"v"_s) ? value.toObject()->value(u"v"_s)
                                                                  : value;
}

// A row made by origin A, then edited by origins B and C, each having seen only A's operation.
struct ConcurrentEdits {
    ProtocolOperation create = operation(kOriginA, 1, {}, 100, {setRow("r", "name", "made")});
    ProtocolOperation byB;
    ProtocolOperation byC;

    ConcurrentEdits(CanonicalMap changeB, std::uint64_t millisB, CanonicalMap changeC,
                    std::uint64_t millisC)
        : byB(operation(kOriginB, 1, {{kOriginA, 1}}, millisB, {std::move(changeB)})),
          byC(operation(kOriginC, 1, {{kOriginA, 1}}, millisC, {std::move(changeC)})) {}

    QList<ProtocolOperation> all() const { return {create, byB, byC}; }
};

TEST(ConflictResolverTest, ConcurrentWritesOfOneRowAreDecidedPerUnit) {
    struct Case {
        const char* name;
        CanonicalMap changeB;
        std::uint64_t millisB;
        CanonicalMap changeC;
        std::uint64_t millisC;
        QString mode;
        bool candidateIsB;  // else C, when the mode takes a revision whole
        qsizetype winners;
        std::function<void(const ConflictResult<TestRow>&)> check;
    };
    const QList<Case> cases{
        {"same unit: the newer edit stamp wins", setRow("r", "name", "b"), 200,
         setRow("r", "name", "c"), 300, u"merged"_s, false, 1,
         [](const auto& result) { EXPECT_EQ(unitOf(result, "r", "name"), CanonicalValue("c")); }},
        {"same unit, newer on the other side", setRow("r", "name", "b"), 300,
         setRow("r", "name", "c"), 200, u"merged"_s, false, 1,
         [](const auto& result) { EXPECT_EQ(unitOf(result, "r", "name"), CanonicalValue("b")); }},
        {"different units merge", setRow("r", "name", "b"), 200, setRow("r", "note", "c"), 300,
         u"merged"_s, false, 2,
         [](const auto& result) {
             EXPECT_EQ(unitOf(result, "r", "name"), CanonicalValue("b"));
             EXPECT_EQ(unitOf(result, "r", "note"), CanonicalValue("c"));
         }},
        {"a newer delete deletes", setRow("r", "name", "b"), 200, deleteRow("r"), 300, u"deleted"_s,
         false, 1,
         [](const auto& result) {
             EXPECT_TRUE(result.values().contains(rowEntity("r")));
             EXPECT_EQ(result.values().value(rowEntity("r")), nullptr);
         }},
        {"a newer set against a delete keeps its revision", setRow("r", "note", "b"), 300,
         deleteRow("r"), 200, u"live_revision"_s, true, 2,
         [](const auto& result) {
             EXPECT_EQ(unitOf(result, "r", "name"), CanonicalValue("made"));
             EXPECT_EQ(unitOf(result, "r", "note"), CanonicalValue("b"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConcurrentEdits edits(c.changeB, c.millisB, c.changeC, c.millisC);
        const auto result = rowResolver().resolve(edits.all());
        ASSERT_TRUE(result) << failureCode(result.error()).toStdString();
        const CanonicalMap& aggregate = result->aggregate();
        EXPECT_EQ(aggregate.value(u"version"_s), CanonicalValue("aggregate_v1"));
        const CanonicalMap outcome = outcomeOf(aggregate, rowEntity("r"));
        EXPECT_EQ(outcome.value(u"mode"_s), CanonicalValue(c.mode));
        const QString taken = c.candidateIsB ? edits.byB.id() : edits.byC.id();
        EXPECT_EQ(outcome.value(u"candidate"_s),
                  c.mode == u"merged"_s ? CanonicalValue() : CanonicalValue(taken));
        QStringList frontier{edits.byB.id(), edits.byC.id()};
        frontier.sort();
        EXPECT_EQ(outcome.value(u"frontier"_s),
                  CanonicalValue(CanonicalList{frontier[0], frontier[1]}));
        EXPECT_EQ(listOf(outcome.value(u"winners"_s)).size(), c.winners);
        c.check(*result);
    }
}

TEST(ConflictResolverTest, WinnersNameTheNewestOperationOfEachUnit) {
    const ConcurrentEdits edits(setRow("r", "name", "b"), 200, setRow("r", "note", "c"), 300);
    const auto result = rowResolver().resolve(edits.all());
    ASSERT_TRUE(result);
    const QString nameKey = unitKeyOf(setRow("r", "name", "b"));
    const QString noteKey = unitKeyOf(setRow("r", "note", "c"));
    CanonicalList expected{CanonicalMap{{u"operation"_s, edits.byB.id()}, {u"unit"_s, nameKey}},
                           CanonicalMap{{u"operation"_s, edits.byC.id()}, {u"unit"_s, noteKey}}};
    if (noteKey < nameKey) {
        std::swap(expected[0], expected[1]);
    }
    EXPECT_EQ(outcomeOf(result->aggregate(), rowEntity("r")).value(u"winners"_s),
              CanonicalValue(expected));
    EXPECT_EQ(listOf(result->aggregate().value(u"inputs"_s)).size(), 3);
}

TEST(ConflictResolverTest, NoOperationsGiveAnEmptyAggregate) {
    const auto result = rowResolver().resolve({});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->values().size(), 0);
    const CanonicalMap expected{
        {u"calculation_version"_s, u"row_test_v1"_s},
        {u"dependency_candidate"_s, nullptr},
        {u"inputs"_s, CanonicalList{}},
        {u"outcomes"_s, CanonicalList{}},
        {u"values"_s, CanonicalList{}},
        {u"version"_s, u"aggregate_v1"_s},
    };
    EXPECT_EQ(result->aggregate(), expected);
    EXPECT_EQ(result->digest(), sync::contentDigest(u"aggregate_projection", CanonicalList{}));
}

TEST(ConflictResolverTest, IntegrityFailuresNameTheOperationAtFault) {
    const ProtocolOperation a1 = operation(kOriginA, 1, {}, 100, {setRow("r", "name", "1")});
    const ProtocolOperation a1Again = operation(kOriginA, 1, {}, 100, {setRow("r", "name", "x")});
    const ProtocolOperation a2 =
        operation(kOriginA, 2, {{kOriginA, 1}}, 110, {setRow("r", "name", "2")});
    const ProtocolOperation claimsThree =
        operation(kOriginB, 1, {{kOriginA, 3}}, 120, {setRow("r", "note", "b")});
    sync::testing::OperationRecipe otherChannel;
    otherChannel.origin = kOriginC;
    otherChannel.channel = u"development"_s;
    otherChannel.changes = {setRow("s", "name", "c")};
    const ProtocolOperation elsewhere = otherChannel.build();
    const ProtocolOperation refused =
        operation(kOriginB, 1, {{kOriginA, 2}}, 130,
                  {sync::testing::changeWithValue("rows", "r", "name", "set",
                                                  CanonicalMap{{u"refuse"_s, true}})});
    const ProtocolOperation deletes =
        operation(kOriginB, 1, {{kOriginA, 1}}, 130, {deleteRow("r")});
    const ProtocolOperation twoUnits =
        operation(kOriginB, 1, {{kOriginA, 1}}, 130, {setRow("r", "name", "b")});

    struct Case {
        const char* name;
        QList<ProtocolOperation> operations;
        std::function<std::expected<ConflictResult<TestRow>, ConflictFailure>(
            const QList<ProtocolOperation>&)>
            resolve;
        QString code;
        QString operationId;
    };
    const auto plain = [](const QList<ProtocolOperation>& operations) {
        return rowResolver().resolve(operations);
    };
    const auto keepsValueOnDelete = [](const QList<ProtocolOperation>& operations) {
        auto domain = std::make_shared<RowDomain>();
        domain->keepValueOnDelete = true;
        return rowResolver(domain).resolve(operations);
    };
    const auto neverDeletes = [](const QList<ProtocolOperation>& operations) {
        return rowResolver<DefaultDeletionRowDomain>().resolve(operations);
    };
    const auto dropsSelection = [](const QList<ProtocolOperation>& operations) {
        auto domain = std::make_shared<SelectingRowDomain>();
        domain->dropEntity = true;
        return rowResolver(domain).resolve(operations);
    };
    const CanonicalMap elsewhereChange = sync::testing::change(u"others"_s, u"x"_s);
    const ProtocolOperation seesB = operation(kOriginA, 1, {{kOriginB, 1}}, 100, {elsewhereChange});
    const ProtocolOperation seesA = operation(kOriginB, 1, {{kOriginA, 1}}, 100, {elsewhereChange});
    const auto repeatsUnits = [](const QList<ProtocolOperation>& operations) {
        auto domain = std::make_shared<SemanticRowDomain>();
        domain->repeatUnits = true;
        return rowResolver(domain).resolve(operations);
    };
    const QList<Case> cases{
        {"one origin and sequence under two ids",
         {a1, a2, a1Again},
         plain,
         u"origin_equivocation"_s,
         a1Again.id()},
        {"a context claiming more than the cut holds",
         {a1, a2, claimsThree},
         plain,
         u"missing_causal_base"_s,
         claimsThree.id()},
        {"another channel", {elsewhere, a1, a2}, plain, u"wrong_scope"_s, QString()},
        {"a revision the domain refuses",
         {a1, a2, refused},
         plain,
         u"invalid_independent_revision"_s,
         refused.id()},
        {"a delete that leaves a value",
         {a1, deletes},
         keepsValueOnDelete,
         u"invalid_independent_revision"_s,
         deletes.id()},
        {"a delete that the domain does not count as one",
         {a1, deletes},
         neverDeletes,
         u"invalid_independent_revision"_s,
         deletes.id()},
        {"two operations that observe each other",
         {seesB, seesA},
         plain,
         u"nontransitive_context"_s,
         std::min(seesA.id(), seesB.id())},
        {"a selection that drops an entity",
         {a1, a2},
         dropsSelection,
         u"invalid_original_selection"_s,
         std::max(a1.id(), a2.id())},
        {"a unit repeated within its entity",
         {a1, twoUnits},
         repeatsUnits,
         u"invalid_semantic_units"_s,
         a1.id()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.resolve(c.operations);
        ASSERT_FALSE(result);
        const auto* integrity = std::get_if<ConflictIntegrity>(&result.error());
        ASSERT_NE(integrity, nullptr) << failureCode(result.error()).toStdString();
        EXPECT_EQ(integrity->code, c.code);
        EXPECT_EQ(integrity->operationId, c.operationId);
    }
}

TEST(ConflictResolverTest, MergeRefusedInTheLeadsPastTakesTheLeadsRevision) {
    // B adds s and points r at it; C, newer, renames r without having seen s. The merged r
    // would point at a row C's past lacks, so r takes C's whole revision.
    const ProtocolOperation a1 = operation(kOriginA, 1, {}, 100, {setRow("r", "name", "r")});
    const ProtocolOperation b1 = operation(
        kOriginB, 1, {{kOriginA, 1}}, 200,
        {setRow("s", "name", "s"),
         sync::testing::changeWithValue("rows", "r", "ref", "set", CanonicalMap{{"to", "s"}})});
    const ProtocolOperation c1 =
        operation(kOriginC, 1, {{kOriginA, 1}}, 300, {setRow("r", "name", "c")});
    const auto result = rowResolver<SelectingRowDomain>().resolve({a1, b1, c1});
    ASSERT_TRUE(result) << failureCode(result.error()).toStdString();
    const CanonicalMap outcome = outcomeOf(result->aggregate(), rowEntity("r"));
    EXPECT_EQ(outcome.value(u"mode"_s), CanonicalValue("complete_revision"));
    EXPECT_EQ(outcome.value(u"candidate"_s), CanonicalValue(c1.id()));
    EXPECT_EQ(unitOf(*result, "r", "name"), CanonicalValue("c"));
    EXPECT_EQ(unitOf(*result, "r", "ref"), CanonicalValue());
    EXPECT_EQ(result->aggregate().value(u"selection_policy"_s), CanonicalValue("row_selection_v1"));
}

TEST(ConflictResolverTest, OneOperationGivenTwiceIsResolvedOnce) {
    const ProtocolOperation a1 = operation(kOriginA, 1, {}, 100, {setRow("r", "name", "1")});
    const auto result = rowResolver().resolve({a1, a1});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->aggregate().value(u"inputs"_s), CanonicalValue(CanonicalList{a1.id()}));
}

TEST(ConflictResolverTest, AtomicCutWritesOnlyDigests) {
    sync::testing::AtomicBatchRecipe batch;
    batch.start = 1;
    batch.parts = {{setRow("r", "name", "x")}, {setRow("s", "name", "y")}};
    const QList<ProtocolOperation> members = batch.build();
    const ProtocolOperation b1 = operation(kOriginB, 1, {}, 50, {setRow("r", "note", "b1")});
    const ProtocolOperation b2 =
        operation(kOriginB, 2, {{kOriginB, 1}}, 60, {setRow("t", "name", "b2")});

    const auto result = rowResolver().resolve({members[1], b2, members[0], b1});
    ASSERT_TRUE(result) << failureCode(result.error()).toStdString();
    const CanonicalMap& aggregate = result->aggregate();
    EXPECT_EQ(aggregate.value(u"version"_s), CanonicalValue("aggregate_atomic_v1"));
    EXPECT_FALSE(aggregate.contains(u"outcomes"_s));
    EXPECT_FALSE(aggregate.contains(u"values"_s));
    EXPECT_EQ(textOf(aggregate.value(u"outcomes_digest"_s)).size(), 64);
    EXPECT_EQ(result->digest(), textOf(aggregate.value(u"values_digest"_s)));
    // The command counts as one input: its last member's id.
    EXPECT_EQ(listOf(aggregate.value(u"inputs"_s)).size(), 3);
    EXPECT_EQ(unitOf(*result, "r", "name"), CanonicalValue("x"));
    EXPECT_EQ(unitOf(*result, "r", "note"), CanonicalValue("b1"));
    EXPECT_EQ(unitOf(*result, "s", "name"), CanonicalValue("y"));
}

TEST(ConflictResolverTest, OversizedAggregateIsBounded) {
    QList<ProtocolOperation> operations;
    const QString bulk(400'000, u'x');
    operations.append(operation(kOriginA, 1, {}, 101, {setRow("1", "name", bulk)}));
    operations.append(operation(kOriginA, 2, {{kOriginA, 1}}, 102, {setRow("2", "name", bulk)}));
    operations.append(operation(kOriginA, 3, {{kOriginA, 2}}, 103, {setRow("3", "name", bulk)}));
    const auto result = rowResolver().resolve(operations);
    ASSERT_TRUE(result) << failureCode(result.error()).toStdString();
    const CanonicalMap& aggregate = result->aggregate();
    EXPECT_EQ(aggregate.value(u"version"_s), CanonicalValue("aggregate_bounded_v1"));
    EXPECT_FALSE(aggregate.contains(u"values"_s));
    EXPECT_EQ(result->digest(), textOf(aggregate.value(u"values_digest"_s)));
    EXPECT_EQ(result->values().size(), 3);
}

TEST(ConflictResolverTest, BrokenReferenceIsRepairedFromTheNewestRevision) {
    // B points r at s while C concurrently deletes s: the merged state is invalid.
    const ProtocolOperation a1 =
        operation(kOriginA, 1, {}, 100, {setRow("r", "name", "r"), setRow("s", "name", "s")});
    const ProtocolOperation b1 = operation(
        kOriginB, 1, {{kOriginA, 1}}, 300,
        {sync::testing::changeWithValue("rows", "r", "ref", "set", CanonicalMap{{"to", "s"}})});
    const ProtocolOperation c1 = operation(kOriginC, 1, {{kOriginA, 1}}, 200, {deleteRow("s")});

    const auto unrepaired = rowResolver().resolve({a1, b1, c1});
    ASSERT_TRUE(unrepaired) << failureCode(unrepaired.error()).toStdString();
    // Without the dependency capability the affected rows take the head's revision as it is.
    EXPECT_EQ(unrepaired->aggregate().value(u"dependency_candidate"_s), CanonicalValue(b1.id()));
    EXPECT_FALSE(unrepaired->aggregate().contains(u"dependency_policy"_s));

    const auto repaired = rowResolver<RepairingRowDomain>().resolve({a1, b1, c1});
    ASSERT_TRUE(repaired) << failureCode(repaired.error()).toStdString();
    const CanonicalMap& aggregate = repaired->aggregate();
    EXPECT_EQ(aggregate.value(u"dependency_candidate"_s), CanonicalValue(b1.id()));
    EXPECT_EQ(aggregate.value(u"dependency_policy"_s), CanonicalValue("row_reference_v1"));
    for (const QString& id : {u"r"_s, u"s"_s}) {
        const CanonicalMap outcome = outcomeOf(aggregate, rowEntity(id));
        EXPECT_EQ(outcome.value(u"mode"_s), CanonicalValue("dependency_revision"));
        EXPECT_EQ(outcome.value(u"candidate"_s), CanonicalValue(b1.id()));
    }
    EXPECT_EQ(unitOf(*repaired, "s", "name"), CanonicalValue("s"));
    EXPECT_EQ(unitOf(*repaired, "r", "ref"), CanonicalValue(CanonicalMap{{"to", "s"}}));

    // When no head's revision repairs it, the cut's greatest id is named.
    auto refusing = std::make_shared<RepairingRowDomain>();
    refusing->refuseRepair = true;
    const auto broken = rowResolver(refusing).resolve({a1, b1, c1});
    ASSERT_FALSE(broken);
    QStringList ids{a1.id(), b1.id(), c1.id()};
    ids.sort();
    EXPECT_EQ(std::get<ConflictIntegrity>(broken.error()),
              (ConflictIntegrity{ids.back(), u"invalid_dependency_merge"_s}));
}

// A later operation written on the repaired state and touching another row: the cut it closes
// still merges the broken reference first, so it is repaired again from the same head.
TEST(ConflictResolverTest, RepairHoldsInTheCutsBuiltOnARepairedOne) {
    const ProtocolOperation a1 =
        operation(kOriginA, 1, {}, 100, {setRow("r", "name", "r"), setRow("s", "name", "s")});
    const ProtocolOperation b1 = operation(
        kOriginB, 1, {{kOriginA, 1}}, 300,
        {sync::testing::changeWithValue("rows", "r", "ref", "set", CanonicalMap{{"to", "s"}})});
    const ProtocolOperation c1 = operation(kOriginC, 1, {{kOriginA, 1}}, 200, {deleteRow("s")});
    const ProtocolOperation a2 =
        operation(kOriginA, 2, {{kOriginA, 1}, {kOriginB, 1}, {kOriginC, 1}}, 400,
                  {setRow("t", "note", "later")});

    const auto result = rowResolver<RepairingRowDomain>().resolve({a2, c1, a1, b1});
    ASSERT_TRUE(result) << failureCode(result.error()).toStdString();
    const CanonicalMap& aggregate = result->aggregate();
    EXPECT_EQ(aggregate.value(u"dependency_candidate"_s), CanonicalValue(b1.id()));
    for (const QString& id : {u"r"_s, u"s"_s}) {
        const CanonicalMap outcome = outcomeOf(aggregate, rowEntity(id));
        EXPECT_EQ(outcome.value(u"mode"_s), CanonicalValue("dependency_revision"));
        EXPECT_EQ(outcome.value(u"candidate"_s), CanonicalValue(b1.id()));
    }
    const CanonicalMap later = outcomeOf(aggregate, rowEntity(u"t"_s));
    EXPECT_EQ(later.value(u"mode"_s), CanonicalValue("merged"));
    EXPECT_EQ(later.value(u"frontier"_s), CanonicalValue(CanonicalList{a2.id()}));
    EXPECT_EQ(unitOf(*result, "s", "name"), CanonicalValue("s"));
    EXPECT_EQ(unitOf(*result, "r", "ref"), CanonicalValue(CanonicalMap{{"to", "s"}}));
    EXPECT_EQ(unitOf(*result, "t", "note"), CanonicalValue("later"));
}

TEST(ConflictResolverTest, InitialBatchIsTheBaseOfEveryLaterOperation) {
    sync::testing::InitialBatchRecipe initial;
    initial.origin = kOriginA;
    initial.parts = {{setRow("r", "name", "i1")}, {setRow("s", "name", "i2")}};
    const QList<ProtocolOperation> batch = initial.build();
    const ProtocolOperation later =
        operation(kOriginB, 1, {{kOriginA, 2}}, 500, {setRow("r", "name", "later")});
    const ProtocolOperation partial =
        operation(kOriginC, 1, {{kOriginA, 1}}, 500, {setRow("r", "name", "partial")});

    const auto onlyInitial = rowResolver().resolve(batch);
    ASSERT_TRUE(onlyInitial) << failureCode(onlyInitial.error()).toStdString();
    for (const CanonicalValue& outcome : listOf(onlyInitial->aggregate().value(u"outcomes"_s))) {
        EXPECT_EQ(outcome.toObject()->value(u"mode"_s), CanonicalValue("merged"));
        EXPECT_EQ(outcome.toObject()->value(u"candidate"_s), CanonicalValue());
    }
    EXPECT_EQ(unitOf(*onlyInitial, "s", "name"), CanonicalValue("i2"));

    const auto withLater = rowResolver().resolve({later, batch[1], batch[0]});
    ASSERT_TRUE(withLater) << failureCode(withLater.error()).toStdString();
    EXPECT_EQ(unitOf(*withLater, "r", "name"), CanonicalValue("later"));
    EXPECT_EQ(unitOf(*withLater, "s", "name"), CanonicalValue("i2"));

    const auto withPartial = rowResolver().resolve({batch[0], batch[1], partial});
    ASSERT_FALSE(withPartial);
    EXPECT_EQ(std::get<ConflictIntegrity>(withPartial.error()),
              (ConflictIntegrity{partial.id(), u"partial_initial_batch"_s}));
}

TEST(ConflictResolverTest, OriginalsAreListedOnlyWhenAsked) {
    const ConcurrentEdits edits(setRow("r", "name", "b"), 200, setRow("r", "name", "c"), 300);
    const auto without = rowResolver().resolve(edits.all());
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->originals().isEmpty());

    const auto with = rowResolver(std::make_shared<RowDomain>(), true).resolve(edits.all());
    ASSERT_TRUE(with);
    ASSERT_EQ(with->originals().size(), 3);
    for (const auto& original : with->originals()) {
        if (original.operation.id() == edits.create.id()) {
            EXPECT_EQ(original.before, nullptr);
        } else {
            ASSERT_NE(original.before, nullptr);
            EXPECT_EQ(original.before->units.value(u"name"_s),
                      CanonicalValue(CanonicalMap{{u"v"_s, u"made"_s}}));
        }
    }
}

}  // namespace
}  // namespace corvel::workflows
