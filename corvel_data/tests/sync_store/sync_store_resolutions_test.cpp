#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <sqlite3.h>

#include <QStringList>

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;

QString unitOf(const QString& record) {
    return sync::changeUnitKey(sync::testing::change(QStringLiteral("listing"), record)).value();
}

CanonicalList textList(QStringList texts) {
    CanonicalList list;
    for (const QString& text : texts) {
        list.append(text);
    }
    return list;
}

class ResolutionRecordsTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        for (int member = 0; member < 4; ++member) {
            retainProof(member);
        }
    }

    // The row of one unit: its winner and its frontier list.
    std::pair<QString, CanonicalValue> unitRow(const QString& unit) {
        const QList<SqlRow> rows =
            rawRows("SELECT operation_id,frontier FROM bw_sync_units WHERE unit=?", {unit});
        if (rows.size() != 1) {
            ADD_FAILURE() << "no single unit row";
            return {};
        }
        return {rows.front().text(u"operation_id"),
                sync::decodeCanonical(rows.front().bytes(u"frontier")).value()};
    }

    CanonicalMap receiptOf(const QString& operationId) {
        const QList<SqlRow> rows = rawRows(
            "SELECT id,record FROM bw_sync_resolutions WHERE operation_id=?", {operationId});
        if (rows.size() != 1) {
            ADD_FAILURE() << "no single receipt";
            return {};
        }
        const CanonicalMap record = SyncStore::object(rows.front().bytes(u"record"));
        EXPECT_EQ(rows.front().text(u"id"), sync::contentDigest(u"resolution", record).value());
        return record;
    }

    // The members of one atomic command of member 0 over `changes` record ids, in sequence
    // order, starting at `start`.
    QList<ProtocolOperation> atomicMembers(int changes, std::uint64_t start = 1) {
        CanonicalList list;
        for (int i = 0; i < changes; ++i) {
            list.append(
                sync::testing::change(QStringLiteral("listing"), QStringLiteral("bulk-%1").arg(i)));
        }
        const auto batch = sync::AtomicMutationBatch::partition(list).value();
        const CanonicalMap editClock = clockUnder(proofOf(0), 5000);
        QList<ProtocolOperation> members;
        for (qsizetype index = 0; index < batch.parts().size(); ++index) {
            sync::testing::OperationRecipe recipe = trust->recipe(0);
            recipe.seq = start + std::uint64_t(index);
            if (!members.isEmpty()) {
                recipe.prev = members.back().id();
                recipe.context = journalPoints({{recipe.origin, recipe.seq - 1}});
            }
            recipe.clock = clockUnder(proofOf(0), 5000 + std::uint64_t(index));
            recipe.changes = batch.parts().at(index);
            recipe.mutationBatch = batch.metadata(index, start, editClock).value();
            members.append(recipe.build());
        }
        return members;
    }

    void insertOnly(const ProtocolOperation& operation) {
        store->transaction({}, [&](const OwnerCallContext&) {
            journal::insert(database->connection(), operation, true);
        });
    }
};

TEST_F(ResolutionRecordsTest, FirstOperationWinsItsUnitsAndADeleteKeepsATombstone) {
    sync::testing::OperationRecipe recipe = trust->recipe(1);
    recipe.clock = clockUnder(proofOf(1), 1200);
    recipe.changes = {sync::testing::change(QStringLiteral("listing"), QStringLiteral("kept")),
                      sync::testing::change(QStringLiteral("listing"), QStringLiteral("gone"),
                                            QStringLiteral("record"), QStringLiteral("delete"))};
    const ProtocolOperation operation = apply(1, recipe.body());

    for (const QString& record : {QStringLiteral("kept"), QStringLiteral("gone")}) {
        const auto [winner, frontier] = unitRow(unitOf(record));
        EXPECT_EQ(winner, operation.id());
        EXPECT_EQ(frontier, CanonicalValue(textList({operation.id()})));
    }
    const QList<SqlRow> revisions = rawRows("SELECT change FROM bw_sync_revisions WHERE unit=?",
                                            {unitOf(QStringLiteral("gone"))});
    const QList<SqlRow> tombstones =
        rawRows("SELECT unit,operation_id,proof FROM bw_sync_tombstones");
    ASSERT_EQ(revisions.size(), 1);
    ASSERT_EQ(tombstones.size(), 1);
    EXPECT_EQ(tombstones.front().text(u"unit"), unitOf(QStringLiteral("gone")));
    EXPECT_EQ(tombstones.front().bytes(u"proof"), revisions.front().bytes(u"change"));
    EXPECT_EQ(count("bw_sync_revisions"), 2);

    const CanonicalMap receipt = receiptOf(operation.id());
    EXPECT_EQ(receipt.value(QStringLiteral("inputs")), CanonicalValue(textList({operation.id()})));
    EXPECT_EQ(receipt.value(QStringLiteral("calculation_version")),
              CanonicalValue("canonical_replica_receive_v1"));
    EXPECT_EQ(receipt.value(QStringLiteral("schema")), CanonicalValue("61"));
    EXPECT_EQ(receipt.value(QStringLiteral("content_contract")), CanonicalValue("1"));
    EXPECT_EQ(receipt.value(QStringLiteral("projection")), CanonicalValue(sync::testing::hex('d')));
    EXPECT_FALSE(receipt.contains(QStringLiteral("aggregate")));
}

TEST_F(ResolutionRecordsTest, ConcurrentOperationsKeepBothInTheFrontierAndTheGreaterStampWins) {
    // The later edit is recorded first: the unit row must follow the stamps, not the order.
    const ProtocolOperation later =
        apply(2, body(2, 1, std::nullopt, {}, 2000, {QStringLiteral("shared")}));
    const ProtocolOperation earlier =
        apply(1, body(1, 1, std::nullopt, {}, 1500, {QStringLiteral("shared")}));

    QStringList both{later.id(), earlier.id()};
    both.sort();
    const auto [winner, frontier] = unitRow(unitOf(QStringLiteral("shared")));
    EXPECT_EQ(winner, later.id());
    EXPECT_EQ(frontier, CanonicalValue(textList(both)));

    const CanonicalMap receipt = receiptOf(earlier.id());
    EXPECT_EQ(receipt.value(QStringLiteral("inputs")), CanonicalValue(textList(both)));
    EXPECT_EQ(receipt.value(QStringLiteral("winners")),
              CanonicalValue(CanonicalList{CanonicalMap{
                  {QStringLiteral("operation"), later.id()},
                  {QStringLiteral("unit"), unitOf(QStringLiteral("shared"))},
              }}));

    // An operation that saw both replaces the frontier with itself.
    const ProtocolOperation merge =
        apply(3, body(3, 1, std::nullopt, journalPoints({{originOf(1), 1}, {originOf(2), 1}}), 1000,
                      {QStringLiteral("shared")}));
    const auto [mergedWinner, mergedFrontier] = unitRow(unitOf(QStringLiteral("shared")));
    EXPECT_EQ(mergedWinner, merge.id());
    EXPECT_EQ(mergedFrontier, CanonicalValue(textList({merge.id()})));
}

// Counts the unit lookups of the store's connection and the keys each binds.
struct LookupTrace {
    QList<int> keys;

    static int onStatement(unsigned, void* context, void*, void* text) {
        const QByteArray sql(static_cast<const char*>(text));
        if (sql.startsWith("SELECT r.unit,o.id,o.unsigned FROM bw_sync_revisions")) {
            static_cast<LookupTrace*>(context)->keys.append(int(sql.count('?')));
        }
        return 0;
    }
};

TEST_F(ResolutionRecordsTest, SixHundredUnitsAreLookedUpInSlicesOf256) {
    const QList<ProtocolOperation> members = atomicMembers(600);
    ASSERT_EQ(members.size(), 3);
    const ProtocolOperation command = ProtocolOperation::command(members);

    LookupTrace trace;
    sqlite3* handle = database->connection().nativeHandle();
    QList<UnitResolution> resolved;
    store->transaction({}, [&](const OwnerCallContext&) {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &LookupTrace::onStatement, &trace);
        resolved = store->resolutions(command);
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    });
    EXPECT_EQ(trace.keys, (QList<int>{256, 256, 88}));
    ASSERT_EQ(resolved.size(), 600);
    QStringList units;
    for (const UnitResolution& resolution : resolved) {
        units.append(resolution.unit);
        EXPECT_EQ(resolution.frontier, QStringList{command.id()});
    }
    EXPECT_EQ(units, QStringList(command.changesByUnit().keys()));
}

TEST_F(ResolutionRecordsTest, AtomicCommandReceiptsNameEveryMember) {
    const QList<ProtocolOperation> members = atomicMembers(300);
    ASSERT_EQ(members.size(), 2);
    QStringList ids{members.at(0).id(), members.at(1).id()};
    ids.sort();
    for (const ProtocolOperation& member : members) {
        insertOnly(member);
    }
    const ProjectionCommit save{QStringLiteral("canonical_replica_v1"), sync::testing::hex('d'),
                                std::nullopt};
    QHash<QString, QStringList> expanded;
    store->transaction({}, [&](const OwnerCallContext&) {
        for (const ProtocolOperation& member : members) {
            store->recordResolution(member, save, std::nullopt, &expanded);
        }
    });
    EXPECT_EQ(expanded.size(), 2);
    for (const ProtocolOperation& member : members) {
        const CanonicalMap receipt = receiptOf(member.id());
        EXPECT_EQ(receipt.value(QStringLiteral("inputs")), CanonicalValue(textList(ids)));
        EXPECT_EQ(receipt.value(QStringLiteral("calculation_version")),
                  CanonicalValue("atomic_command_v1"));
        EXPECT_EQ(receipt.value(QStringLiteral("aggregate")),
                  CanonicalValue(SyncStore::freeze(
                      CanonicalMap{{QStringLiteral("kind"), "atomic_command_v1"},
                                   {QStringLiteral("version"), "canonical_replica_v1"},
                                   {QStringLiteral("proof"), CanonicalValue()}})));
    }
}

TEST_F(ResolutionRecordsTest, AReceiptOfAnIncompleteBatchIsRefused) {
    const QList<ProtocolOperation> members = atomicMembers(300);
    insertOnly(members.at(0));
    EXPECT_EQ(failureCode([&] {
                  store->transaction({}, [&](const OwnerCallContext&) {
                      store->recordResolution(members.at(0), receiveCommit());
                  });
              }),
              QStringLiteral("mutation_batch_incomplete"));
    EXPECT_EQ(count("bw_sync_revisions"), 0);
    EXPECT_EQ(count("bw_sync_resolutions"), 0);
}

TEST_F(ResolutionRecordsTest, AnAggregateNamingItsInputsDecidesTheReceiptInputs) {
    const ProtocolOperation first =
        apply(1, body(1, 1, std::nullopt, {}, 1100, {QStringLiteral("a")}));
    const ProtocolOperation second =
        operationOf(body(2, 1, std::nullopt, {}, 1200, {QStringLiteral("b")}));
    const CanonicalMap aggregate{{QStringLiteral("inputs"), textList({second.id(), first.id()})},
                                 {QStringLiteral("rows"), "2"}};
    store->transaction({}, [&](const OwnerCallContext&) {
        journal::insert(database->connection(), second, false, signedOf(2, second.value()));
        store->recordResolution(second, ProjectionCommit{QStringLiteral("canonical_replica_v1"),
                                                         sync::testing::hex('c'), aggregate});
    });
    const CanonicalMap receipt = receiptOf(second.id());
    // Listed as the aggregate lists them, not sorted.
    EXPECT_EQ(receipt.value(QStringLiteral("inputs")),
              CanonicalValue(textList({second.id(), first.id()})));
    EXPECT_EQ(receipt.value(QStringLiteral("aggregate")), CanonicalValue(aggregate));
}

TEST_F(ResolutionRecordsTest, RecordingAnOperationTwiceRollsBackTheWholeTransaction) {
    const ProtocolOperation first =
        apply(1, body(1, 1, std::nullopt, {}, 1100, {QStringLiteral("a")}));
    const ProtocolOperation other =
        operationOf(body(2, 1, std::nullopt, {}, 1200, {QStringLiteral("b")}));
    const qint64 revisions = count("bw_sync_revisions");
    EXPECT_EQ(failureCode([&] {
                  store->transaction({}, [&](const OwnerCallContext&) {
                      journal::insert(database->connection(), other, false);
                      store->recordResolution(other, receiveCommit());
                      store->recordResolution(first, receiveCommit());
                  });
              }),
              QStringLiteral("transaction_failed"));
    EXPECT_EQ(count("bw_sync_revisions"), revisions);
    EXPECT_TRUE(rawRows("SELECT id FROM bw_sync_operations WHERE id=?", {other.id()}).isEmpty());
    EXPECT_TRUE(
        rawRows("SELECT unit FROM bw_sync_units WHERE unit=?", {unitOf(QStringLiteral("b"))})
            .isEmpty());
    EXPECT_EQ(count("bw_sync_resolutions"), 1);
}

}  // namespace
}  // namespace corvel::data::testing
