#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/tests/sync_store/trusted_store_fixture.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

class SyncStoreStagingTest : public TrustedStoreTest {
protected:
    void SetUp() override {
        TrustedStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        proof = trust->clockProof(1, 0, 1000, u"anchored"_s);
        keepProof(proof);
    }

    QString stagedOf(int member) {
        const QStringList staged = journalRows("SELECT staged FROM bw_sync_origins WHERE origin='" +
                                               trust->member(member).origin.toLatin1() + "'");
        return staged.value(0, u"none"_s);
    }

    QStringList operations() {
        return journalRows(
            "SELECT id,seq,state,local FROM bw_sync_operations ORDER BY length(seq),seq");
    }

    sync::CanonicalMap proof;
};

QString stagingTestFlipped(const sync::CanonicalMap& signedOperation) {
    QByteArray bytes =
        base::decodeBase64Url(QStringView(*signedOperation.find(u"signature"_s)->toString()))
            .value();
    bytes[10] = static_cast<char>(bytes[10] ^ 0x20);
    return QString::fromLatin1(base::encodeBase64Url(bytes));
}

TEST_F(SyncStoreStagingTest, TheSameOperationTwiceWritesOneRow) {
    const sync::CanonicalMap first = signedChain(1, 1, proof).front();
    const QString id = idOf(first);
    EXPECT_EQ(store->stage({}, first), id);
    const QStringList once = journalRows("SELECT * FROM bw_sync_operations");
    EXPECT_EQ(store->stage({}, first), id);
    EXPECT_EQ(journalRows("SELECT * FROM bw_sync_operations"), once);
    EXPECT_EQ(operations(), QStringList{id + u"|1|staged|0"_s});
    EXPECT_EQ(journalRows("SELECT signed FROM bw_sync_operations").value(0).toUtf8(),
              sync::canonicalBytes(first).value());
    EXPECT_EQ(journalRows("SELECT origin,applied,staged,head FROM bw_sync_origins"),
              QStringList{trust->member(1).origin + u"|0|1|NULL"_s});
}

TEST_F(SyncStoreStagingTest, AnotherOperationOrOtherSignatureBytesAtOneSequenceEquivocate) {
    const sync::CanonicalMap first = signedChain(1, 1, proof).front();
    store->stage({}, first);
    const QStringList before = journalRows("SELECT * FROM bw_sync_operations");

    sync::CanonicalMap resigned = first;
    resigned.insert(u"signature"_s, trust->member(1).key.signWithRandomNonce(
                                        u"operation", *first.find(u"operation"_s)->toObject()));
    const struct {
        const char* name;
        sync::CanonicalMap signedOperation;
    } cases[] = {
        {"another operation", trust->sign(1, operationBody(1, 1, proof, {}, u"other"_s))},
        {"other signature bytes", resigned},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode([&] { store->stage({}, c.signedOperation); }),
                  u"origin_equivocation"_s)
            << c.name;
    }
    EXPECT_EQ(journalRows("SELECT * FROM bw_sync_operations"), before);
}

TEST_F(SyncStoreStagingTest, StagedPointerMovesOverTheUnbrokenRun) {
    const QList<sync::CanonicalMap> chain = signedChain(1, 3, proof);
    QStringList pointers;
    for (int index : {0, 2, 1}) {
        store->stage({}, chain[index]);
        pointers << stagedOf(1);
    }
    EXPECT_EQ(pointers, QStringList({"1", "1", "3"}));
    EXPECT_EQ(journalRows("SELECT applied,head FROM bw_sync_origins"), QStringList{u"0|NULL"_s});
}

TEST_F(SyncStoreStagingTest, RefusalsWriteNothing) {
    const sync::CanonicalMap good = signedChain(1, 1, proof).front();
    sync::CanonicalMap flipped = good;
    flipped.insert(u"signature"_s, stagingTestFlipped(good));

    keepProof(trust->clockProof(0, 0, 1000, u"anchored"_s));
    const sync::CanonicalMap own =
        trust->sign(0, operationBody(0, 1, trust->clockProof(0, 0, 1000, u"anchored"_s)));
    const sync::CanonicalMap unproved =
        trust->sign(2, operationBody(2, 1, trust->clockProof(2, 0, 1000, u"anchored"_s)));
    auto below = trust->recipe(1);
    below.clock = clockUnder(proof, 999);
    below.changes = {sync::testing::change(u"guest"_s, u"g"_s)};
    auto elsewhere = trust->recipe(1);
    elsewhere.environment = sync::testing::hex('9');
    elsewhere.clock = clockUnder(proof, 1001);
    elsewhere.changes = below.changes;
    auto generation = elsewhere;
    generation.environment = trust->environment();
    generation.generation = sync::testing::hex('4');

    // An operation whose "operations" message would pass 1,048,576 bytes by a little.
    const auto sized = [&](qsizetype fill) {
        auto recipe = trust->recipe(1);
        recipe.clock = clockUnder(proof, 1001);
        recipe.changes = {
            sync::testing::changeWithValue(u"documents"_s, u"big"_s, u"record"_s, u"set"_s,
                                           sync::CanonicalMap{{u"text"_s, QString(fill, u'x')}})};
        return trust->sign(1, recipe.body());
    };
    const qsizetype empty = sync::canonicalBytes(sized(0)).value().size();
    const sync::CanonicalMap large = sized(sync::kCanonicalMaxBytes - 100 - empty);
    ASSERT_EQ(sync::canonicalBytes(large).value().size(), sync::kCanonicalMaxBytes - 100);

    const struct {
        const char* name;
        sync::CanonicalMap signedOperation;
        QString code;
    } cases[] = {
        {"flipped signature bit", flipped, u"operation_not_authorized"_s},
        {"signed by another member", trust->sign(2, *good.find(u"operation"_s)->toObject()),
         u"operation_not_authorized"_s},
        {"this store's own origin", own, u"unknown_local_operation"_s},
        {"clock proof not kept", unproved, u"clock_proof_missing"_s},
        {"clock below its anchor", trust->sign(1, below.body()), u"clock_floor_invalid"_s},
        {"another environment", trust->sign(1, elsewhere.body()), u"wrong_scope"_s},
        {"another dataset", trust->sign(1, generation.body()), u"dataset_replacement_required"_s},
        {"too large for one message", large, u"message_too_large"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode([&] { store->stage({}, c.signedOperation); }), c.code) << c.name;
    }
    trust->setDuringVerification([&] { trust->changeMembership(); });
    EXPECT_EQ(failureCode([&] { store->stage({}, good); }), u"trust_changed"_s);

    EXPECT_EQ(journalRows("SELECT (SELECT count(*) FROM bw_sync_operations),(SELECT count(*) FROM "
                          "bw_sync_required_blobs),(SELECT count(*) FROM bw_sync_origins)"),
              QStringList{u"0|0|0"_s});
    EXPECT_TRUE(store->diagnostics().isEmpty()) << store->diagnostics().join(u'\n').toStdString();
}

// The signed members of one atomic batch of the member, starting at 1.
QList<sync::CanonicalMap> stagingTestBatch(TestTrustAuthority& trust,
                                           const sync::CanonicalMap& proof, int count) {
    QList<sync::CanonicalList> parts;
    for (int i = 0; i < count; ++i) {
        parts.append(sync::sortedChanges(
                         {sync::testing::change(u"guest"_s, u"part-"_s + QString::number(i))})
                         .value());
    }
    const QString digest =
        sync::testing::partsDigest(parts, "atomic_mutation_part", "atomic_mutation");
    QList<sync::CanonicalMap> members;
    QString prev;
    for (int i = 0; i < count; ++i) {
        auto recipe = trust.recipe(1);
        recipe.seq = static_cast<std::uint64_t>(i + 1);
        if (i > 0) {
            recipe.prev = prev;
            recipe.context = sync::testing::points({{recipe.origin, recipe.seq - 1}});
        }
        recipe.clock = clockUnder(proof, 1001 + static_cast<std::uint64_t>(i));
        recipe.changes = parts[i];
        recipe.mutationBatch = sync::CanonicalMap{
            {u"digest"_s, digest},
            {u"index"_s, QString::number(i + 1)},
            {u"count"_s, QString::number(count)},
            {u"start"_s, u"1"_s},
            {u"edit_clock"_s, clockUnder(proof, 1001)},
        };
        const sync::CanonicalMap body = recipe.body();
        prev = idOf(body);
        members.append(trust.sign(1, body));
    }
    return members;
}

TEST_F(SyncStoreStagingTest, BatchMembersStageWithinTheBatchCapacity) {
    const QList<sync::CanonicalMap> batch = stagingTestBatch(*trust, proof, 2);
    store->stage({}, batch[0]);
    // The first member's row grown to the whole capacity of a two-member batch.
    runStatement(connection(), "UPDATE bw_sync_operations SET unsigned=zeroblob(?) WHERE seq='1'",
                 {qint64(2 * 16'384 + 67'108'864)});
    EXPECT_EQ(failureCode([&] { store->stage({}, batch[1]); }), u"mutation_batch_capacity"_s);
    EXPECT_EQ(journalRows("SELECT seq FROM bw_sync_operations"), QStringList{u"1"_s});
    EXPECT_EQ(stagedOf(1), u"1"_s);
}

TEST_F(SyncStoreStagingTest, RestoreWritesOnlyCoveredOperationsAsApplied) {
    const QList<sync::CanonicalMap> chain = signedChain(1, 6, proof);
    const QString origin = trust->member(1).origin;
    const sync::CanonicalMap otherFifth =
        trust->sign(1, operationBody(1, 5, proof, sync::testing::hex('7'), u"other"_s));

    const struct {
        const char* name;
        int applied;
        int head;                                 // index into the chain
        std::optional<sync::CanonicalMap> fifth;  // journalled before the restore
        int restored;                             // index into the chain
        QString outcome;
    } cases[] = {
        {"beyond applied", 3, 2, std::nullopt, 3, u"false"_s},
        {"at applied", 4, 3, std::nullopt, 3, u"true"_s},
        {"at applied, another head", 4, 2, std::nullopt, 3, u"origin_chain_mismatch"_s},
        {"below applied, successor names it", 6, 5, chain[4], 3, u"true"_s},
        {"below applied, no successor", 6, 5, std::nullopt, 3, u"restoration_gap"_s},
        {"below applied, successor names another", 6, 5, otherFifth, 3, u"restoration_gap"_s},
    };
    for (const auto& c : cases) {
        for (const char* table : {"bw_sync_delivery", "bw_sync_required_blobs",
                                  "bw_sync_operations", "bw_sync_origins"}) {
            runStatement(connection(), QByteArray("DELETE FROM ") + table);
        }
        runStatement(
            connection(), "INSERT INTO bw_sync_origins VALUES (?,?,?,?)",
            {origin, QString::number(c.applied), QString::number(c.applied), idOf(chain[c.head])});
        if (c.fifth) {
            journal::insert(
                connection(),
                protocolValue(sync::ProtocolOperation::create(c.fifth->value(u"operation"_s))),
                false, *c.fifth);
        }
        bool restored = false;
        QString outcome =
            failureCode([&] { restored = store->restoreCoveredOperation({}, chain[c.restored]); });
        if (outcome == u"ok"_s) {
            outcome = restored ? u"true"_s : u"false"_s;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        const QStringList fourth =
            journalRows("SELECT state,local FROM bw_sync_operations WHERE seq='4'");
        EXPECT_EQ(fourth, c.outcome == u"true"_s ? QStringList{u"applied|0"_s} : QStringList{})
            << c.name;
        // The origin pointers are the journal's, not the restore's; a restored operation is
        // delivered to both active peers like any committed one.
        EXPECT_EQ(stagedOf(1), QString::number(c.applied)) << c.name;
        EXPECT_EQ(journalRows("SELECT count(*) FROM bw_sync_delivery"),
                  QStringList{c.outcome == u"true"_s ? u"2"_s : u"0"_s})
            << c.name;
    }
}

TEST_F(SyncStoreStagingTest, RestoreOfAJournalledSequence) {
    const QList<sync::CanonicalMap> chain = signedChain(1, 1, proof);
    store->stage({}, chain[0]);
    EXPECT_FALSE(store->restoreCoveredOperation({}, chain[0]));
    EXPECT_EQ(failureCode([&] {
                  store->restoreCoveredOperation(
                      {}, trust->sign(1, operationBody(1, 1, proof, {}, u"other"_s)));
              }),
              u"origin_equivocation"_s);
    EXPECT_EQ(operations(), QStringList{idOf(chain[0]) + u"|1|staged|0"_s});
}

}  // namespace
}  // namespace corvel::data::testing
