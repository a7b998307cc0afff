#include "corvel_workflows/conflicts/conflict_resolver.h"

#include "corvel_workflows/tests/conflicts/row_domain_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <random>

namespace corvel::workflows {
namespace {

using namespace conflict_testing;
using sync::testing::kOriginA;
using sync::testing::kOriginB;
using sync::testing::kOriginC;

// Three origins writing shared rows concurrently, with sets, deletes and one atomic batch.
QList<ProtocolOperation> concurrentHistory() {
    sync::testing::AtomicBatchRecipe batch;  // origin A, sequences 1-2, having seen B up to 2
    batch.start = 1;
    batch.parts = {{setRow("r1", "note", "a-batch")}, {deleteRow("r2")}};
    QList<ProtocolOperation> operations = batch.build();
    operations += {
        operation(kOriginB, 1, {}, 100, {setRow("r1", "name", "b1"), setRow("r2", "name", "b1")}),
        operation(kOriginB, 2, {{kOriginB, 1}}, 150, {setRow("r3", "name", "b2")}),
        operation(kOriginC, 1, {{kOriginB, 1}}, 400, {setRow("r1", "name", "c1"), deleteRow("r3")}),
        operation(kOriginC, 2, {{kOriginB, 2}, {kOriginC, 1}}, 120, {setRow("r2", "name", "c2")}),
        operation(kOriginA, 3, {{kOriginA, 2}, {kOriginB, 2}, {kOriginC, 1}}, 500,
                  {setRow("r4", "name", "a3"), setRow("r1", "note", "a3")}),
    };
    return operations;
}

QByteArray fixtureBytes() {
    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/conflicts/permutation_aggregate.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << file.fileName().toStdString();
        return {};
    }
    return file.readAll().trimmed();
}

QByteArray encodedValues(const ConflictResult<TestRow>& result) {
    RowDomain domain;
    CanonicalList values;
    result.values().forEach([&](const QString& entity, const auto& value) {
        values.append(
            CanonicalMap{{u"entity"_s, entity},
                         {u"value"_s, value ? CanonicalValue(domain.encode(*value).value())
                                            : CanonicalValue()}});
    });
    return sync::canonicalBytes(values).value();
}

TEST(ConflictPermutationTest, EveryArrivalOrderGivesTheSameAggregateAndValues) {
    QList<ProtocolOperation> operations = concurrentHistory();
    const auto first = rowResolver().resolve(operations);
    ASSERT_TRUE(first) << failureCode(first.error()).toStdString();
    const QByteArray aggregate = sync::canonicalBytes(first->aggregate()).value();
    const QByteArray values = encodedValues(*first);
    EXPECT_EQ(aggregate, fixtureBytes());
    EXPECT_EQ(first->aggregate().value(u"version"_s), CanonicalValue("aggregate_atomic_v1"));

    // The outcome the history was built for: the newer delete of r3 wins, the newer set of r2
    // keeps C's revision against the batch's delete, and r1 merges its units.
    const auto row = [&](const QString& id) { return first->values().value(rowEntity(id)); };
    EXPECT_EQ(row("r3"), nullptr);
    ASSERT_NE(row("r2"), nullptr);
    EXPECT_EQ(row("r2")->units.value(u"name"_s), CanonicalValue(CanonicalMap{{u"v"_s, u"c2"_s}}));
    ASSERT_NE(row("r1"), nullptr);
    EXPECT_EQ(row("r1")->units.value(u"name"_s), CanonicalValue(CanonicalMap{{u"v"_s, u"c1"_s}}));
    EXPECT_EQ(row("r1")->units.value(u"note"_s), CanonicalValue(CanonicalMap{{u"v"_s, u"a3"_s}}));

    std::mt19937 random(40);
    for (int round = 0; round < 100; ++round) {
        std::shuffle(operations.begin(), operations.end(), random);
        const auto again = rowResolver().resolve(operations);
        ASSERT_TRUE(again) << failureCode(again.error()).toStdString();
        ASSERT_EQ(sync::canonicalBytes(again->aggregate()).value(), aggregate) << round;
        ASSERT_EQ(encodedValues(*again), values) << round;
        ASSERT_EQ(again->digest(), first->digest());
    }
}

}  // namespace
}  // namespace corvel::workflows
