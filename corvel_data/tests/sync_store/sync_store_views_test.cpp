#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"

#include <stdexcept>

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::ProtocolOperation;

class JournalViewTest : public SignedJournalTest {
protected:
    JournalView readJournal(bool verified) {
        std::optional<JournalView> seen;
        const auto reader = [&](const OwnerCallContext&, SyncTransaction& transaction,
                                const JournalView& view) {
            transaction.requireDatabase(*database);
            seen = view;
        };
        if (verified) {
            store->readVerifiedView({}, reader);
        } else {
            store->readView({}, reader);
        }
        return seen.value();
    }

    static QStringList operationIds(const QList<CanonicalMap>& signedOperations) {
        QStringList ids;
        for (const CanonicalMap& item : signedOperations) {
            ids.append(
                sync::contentDigest(u"operation", item.value(QStringLiteral("operation"))).value());
        }
        return ids;
    }
};

TEST_F(JournalViewTest, AnEmptyJournalPassesWithAnEmptyView) {
    const JournalView view = readJournal(true);
    EXPECT_TRUE(view.signedOperations.isEmpty());
    EXPECT_TRUE(view.evidence.isEmpty());
    EXPECT_TRUE(view.applied.isEmpty());
    EXPECT_TRUE(view.staged.isEmpty());
    EXPECT_TRUE(view.revisions.isEmpty());
    EXPECT_TRUE(view.tombstones.isEmpty());
    EXPECT_TRUE(view.committed.isEmpty());
}

// Origin 1 wrote 1..3; origin 2 wrote one operation after seeing 1..2 of origin 1.
class SignedJournalViewTest : public JournalViewTest {
protected:
    void SetUp() override {
        JournalViewTest::SetUp();
        retainProof(1);
        retainProof(2);
        first = applyChain(1, 3, 2000);
        second = apply(2, body(2, 1, std::nullopt, journalPoints({{originOf(1), 2}}), 2100,
                               {QStringLiteral("m1-1")}));
    }

    QList<ProtocolOperation> first;
    std::optional<ProtocolOperation> second;
};

TEST_F(SignedJournalViewTest, TheVerifiedViewListsTheWholeJournal) {
    const JournalView view = readJournal(true);
    QList<CanonicalMap> byOrigin;
    for (const ProtocolOperation& operation : first) {
        byOrigin.append(SyncStore::freeze(signedOf(1, operation.value())));
    }
    const CanonicalMap secondSigned = SyncStore::freeze(signedOf(2, second->value()));
    if (originOf(2) < originOf(1)) {
        byOrigin.prepend(secondSigned);
    } else {
        byOrigin.append(secondSigned);
    }
    EXPECT_EQ(view.signedOperations, byOrigin);
    QStringList committed;
    for (const ProtocolOperation& operation : view.committed) {
        committed.append(operation.id());
    }
    EXPECT_EQ(committed,
              (QStringList{first.at(0).id(), first.at(1).id(), first.at(2).id(), second->id()}));

    QStringList types;
    for (const CanonicalMap& item : view.evidence) {
        types.append(textField(item, QStringLiteral("type")));
    }
    EXPECT_EQ(types, (QStringList{u"clock"_s, u"clock"_s, u"resolution"_s, u"resolution"_s,
                                  u"resolution"_s, u"resolution"_s}));
    EXPECT_EQ(textField(view.evidence.front(), QStringLiteral("id")), anchorOf(proofOf(1)));
    EXPECT_EQ(view.evidence.front().value(QStringLiteral("payload")),
              sync::CanonicalValue(SyncStore::freeze(proofOf(1))));

    const CanonicalList coverage = journalPoints({{originOf(1), 3}, {originOf(2), 1}});
    EXPECT_EQ(view.applied, coverage);
    EXPECT_EQ(view.staged, coverage);
    ASSERT_EQ(view.revisions.size(), 4);
    EXPECT_TRUE(view.tombstones.isEmpty());
    // Origin 2 changed the unit origin 1 made first: both revisions stay.
    int shared = 0;
    for (const CanonicalMap& revision : view.revisions) {
        shared += revision.value(QStringLiteral("change")) ==
                  sync::CanonicalValue(SyncStore::freeze(
                      sync::testing::change(QStringLiteral("listing"), QStringLiteral("m1-1"))));
    }
    EXPECT_EQ(shared, 2);
}

TEST_F(SignedJournalViewTest, RawChangesToTheFileAreCaught) {
    ASSERT_EQ(verifiedOutcome(), u"ok"_s);
    const QByteArray origin1 = originOf(1).toLatin1();
    const QByteArray third = first.at(2).id().toLatin1();
    const QByteArray secondId = first.at(1).id().toLatin1();
    const auto replaceInSigned = [&](const char* from, const char* to) {
        return "UPDATE bw_sync_operations SET signed=CAST(replace(CAST(signed AS TEXT),'" +
               QByteArray(from) + "','" + QByteArray(to) + "') AS BLOB) WHERE id='" + third + "'";
    };
    const QByteArray signature =
        textField(signedOf(1, first.at(2).value()), QStringLiteral("signature")).toLatin1();
    QByteArray otherSignature = signature;
    otherSignature[10] = otherSignature[10] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        QByteArray change;
        QByteArray undo;
        const char* code;
    } cases[] = {
        {"applied raised from 3 to 4",
         "UPDATE bw_sync_origins SET applied='4' WHERE origin='" + origin1 + "'",
         "UPDATE bw_sync_origins SET applied='3' WHERE origin='" + origin1 + "'",
         "journal_corrupt"},
        {"last digit of millis in a signed operation",
         replaceInSigned(R"("millis":"2002")", R"("millis":"2003")"),
         replaceInSigned(R"("millis":"2003")", R"("millis":"2002")"), "journal_corrupt"},
        {"head on an older operation",
         "UPDATE bw_sync_origins SET head='" + secondId + "' WHERE origin='" + origin1 + "'",
         "UPDATE bw_sync_origins SET head='" + third + "' WHERE origin='" + origin1 + "'",
         "journal_corrupt"},
        {"both counters beyond the operations",
         "UPDATE bw_sync_origins SET applied='4',staged='4' WHERE origin='" + origin1 + "'",
         "UPDATE bw_sync_origins SET applied='3',staged='3' WHERE origin='" + origin1 + "'",
         "journal_corrupt"},
        {"staged below applied",
         "UPDATE bw_sync_origins SET staged='2' WHERE origin='" + origin1 + "'",
         "UPDATE bw_sync_origins SET staged='3' WHERE origin='" + origin1 + "'", "journal_corrupt"},
        {"a peer's operation marked local",
         "UPDATE bw_sync_operations SET local=1 WHERE id='" + third + "'",
         "UPDATE bw_sync_operations SET local=0 WHERE id='" + third + "'", "journal_corrupt"},
        {"an applied operation without its signature",
         "UPDATE bw_sync_operations SET signed=NULL WHERE id='" + third + "'", "",
         "journal_corrupt"},
        {"another signature", replaceInSigned(signature.constData(), otherSignature.constData()),
         replaceInSigned(otherSignature.constData(), signature.constData()),
         "operation_not_authorized"},
    };
    for (const auto& entry : cases) {
        QByteArray undo = entry.undo;
        QByteArray signedBytes;
        if (undo.isEmpty()) {
            signedBytes =
                rawRows("SELECT signed FROM bw_sync_operations WHERE id=?", {first.at(2).id()})
                    .front()
                    .bytes(u"signed");
        }
        rawSql(entry.change);
        EXPECT_EQ(verifiedOutcome(), QString::fromLatin1(entry.code)) << entry.name;
        if (undo.isEmpty()) {
            auto connection = sqlite::Connection::open(path(), {});
            ASSERT_TRUE(connection.has_value());
            runStatement(*connection, "UPDATE bw_sync_operations SET signed=? WHERE id=?",
                         {signedBytes, first.at(2).id()});
        } else {
            rawSql(undo);
        }
        EXPECT_EQ(verifiedOutcome(), u"ok"_s) << entry.name << " undone";
    }
    // The plain view does not verify.
    rawSql(cases[0].change);
    EXPECT_EQ(failureCode([&] { readJournal(false); }), u"ok"_s);
}

TEST_F(JournalViewTest, AGapBelowTheAppliedCountIsCorrupt) {
    retainProof(1);
    const QList<ProtocolOperation> chain = applyChain(1, 2, 2000);
    const CanonicalMap missing = body(1, 3, chain.back().id(), {}, 2002, {u"gap"_s});
    apply(1, body(1, 4, operationOf(missing).id(), {}, 2003, {u"after"_s}));
    rawSql("UPDATE bw_sync_origins SET applied='3' WHERE origin='" + originOf(1).toLatin1() + "'");
    EXPECT_EQ(verifiedOutcome(), u"journal_corrupt"_s);
}

TEST_F(JournalViewTest, AClockThatDoesNotMoveOnRegresses) {
    retainProof(1);
    const ProtocolOperation one = apply(1, body(1, 1, std::nullopt, {}, 2000, {u"a"_s}, 4));
    apply(1, body(1, 2, one.id(), {}, 2000, {u"b"_s}, 4));
    EXPECT_EQ(verifiedOutcome(), u"clock_regressed"_s);
}

TEST_F(JournalViewTest, ContextsMustBeTransitivelyClosed) {
    for (int member : {1, 2, 3}) {
        retainProof(member);
    }
    applyChain(3, 5, 3000);
    const QList<ProtocolOperation> b = applyChain(2, 1, 2000);
    apply(2, body(2, 2, b.front().id(), journalPoints({{originOf(3), 5}}), 2001, {u"b2"_s}));
    ASSERT_EQ(verifiedOutcome(), u"ok"_s);
    apply(1, body(1, 1, std::nullopt, journalPoints({{originOf(2), 2}}), 2500, {u"a1"_s}));
    EXPECT_EQ(verifiedOutcome(), u"journal_corrupt"_s);
}

TEST_F(JournalViewTest, APendingSaveIsCommittedButNotServed) {
    retainProof(0);
    const QList<ProtocolOperation> own = applyChain(0, 2, 2000);
    const ProtocolOperation pending =
        commitPending(body(0, 3, own.back().id(), {}, 2002, {u"pending"_s}));
    const JournalView view = readJournal(true);
    ASSERT_EQ(view.committed.size(), 3);
    EXPECT_EQ(view.committed.back().id(), pending.id());
    EXPECT_EQ(operationIds(view.signedOperations), (QStringList{own.at(0).id(), own.at(1).id()}));
    EXPECT_EQ(view.applied, journalPoints({{originOf(0), 2}}));
    EXPECT_EQ(view.staged, journalPoints({{originOf(0), 2}}));

    // A save waiting for its signature carries none.
    rawSql("UPDATE bw_sync_operations SET signed=x'7b7d' WHERE id='" + pending.id().toLatin1() +
           "'");
    EXPECT_EQ(verifiedOutcome(), u"journal_corrupt"_s);
}

TEST_F(JournalViewTest, AtomicBatchesAreVerifiedAsWholes) {
    const sync::CanonicalMap proof = retainProof(1);
    CanonicalList changes;
    for (int i = 0; i < 300; ++i) {
        changes.append(sync::testing::change(u"listing"_s, u"bulk-%1"_s.arg(i)));
    }
    const auto batch = sync::AtomicMutationBatch::partition(changes).value();
    ASSERT_EQ(batch.parts().size(), 2);
    QList<sync::CanonicalMap> members;
    for (qsizetype index = 0; index < 2; ++index) {
        sync::testing::OperationRecipe recipe = trust->recipe(1);
        recipe.seq = std::uint64_t(index + 1);
        if (index > 0) {
            recipe.prev = operationOf(members.back()).id();
            recipe.context = journalPoints({{recipe.origin, 1}});
        }
        recipe.clock = clockUnder(proof, 4000 + std::uint64_t(index));
        recipe.changes = batch.parts().at(index);
        recipe.mutationBatch = batch.metadata(index, 1, clockUnder(proof, 4000)).value();
        members.append(recipe.body());
    }
    apply(1, members.at(0), false);
    // The first member alone is half a batch.
    EXPECT_EQ(verifiedOutcome(), u"transaction_failed"_s);
    EXPECT_TRUE(store->diagnostics().last().contains(u"mutation_batch_incomplete"_s));
    apply(1, members.at(1), false);
    EXPECT_EQ(verifiedOutcome(), u"ok"_s);
}

TEST_F(JournalViewTest, AFailingReaderLeavesTheDatabaseUnchanged) {
    const qint64 portfolios = count("portfolios");
    const QString outcome = failureCode([&] {
        store->readView({}, [&](const OwnerCallContext&, SyncTransaction& transaction,
                                const JournalView&) {
            runStatement(transaction.connection(),
                         "INSERT INTO portfolios (id, display_name, is_active, created_at, "
                         "updated_at) VALUES ('01890a5d-ac96-774b-bcce-b302099a8057', 'Lake', 0, "
                         "'2025-03-01T14:05:09.000Z', '2025-03-01T14:05:09.000Z')");
            throw std::runtime_error("reader broke");
        });
    });
    EXPECT_EQ(outcome, u"transaction_failed"_s);
    EXPECT_TRUE(store->diagnostics().join(u'\n').contains(u"reader broke"_s));
    EXPECT_EQ(count("portfolios"), portfolios);
}

}  // namespace
}  // namespace corvel::data::testing
