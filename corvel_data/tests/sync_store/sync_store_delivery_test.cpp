#include "corvel_data/tests/sync_store/signed_journal_fixture.h"

#include <limits>

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

using sync::CanonicalMap;
using sync::ProtocolOperation;

constexpr qint64 deliveryTestEver = std::numeric_limits<qint64>::max();

class DeliveryTest : public SignedJournalTest {
protected:
    QString peer(int member) const { return trust->member(member).key.device(); }

    static QList<std::uint64_t> sequencesOf(const QList<CanonicalMap>& signedOperations) {
        QList<std::uint64_t> sequences;
        for (const CanonicalMap& item : signedOperations) {
            sequences.append(textField(mapField(item, u"operation"_s), u"seq"_s).toULongLong());
        }
        return sequences;
    }

    static QList<std::uint64_t> sequencesOf(const QList<SyncStore::Delivery>& deliveries) {
        QList<CanonicalMap> signedOperations;
        for (const SyncStore::Delivery& delivery : deliveries) {
            EXPECT_EQ(delivery.operationId(), idOf(delivery.signedOperation()));
            signedOperations.append(delivery.signedOperation());
        }
        return sequencesOf(signedOperations);
    }

    static QList<std::uint64_t> range(std::uint64_t first, std::uint64_t last) {
        QList<std::uint64_t> sequences;
        for (std::uint64_t seq = first; seq <= last; ++seq) {
            sequences.append(seq);
        }
        return sequences;
    }

    // The peer's checkpoint that it staged and applied the origin's operations up to `seq`.
    void acknowledgeUpTo(int member, const QString& origin, std::uint64_t seq) {
        const auto points = journalPoints({{origin, seq}});
        store->acknowledge({}, peer(member),
                           SyncStore::object(trust->checkpoint(member, points, points)));
    }
};

// Three hundred applied operations of member 1, as this desktop relays them to the others.
class ManyOperationsTest : public DeliveryTest {
protected:
    void SetUp() override {
        DeliveryTest::SetUp();
        retainProof(1);
        chain = applyChain(1, 300, 2000);
    }

    QList<ProtocolOperation> chain;
};

TEST_F(ManyOperationsTest, PagesHoldAtMost256OperationsAndTellTheLastOne) {
    struct Case {
        std::uint64_t after;
        std::uint64_t through;
        std::uint64_t first;
        std::uint64_t last;
        bool isLast;
    };
    const Case cases[] = {
        {0, 1'000, 1, 256, false}, {256, 1'000, 257, 300, true}, {0, 256, 1, 256, true},
        {0, 257, 1, 256, false},   {8, 10, 9, 10, true},         {5, 5, 1, 0, true},
        {300, 400, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.after << ".." << c.through);
        const SyncStore::OperationPage page =
            store->readOperationPage({}, originOf(1), c.after, c.through);
        EXPECT_EQ(sequencesOf(page.operations), range(c.first, c.last));
        EXPECT_EQ(page.last, c.isLast);
        ASSERT_EQ(page.clocks.size(), 1);
        EXPECT_EQ(anchorOf(page.clocks.front()), anchorOf(proofOf(1)));
    }
}

TEST_F(ManyOperationsTest, PushingAndAcknowledgingPagesDrainsWhatWaits) {
    const QString origin = originOf(1);
    EXPECT_EQ(store->pendingCount({}, peer(2)), 300);
    qint64 now = 10'000;
    std::uint64_t acknowledged = 0;
    while (acknowledged < 300) {
        const QList<SyncStore::Delivery> due = store->pending({}, peer(2), now);
        const std::uint64_t size = std::min<std::uint64_t>(64, 300 - acknowledged);
        ASSERT_EQ(sequencesOf(due), range(acknowledged + 1, acknowledged + size));
        for (const SyncStore::Delivery& delivery : due) {
            store->recordAttempt({}, peer(2), delivery.operationId(), now + 1000, std::nullopt);
        }
        // Pushed and not yet acknowledged: due again only a second later.
        if (acknowledged + size < 300) {
            EXPECT_EQ(sequencesOf(store->pending({}, peer(2), now)).front(),
                      acknowledged + size + 1);
        } else {
            EXPECT_TRUE(store->pending({}, peer(2), now).isEmpty());
        }
        EXPECT_EQ(sequencesOf(store->pending({}, peer(2), now + 1000)).front(), acknowledged + 1);
        acknowledgeUpTo(2, origin, acknowledged + size);
        acknowledged += size;
        EXPECT_EQ(store->pendingCount({}, peer(2)), qint64(300 - acknowledged));
        now += 2000;
    }
    EXPECT_TRUE(store->pending({}, peer(2), deliveryTestEver).isEmpty());
    // The other peers have applied nothing, so every delivery row is kept for them.
    EXPECT_EQ(store->pendingCount({}, peer(3)), 300);
    EXPECT_EQ(count("bw_sync_delivery"), 900);
}

class FewOperationsTest : public DeliveryTest {
protected:
    void SetUp() override {
        DeliveryTest::SetUp();
        retainProof(1);
        chain = applyChain(1, 3, 2000);
        store->refreshPeers({});
    }

    QList<ProtocolOperation> chain;
};

TEST_F(FewOperationsTest, ARowIsDueFromItsRetryTimeOn) {
    store->recordAttempt({}, peer(2), chain.at(0).id(), 6000, u"unreachable"_s);
    EXPECT_EQ(sequencesOf(store->pending({}, peer(2), 5999)), (QList<std::uint64_t>{2, 3}));
    EXPECT_EQ(sequencesOf(store->pending({}, peer(2), 6000)), (QList<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(failureCode([&] { store->pending({}, peer(2), -1); }), u"invalid_limit"_s);
    EXPECT_EQ(store->pendingCount({}, peer(2)), 3);
    const QList<SqlRow> row = rawRows(
        "SELECT attempts,next_retry_ms,failure FROM bw_sync_delivery WHERE peer=? AND "
        "operation_id=?",
        {peer(2), chain.at(0).id()});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.front().value(u"attempts").toLongLong(), 1);
    EXPECT_EQ(row.front().text(u"next_retry_ms"), u"6000"_s);
    EXPECT_EQ(row.front().text(u"failure"), u"unreachable"_s);
}

TEST_F(FewOperationsTest, APeerNoLongerTrustedGetsNothingThoughItsRowsRemain) {
    EXPECT_EQ(store->pending({}, peer(3), 0).size(), 3);
    trust->setActivePeers({peer(2)});
    EXPECT_TRUE(store->pending({}, peer(3), deliveryTestEver).isEmpty());
    EXPECT_EQ(store->pendingCount({}, peer(3)), 0);
    EXPECT_EQ(rawRows("SELECT count(*) AS n FROM bw_sync_delivery WHERE peer=?", {peer(3)})
                  .front()
                  .value(u"n")
                  .toLongLong(),
              3);
    EXPECT_EQ(store->pending({}, peer(2), 0).size(), 3);
}

TEST_F(FewOperationsTest, UnsignedAndStagedOperationsAreNeverHandedOut) {
    retainProof(0);
    retainProof(3);
    const ProtocolOperation local = commitPending(body(0, 1, std::nullopt, {}, 3000, {u"local"_s}));
    const CanonicalMap incoming = signedOf(3, body(3, 1, std::nullopt, {}, 3000, {u"staged"_s}));
    store->stage({}, incoming);
    ASSERT_EQ(count("bw_sync_operations"), 5);

    EXPECT_EQ(sequencesOf(store->pending({}, peer(2), deliveryTestEver)),
              (QList<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(store->pendingCount({}, peer(2)), 3);
    for (int member : {0, 3}) {
        const SyncStore::OperationPage page = store->readOperationPage({}, originOf(member), 0, 10);
        EXPECT_TRUE(page.operations.isEmpty());
        EXPECT_TRUE(page.last);
    }
    EXPECT_EQ(local.origin(), originOf(0));
}

TEST_F(FewOperationsTest, StoredBytesThatNameAnotherOperationAreRefused) {
    // Operation 1's row carries operation 2's signed bytes.
    rawSql(
        "UPDATE bw_sync_operations SET signed=(SELECT signed FROM bw_sync_operations WHERE "
        "seq='2') WHERE seq='1'");
    EXPECT_EQ(failureCode([&] { store->pending({}, peer(2), 0); }), u"journal_corrupt"_s);
    EXPECT_EQ(failureCode([&] { store->readOperationPage({}, originOf(1), 0, 3); }),
              u"journal_corrupt"_s);
    // A page that leaves the broken row out is served.
    EXPECT_EQ(sequencesOf(store->readOperationPage({}, originOf(1), 1, 3).operations),
              (QList<std::uint64_t>{2, 3}));
}

TEST_F(FewOperationsTest, APageSkipsARowThatIsNotApplied) {
    rawSql("UPDATE bw_sync_operations SET state='staged' WHERE seq='2'");
    for (const auto& [after, through] : {std::pair<std::uint64_t, std::uint64_t>{0, 3}, {0, 100}}) {
        const SyncStore::OperationPage page =
            store->readOperationPage({}, originOf(1), after, through);
        EXPECT_EQ(sequencesOf(page.operations), (QList<std::uint64_t>{1, 3}));
        EXPECT_TRUE(page.last);
    }
    EXPECT_EQ(sequencesOf(store->pending({}, peer(2), 0)), (QList<std::uint64_t>{1, 3}));
}

TEST_F(FewOperationsTest, BadArgumentsAndNestedCallsAreRefused) {
    EXPECT_EQ(failureCode([&] { store->readOperationPage({}, originOf(1), 3, 2); }),
              u"invalid_range"_s);
    EXPECT_EQ(failureCode([&] { store->readOperationPage({}, u"ORIGIN"_s, 0, 2); }),
              u"invalid_digest"_s);
    QString nested;
    store->transaction({}, [&](const OwnerCallContext& inner) {
        nested = failureCode([&] { store->pending(inner, peer(2), 0); });
    });
    EXPECT_EQ(nested, u"reentrant_command"_s);
}

}  // namespace
}  // namespace corvel::data::testing
