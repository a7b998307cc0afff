#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::ProtocolOperation;

// Member 1's operations relayed by this desktop to members 2 and 3.
class AcknowledgementTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        retainProof(1);
        trust->setActivePeers({peer(2), peer(3)});
        store->refreshPeers({});
    }

    QString peer(int member) const { return trust->member(member).key.device(); }

    CanonicalMap checkpointOf(int member, std::uint64_t applied, std::uint64_t staged,
                              int origin = 1) const {
        return SyncStore::object(trust->checkpoint(member,
                                                   journalPoints({{originOf(origin), applied}}),
                                                   journalPoints({{originOf(origin), staged}})));
    }

    void acknowledge(int member, std::uint64_t applied, std::uint64_t staged,
                     bool completed = false) {
        store->acknowledge({}, peer(member), checkpointOf(member, applied, staged), completed);
    }

    // "staged|applied" per peer and operation, by peer and sequence.
    QStringList deliveryFlags() {
        QStringList flags;
        for (const SqlRow& row :
             rawRows("SELECT d.peer,o.seq,d.staged,d.applied FROM bw_sync_delivery d JOIN "
                     "bw_sync_operations o ON o.id=d.operation_id ORDER BY d.peer,o.seq")) {
            flags.append(u"%1:%2:%3%4"_s.arg(row.text(u"peer") == peer(2) ? u"p2"_s : u"p3"_s,
                                             row.text(u"seq"), row.text(u"staged"),
                                             row.text(u"applied")));
        }
        return flags;
    }

    QString prefix(int member) {
        const QList<SqlRow> rows =
            rawRows("SELECT staged,applied FROM bw_sync_peer_prefixes WHERE peer=? AND origin=?",
                    {peer(member), originOf(1)});
        return rows.isEmpty()
                   ? u"none"_s
                   : rows.front().text(u"staged") + u"/"_s + rows.front().text(u"applied");
    }

    QStringList dump() {
        QStringList lines;
        for (const char* table : {"bw_sync_delivery", "bw_sync_peer_prefixes",
                                  "bw_sync_checkpoint_proofs", "bw_sync_peer_retry", "bw_sync_runs",
                                  "bw_sync_origins", "bw_sync_issues", "bw_sync_transfers"}) {
            lines.append(journalRows(QByteArray("SELECT * FROM ") + table + " ORDER BY 1,2"));
        }
        return lines;
    }
};

TEST_F(AcknowledgementTest, AnOperationKeepsItsRowsUntilEveryPeerHasAppliedIt) {
    const QList<ProtocolOperation> chain = applyChain(1, 2, 2000);
    store->refreshPeers({});
    ASSERT_EQ(count("bw_sync_delivery"), 4);

    acknowledge(2, 1, 2);
    const QStringList once{u"p2:1:11"_s, u"p2:2:10"_s, u"p3:1:00"_s, u"p3:2:00"_s};
    EXPECT_EQ(deliveryFlags(), once);
    EXPECT_EQ(prefix(2), u"2/1"_s);
    EXPECT_EQ(count("bw_sync_checkpoint_proofs"), 1);

    // The same checkpoint again changes nothing; a smaller one shrinks no prefix.
    const QStringList before = dump();
    acknowledge(2, 1, 2);
    EXPECT_EQ(dump(), before);
    acknowledge(2, 1, 1);
    EXPECT_EQ(prefix(2), u"2/1"_s);
    EXPECT_EQ(deliveryFlags(), once);
    EXPECT_EQ(count("bw_sync_checkpoint_proofs"), 2);

    acknowledge(3, 1, 1);
    EXPECT_EQ(deliveryFlags(), (QStringList{u"p2:2:10"_s, u"p3:2:00"_s}));
    acknowledge(3, 2, 2);
    EXPECT_EQ(deliveryFlags(), (QStringList{u"p2:2:10"_s, u"p3:2:11"_s}));
    acknowledge(2, 2, 2);
    EXPECT_EQ(count("bw_sync_delivery"), 0);

    // A retired delivery takes no attempt; an operation never delivered is refused.
    store->recordAttempt({}, peer(2), chain.front().id(), 5000, std::nullopt);
    EXPECT_EQ(count("bw_sync_delivery"), 0);
    EXPECT_EQ(
        failureCode([&] { store->recordAttempt({}, peer(2), hexOf('a'), 5000, std::nullopt); }),
        u"delivery_missing"_s);
}

TEST_F(AcknowledgementTest, ACheckpointMustNotEndInsideAnAtomicBatch) {
    CanonicalList changes;
    for (int i = 0; i < 600; ++i) {
        changes.append(sync::testing::change(u"listing"_s, u"bulk-%1"_s.arg(i)));
    }
    const auto batch = sync::AtomicMutationBatch::partition(changes).value();
    ASSERT_EQ(batch.parts().size(), 3);
    QList<CanonicalMap> members;
    for (qsizetype index = 0; index < 3; ++index) {
        sync::testing::OperationRecipe recipe = trust->recipe(1);
        recipe.seq = std::uint64_t(index + 1);
        if (index > 0) {
            recipe.prev = operationOf(members.back()).id();
            recipe.context = journalPoints({{recipe.origin, recipe.seq - 1}});
        }
        recipe.clock = clockUnder(proofOf(1), 4000 + std::uint64_t(index));
        recipe.changes = batch.parts().at(index);
        recipe.mutationBatch = batch.metadata(index, 1, clockUnder(proofOf(1), 4000)).value();
        members.append(recipe.body());
        apply(1, members.back(), false);
    }
    store->refreshPeers({});
    const QStringList before = dump();
    EXPECT_EQ(failureCode([&] { acknowledge(2, 2, 3); }), u"partial_atomic_checkpoint"_s);
    EXPECT_EQ(dump(), before);
    acknowledge(2, 3, 3);
    EXPECT_EQ(prefix(2), u"3/3"_s);
}

TEST_F(AcknowledgementTest, RefusedCheckpointsChangeNothing) {
    applyChain(1, 2, 2000);
    retainProof(0);
    commitPending(body(0, 1, std::nullopt, {}, 3000, {u"local"_s}));
    store->refreshPeers({});
    const QStringList before = dump();

    struct Case {
        const char* name;
        std::function<void()> call;
        QString code;
    };
    const auto localPoints = journalPoints({{originOf(0), 1}});
    const Case cases[] = {
        {"applied beyond staged", [&] { acknowledge(2, 2, 1); }, u"applied_beyond_staged"_s},
        {"beyond the journal", [&] { acknowledge(2, 3, 3); }, u"future_checkpoint"_s},
        {"another sender", [&] { store->acknowledge({}, peer(2), checkpointOf(3, 1, 1)); },
         u"invalid_checkpoint"_s},
        {"a peer not trusted", [&] { store->acknowledge({}, peer(1), checkpointOf(1, 1, 1)); },
         u"peer_not_active"_s},
        {"not yet signed here",
         [&] {
             store->acknowledge({}, peer(2),
                                SyncStore::object(trust->checkpoint(2, {}, localPoints)));
         },
         u"unsigned_checkpoint"_s},
        {"forged",
         [&] {
             CanonicalMap message = checkpointOf(2, 1, 1);
             CanonicalMap body = mapField(message, u"body"_s);
             body.insert(u"applied"_s, journalPoints({{originOf(1), 2}}));
             body.insert(u"staged"_s, journalPoints({{originOf(1), 2}}));
             message.insert(u"body"_s, body);
             store->acknowledge({}, peer(2), message);
         },
         u"checkpoint_not_authorized"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureCode(c.call), c.code);
        EXPECT_EQ(dump(), before);
    }
    const CanonicalMap older = checkpointOf(2, 1, 1);
    trust->changeMembership();
    trust->setActivePeers({peer(2), peer(3)});
    EXPECT_EQ(failureCode([&] { store->acknowledge({}, peer(2), older, true); }),
              u"membership_changed"_s);
    EXPECT_EQ(dump(), before);
}

TEST_F(AcknowledgementTest, ACompletedExchangeResetsRetriesAndOutlivesAnOlderFailedAttempt) {
    applyChain(1, 2, 2000);
    store->refreshPeers({});
    ASSERT_TRUE(store->savePeerRetry({}, peer(2), 3, 9000, u"unavailable"_s));
    const SyncStore::SyncRetryAttempt before = store->beginRetryAttempt({}, peer(2));
    EXPECT_FALSE(before.checkpoint.has_value());

    // Not everything applied yet: the retry state stays.
    acknowledge(2, 1, 2, true);
    EXPECT_EQ(journalRows("SELECT attempts,due,failure FROM bw_sync_peer_retry"),
              QStringList{u"3|9000|unavailable"_s});
    acknowledge(2, 2, 2, true);
    EXPECT_EQ(journalRows("SELECT attempts,due,failure FROM bw_sync_peer_retry"),
              QStringList{u"0|0|NULL"_s});
    const QList<SqlRow> runs = rawRows("SELECT record FROM bw_sync_runs");
    ASSERT_EQ(runs.size(), 1);
    const CanonicalMap record = SyncStore::object(runs.front().bytes(u"record"));
    EXPECT_EQ(textField(record, u"kind"_s), u"delivery_retry_completion"_s);
    EXPECT_EQ(textField(record, u"peer"_s), peer(2));
    EXPECT_EQ(textField(record, u"membership"_s), trust->membership().digest);

    // The failing exchange began before the completion: its retry state is dropped.
    EXPECT_FALSE(store->savePeerRetry({}, peer(2), 4, 12000, u"blocked"_s, before));
    EXPECT_EQ(journalRows("SELECT attempts,due,failure FROM bw_sync_peer_retry"),
              QStringList{u"0|0|NULL"_s});
    const SyncStore::SyncRetryAttempt after = store->beginRetryAttempt({}, peer(2));
    EXPECT_EQ(after.checkpoint, textField(record, u"checkpoint"_s));
    EXPECT_TRUE(store->savePeerRetry({}, peer(2), 1, 12000, u"blocked"_s, after));
    EXPECT_EQ(journalRows("SELECT attempts,due,failure FROM bw_sync_peer_retry"),
              QStringList{u"1|12000|blocked"_s});

    EXPECT_EQ(failureCode([&] { store->savePeerRetry({}, peer(2), 1, 1, u"timeout"_s); }),
              u"invalid_retry"_s);
    EXPECT_EQ(failureCode([&] { store->savePeerRetry({}, peer(2), -1, 1, std::nullopt); }),
              u"invalid_retry"_s);
    EXPECT_EQ(failureCode([&] { store->savePeerRetry({}, peer(3), 1, 1, std::nullopt, after); }),
              u"invalid_retry_attempt"_s);
    EXPECT_EQ(failureCode([&] { store->recordAttempt({}, peer(2), hexOf('a'), 1, u"timeout"_s); }),
              u"invalid_retry"_s);
}

TEST_F(AcknowledgementTest, IssuesAreKeptOnlyForStagedOperations) {
    const ProtocolOperation applied = applyChain(1, 1, 2000).front();
    retainProof(3);
    const CanonicalMap incoming = signedOf(3, body(3, 1, std::nullopt, {}, 3000, {u"s"_s}));
    const QString staged = store->stage({}, incoming);

    store->recordIssue({}, staged, u"missing_causal_base"_s);
    store->recordIssue({}, applied.id(), u"missing_causal_base"_s);
    EXPECT_EQ(journalRows("SELECT code FROM bw_sync_issues"),
              QStringList{u"missing_causal_base"_s});
    store->recordIssue({}, staged, u"wrong_scope"_s);
    EXPECT_EQ(journalRows("SELECT operation_id,code FROM bw_sync_issues"),
              QStringList{staged + u"|transaction_failed"_s});
}

TEST_F(AcknowledgementTest, TransferRangesMergeAndKeepTheirLength) {
    const auto ranges = [](QList<std::pair<int, int>> items) {
        CanonicalList list;
        for (const auto& [offset, length] : items) {
            list.append(CanonicalMap{{u"offset"_s, QString::number(offset)},
                                     {u"length"_s, QString::number(length)}});
        }
        return list;
    };
    const QString hash = hexOf('b');
    const auto stored = [&] {
        const QList<SqlRow> rows =
            rawRows("SELECT length,ranges FROM bw_sync_transfers WHERE hash=?", {hash});
        return rows.isEmpty() ? QString()
                              : rows.front().text(u"length") + u" "_s +
                                    QString::fromUtf8(rows.front().bytes(u"ranges"));
    };
    store->saveTransfer({}, hash, u"100"_s, peer(2), ranges({{0, 10}}));
    store->saveTransfer({}, hash, u"100"_s, peer(2), ranges({{10, 5}}));
    EXPECT_EQ(stored(), u"100 [{\"length\":\"15\",\"offset\":\"0\"}]"_s);
    store->saveTransfer({}, hash, u"100"_s, peer(2), ranges({{50, 10}, {20, 5}, {24, 2}}));
    EXPECT_EQ(stored(),
              u"100 [{\"length\":\"15\",\"offset\":\"0\"},{\"length\":\"6\",\"offset\":\"20\"},"
              u"{\"length\":\"10\",\"offset\":\"50\"}]"_s);

    const QString before = stored();
    EXPECT_EQ(failureCode([&] {
                  store->saveTransfer({}, hash, u"101"_s, peer(2), ranges({{0, 1}}));
              }),
              u"blob_equivocation"_s);
    EXPECT_EQ(failureCode([&] {
                  store->saveTransfer({}, hash, u"100"_s, peer(2), ranges({{95, 6}}));
              }),
              u"invalid_transfer"_s);
    EXPECT_EQ(failureCode([&] {
                  store->saveTransfer({}, hash, u"0"_s, peer(2), ranges({{0, 1}}));
              }),
              u"unsigned_range"_s);
    EXPECT_EQ(stored(), before);
}

TEST_F(AcknowledgementTest, AVerifiedRunCommitsItsStepAndRecordTogether) {
    applyChain(1, 2, 2000);
    const QString runId = hexOf('c');
    const CanonicalMap record{{u"kind"_s, u"activation"_s}};
    // The step writes a record row of the workspace: a portfolio named by the step.
    const auto portfolios = [&] { return journalRows("SELECT display_name FROM portfolios"); };

    const auto step = [&](const QString& code, bool fail) {
        return [&, code, fail](const OwnerCallContext&, SyncTransaction& transaction,
                               const JournalView& view) {
            EXPECT_EQ(view.signedOperations.size(), 2);
            transaction.execute(
                u"INSERT INTO portfolios VALUES ('0190a000-0000-7000-8000-000000000001',?,1,"
                u"'2026-01-01T00:00:00.000Z','2026-01-01T00:00:00.000Z',NULL)"_s,
                {code});
            if (fail) {
                throw std::runtime_error("the step failed");
            }
        };
    };
    EXPECT_EQ(
        failureCode([&] { store->commitVerifiedRun({}, runId, record, step(u"EUR"_s, true)); }),
        u"transaction_failed"_s);
    EXPECT_TRUE(portfolios().isEmpty());
    EXPECT_EQ(count("bw_sync_runs"), 0);

    EXPECT_EQ(failureCode([&] {
                  store->commitVerifiedRun(
                      {}, runId, record,
                      [&](const OwnerCallContext& context, SyncTransaction& transaction,
                          const JournalView& view) {
                          step(u"GBP"_s, false)(context, transaction, view);
                          trust->changeMembership();
                      });
              }),
              u"trust_changed"_s);
    EXPECT_TRUE(portfolios().isEmpty());
    EXPECT_EQ(count("bw_sync_runs"), 0);

    store->commitVerifiedRun({}, runId, record, step(u"EUR"_s, false));
    EXPECT_EQ(portfolios(), QStringList{u"EUR"_s});
    EXPECT_EQ(journalRows("SELECT id FROM bw_sync_runs"), QStringList{runId});

    // A broken journal is refused before the step runs.
    rawSql("UPDATE bw_sync_origins SET applied='5'");
    bool ran = false;
    EXPECT_EQ(failureCode([&] {
                  store->commitVerifiedRun({}, hexOf('d'), record,
                                           [&](const OwnerCallContext&, SyncTransaction&,
                                               const JournalView&) { ran = true; });
              }),
              u"journal_corrupt"_s);
    EXPECT_FALSE(ran);
    store->saveRun({}, hexOf('d'), record);
    EXPECT_EQ(count("bw_sync_runs"), 2);
}

}  // namespace
}  // namespace corvel::data::testing
