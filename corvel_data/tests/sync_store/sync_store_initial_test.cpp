#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

// A phone's initial journal: the owner phone (member 1) wrote a baseline batch of two
// operations, then member 2 changed one of its records; the desktop is member 0.
class InitialReplicaTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        proofs = {trust->clockProof(1, 0, 1000, u"anchored"_s),
                  trust->clockProof(2, 0, 1000, u"anchored"_s)};
        const QList<sync::CanonicalList> parts{
            sync::sortedChanges({listing(u"a"_s), listing(u"b"_s)}).value(), {listing(u"c"_s)}};
        const QString digest =
            sync::testing::partsDigest(parts, "initial_journal_part", "initial_journal_batch");
        QString prev;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            sync::testing::OperationRecipe recipe = recipeOf(1, std::uint64_t(i + 1), prev);
            recipe.changes = parts.at(i);
            recipe.initialBatch = sync::CanonicalMap{
                {u"digest"_s, digest}, {u"index"_s, QString::number(i + 1)}, {u"count"_s, u"2"_s}};
            operations.append(recipe.body());
            prev = idOf(operations.back());
        }
        sync::testing::OperationRecipe later = recipeOf(2, 1, {});
        later.context = journalPoints({{originOf(1), 2}});
        later.changes = {listing(u"a"_s, u"renamed"_s)};
        operations.append(later.body());
    }

    static sync::CanonicalMap listing(const QString& id, const QString& name = {}) {
        sync::CanonicalMap change = sync::testing::change(u"listing"_s, id);
        if (!name.isEmpty()) {
            change.insert(u"value"_s, sync::CanonicalMap{{u"name"_s, name}});
        }
        return change;
    }

    sync::testing::OperationRecipe recipeOf(int member, std::uint64_t seq,
                                            const QString& prev) const {
        sync::testing::OperationRecipe recipe = trust->recipe(member);
        recipe.seq = seq;
        if (seq > 1) {
            recipe.prev = prev;
            recipe.context = journalPoints({{recipe.origin, seq - 1}});
        }
        recipe.clock = clockUnder(proofs.at(member - 1), 1000 + seq);
        return recipe;
    }

    QList<sync::CanonicalMap> signedOperations() const {
        QList<sync::CanonicalMap> list;
        for (const sync::CanonicalMap& operation : operations) {
            const QString origin = textField(operation, u"origin"_s);
            for (int member = 0; member < 4; ++member) {
                if (originOf(member) == origin) {
                    list.append(trust->sign(member, operation));
                }
            }
        }
        return list;
    }

    // One evidence row per operation: its units won by it, itself the only input.
    QList<sync::CanonicalMap> evidence() const {
        QList<sync::CanonicalMap> rows;
        for (const sync::CanonicalMap& body : operations) {
            const sync::ProtocolOperation operation = operationOf(body);
            sync::CanonicalList winners;
            for (const QString& unit : operation.changesByUnit().keys()) {
                winners.append(
                    sync::CanonicalMap{{u"unit"_s, unit}, {u"operation"_s, operation.id()}});
            }
            const sync::CanonicalMap record{{u"inputs"_s, sync::CanonicalList{operation.id()}},
                                            {u"winners"_s, winners}};
            rows.append(
                sync::CanonicalMap{{u"id"_s, sync::contentDigest(u"resolution", record).value()},
                                   {u"operation"_s, operation.id()},
                                   {u"record"_s, record}});
        }
        return rows;
    }

    ProjectionCommit initialize(const QList<sync::CanonicalMap>& signedOps,
                                const QList<sync::CanonicalMap>& rows,
                                const std::function<void()>& duringProjection = {}) {
        return store->initializeReplica(
            {}, proofs,
            [&](const OwnerCallContext&, SyncTransaction& handle,
                const QList<sync::ProtocolOperation>& initial) {
                projected = initial;
                handle.execute(
                    u"INSERT INTO portfolios (id, display_name, is_active, created_at, "
                    "updated_at) VALUES ('01890a5d-ac96-7000-8000-000000000001', 'Copied', 1, "
                    "'2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z')"_s);
                if (duringProjection) {
                    duringProjection();
                }
                return ProjectionCommit{u"canonical_replica_v1"_s, sync::testing::hex('d'),
                                        std::nullopt};
            },
            signedOps, rows,
            [&](const sync::CanonicalMap& record, const QList<sync::ProtocolOperation>& inputs) {
                const sync::CanonicalList ids = listField(record, u"inputs"_s);
                ASSERT_EQ(ids.size(), inputs.size());
                for (qsizetype i = 0; i < ids.size(); ++i) {
                    EXPECT_EQ(*ids.at(i).toString(), inputs.at(i).id());
                }
                resolutionChecks += 1;
                if (refuseResolution) {
                    failSync("resolution_refused");
                }
            });
    }

    QString outcome(const QList<sync::CanonicalMap>& signedOps,
                    const QList<sync::CanonicalMap>& rows) {
        return failureCode([&] { initialize(signedOps, rows); });
    }

    QList<sync::CanonicalMap> proofs;
    QList<sync::CanonicalMap> operations;
    QList<sync::ProtocolOperation> projected;
    int resolutionChecks = 0;
    bool refuseResolution = false;
};

TEST_F(InitialReplicaTest, TheInitialJournalBecomesTheAppliedJournal) {
    // A zero origin row is no journal content.
    store->sql("INSERT INTO bw_sync_origins VALUES (?,'0','0',NULL)", {originOf(3)});
    const ProjectionCommit commit = initialize(signedOperations(), evidence());
    EXPECT_EQ(commit.calculationVersion, u"canonical_replica_v1"_s);
    ASSERT_EQ(projected.size(), 3);
    EXPECT_EQ(resolutionChecks, 3);

    const QString first = idOf(operations.at(0));
    const QString second = idOf(operations.at(1));
    const QString later = idOf(operations.at(2));
    QStringList operationRows{first + u"|applied|0"_s, second + u"|applied|0"_s,
                              later + u"|applied|0"_s};
    operationRows.sort();
    EXPECT_EQ(journalRows("SELECT id,state,local FROM bw_sync_operations ORDER BY id"),
              operationRows);
    QStringList originRows{originOf(1) + u"|2|2|"_s + second, originOf(2) + u"|1|1|"_s + later,
                           originOf(3) + u"|0|0|NULL"_s};
    originRows.sort();
    EXPECT_EQ(journalRows("SELECT origin,applied,staged,head FROM bw_sync_origins ORDER BY origin"),
              originRows);
    EXPECT_EQ(count("bw_sync_resolutions"), 3);
    EXPECT_EQ(count("bw_sync_clock_proofs"), 2);
    EXPECT_EQ(count("bw_sync_revisions"), 4);
    EXPECT_EQ(count("portfolios"), 1);

    // Baseline units are won by their own operation alone; the later change wins its unit.
    const auto frontierOf = [&](const QString& record) {
        const QList<SqlRow> rows =
            rawRows("SELECT operation_id,frontier FROM bw_sync_units WHERE unit=?",
                    {sync::changeUnitKey(listing(record)).value()});
        return rows.size() == 1 ? rows.front().text(u"operation_id") + u'|' +
                                      QString::fromUtf8(rows.front().bytes(u"frontier"))
                                : QString();
    };
    EXPECT_EQ(frontierOf(u"b"_s), first + u"|[\""_s + first + u"\"]"_s);
    EXPECT_EQ(frontierOf(u"c"_s), second + u"|[\""_s + second + u"\"]"_s);
    EXPECT_EQ(frontierOf(u"a"_s), later + u"|[\""_s + later + u"\"]"_s);
    EXPECT_EQ(verifiedOutcome(), u"ok"_s);

    // A second copy into the same journal is refused and keeps the first.
    const QStringList before = dump(connection());
    EXPECT_EQ(outcome(signedOperations(), evidence()), u"initial_requires_empty_journal"_s);
    EXPECT_EQ(dump(connection()), before);
}

TEST_F(InitialReplicaTest, ARefusedInitialJournalWritesNothing) {
    const QList<sync::CanonicalMap> signedOps = signedOperations();
    const QList<sync::CanonicalMap> rows = evidence();

    sync::testing::OperationRecipe own = trust->recipe(0);
    own.clock = clockUnder(proofs.at(0), 1005);
    own.context = journalPoints({{originOf(1), 2}});
    own.changes = {listing(u"d"_s)};
    QList<sync::CanonicalMap> withOwn = signedOps;
    withOwn.append(trust->sign(0, own.body()));

    sync::testing::OperationRecipe blob = recipeOf(2, 2, idOf(operations.at(2)));
    blob.context = journalPoints({{originOf(1), 2}, {originOf(2), 1}});
    sync::CanonicalMap withBlob = listing(u"e"_s);
    withBlob.insert(u"blobs"_s, sync::CanonicalList{sync::testing::hex('c')});
    blob.changes = {withBlob};
    QList<sync::CanonicalMap> blobOps = signedOps;
    blobOps.append(trust->sign(2, blob.body()));
    QList<sync::CanonicalMap> blobRows = rows;
    {
        const sync::ProtocolOperation operation = operationOf(blob.body());
        const sync::CanonicalMap record{
            {u"inputs"_s, sync::CanonicalList{operation.id()}},
            {u"winners"_s, sync::CanonicalList{
                               sync::CanonicalMap{{u"unit"_s, operation.changesByUnit().firstKey()},
                                                  {u"operation"_s, operation.id()}}}}};
        blobRows.append(
            sync::CanonicalMap{{u"id"_s, sync::contentDigest(u"resolution", record).value()},
                               {u"operation"_s, operation.id()},
                               {u"record"_s, record}});
    }

    const QStringList before = dump(connection());
    struct Case {
        const char* name;
        std::function<QString()> run;
        const char* code;
    };
    const QList<Case> cases{
        {"an operation of this desktop's origin", [&] { return outcome(withOwn, rows); },
         "initial_origin_invalid"},
        {"an operation without its resolution evidence",
         [&] { return outcome(signedOps, rows.mid(0, 2)); }, "transaction_failed"},
        {"operations out of causal order",
         [&] {
             return outcome({signedOps.at(2), signedOps.at(0), signedOps.at(1)}, rows);
         },
         "transaction_failed"},
        {"a blob that is not present", [&] { return outcome(blobOps, blobRows); },
         "initial_blob_missing"},
        {"a refused resolution",
         [&] {
             refuseResolution = true;
             const QString code = outcome(signedOps, rows);
             refuseResolution = false;
             return code;
         },
         "resolution_refused"},
        {"a membership change while the copy is installed",
         [&] {
             return failureCode(
                 [&] { initialize(signedOps, rows, [&] { trust->changeMembership(); }); });
         },
         "trust_changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), QString::fromLatin1(c.code));
        EXPECT_EQ(dump(connection()), before);
    }
    EXPECT_TRUE(store->diagnostics().join(u'\n').contains(u"initial_resolution_missing"_s));
}

TEST_F(InitialReplicaTest, AnOriginRowWithAStagedCountIsJournalContent) {
    store->sql("INSERT INTO bw_sync_origins VALUES (?,'0','1',NULL)", {originOf(3)});
    EXPECT_EQ(outcome(signedOperations(), evidence()), u"initial_requires_empty_journal"_s);
    EXPECT_EQ(count("bw_sync_operations"), 0);
}

}  // namespace
}  // namespace corvel::data::testing
