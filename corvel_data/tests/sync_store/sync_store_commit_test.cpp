#include "corvel_data/sync_store/journal_view.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "corvel_data/tests/sync_store/local_commit_fixture.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

#include <sqlite3.h>

namespace corvel::data {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::failureCode;
using testing::journalPoints;
using testing::listField;
using testing::mapField;
using testing::textField;

class SyncStoreCommitTest : public testing::LocalCommitTest {
protected:
    QString own() const { return trust->member(0).origin; }

    QString verified() {
        return failureCode([&] {
            store->readVerifiedView(
                {}, [](const OwnerCallContext&, SyncTransaction&, const JournalView&) {});
        });
    }
};

TEST_F(SyncStoreCommitTest, SavesBecomeOneOperationEachChainedOnTheOriginInOneTransaction) {
    int events = 0;
    store->setChangeListener([&] { ++events; });
    const QString first = save(1);
    const QString second = save(2);

    const sync::CanonicalMap one = documentOf(first);
    const sync::CanonicalMap two = documentOf(second);
    EXPECT_EQ(textField(one, u"seq"_s), u"1"_s);
    EXPECT_TRUE(one.value(u"prev"_s).isNull());
    EXPECT_EQ(listField(one, u"context"_s), sync::CanonicalList{});
    EXPECT_EQ(textField(one, u"origin"_s), own());
    EXPECT_EQ(textField(one, u"membership"_s), trust->membership().digest);
    EXPECT_EQ(textField(one, u"channel"_s), u"production"_s);
    EXPECT_FALSE(one.contains(u"generation"_s));
    EXPECT_EQ(SyncStore::bytes(listField(one, u"changes"_s)),
              SyncStore::bytes(
                  sync::CanonicalList{sync::testing::change(u"portfolio"_s, recordOf(1, 0))}));
    EXPECT_EQ(textField(two, u"seq"_s), u"2"_s);
    EXPECT_EQ(textField(two, u"prev"_s), first);
    EXPECT_EQ(listField(two, u"context"_s), journalPoints({{own(), 1}}));
    EXPECT_GT(sync::compareClock(mapField(two, u"clock"_s), mapField(one, u"clock"_s)).value(), 0);

    EXPECT_EQ(journalRows("SELECT id,seq,state,local,signed IS NULL FROM bw_sync_operations "
                          "ORDER BY seq"),
              (QStringList{first + u"|1|sign_pending|1|1"_s, second + u"|2|sign_pending|1|1"_s}));
    EXPECT_EQ(journalRows("SELECT applied,staged,head FROM bw_sync_origins"),
              QStringList{u"2|2|"_s + second});
    const QString intent = sync::contentDigest(u"command_intent", metadataOf()).value();
    QStringList commands{commandOf(1) + u'|' + intent + u'|' + first,
                         commandOf(2) + u'|' + intent + u'|' + second};
    commands.sort();
    EXPECT_EQ(journalRows("SELECT id,intent,operation_id FROM bw_sync_commands ORDER BY id"),
              commands);
    // The scope keeps the last clock, the peers have a delivery row for each operation, and each
    // operation has its resolution receipt.
    EXPECT_EQ(selectRows(connection(), "SELECT clock FROM bw_sync_scope").front().bytes(u"clock"),
              SyncStore::bytes(mapField(two, u"clock"_s)));
    EXPECT_EQ(journalRows("SELECT count(*) FROM bw_sync_delivery"), QStringList{u"4"_s});
    EXPECT_EQ(journalRows("SELECT operation_id FROM bw_sync_resolutions ORDER BY operation_id"),
              (QStringList{std::min(first, second), std::max(first, second)}));
    EXPECT_EQ(journalRows("SELECT display_name FROM portfolios ORDER BY id"),
              (QStringList{commandOf(1), commandOf(2)}));
    EXPECT_EQ(events, 2);
    EXPECT_EQ(verified(), u"ok"_s);
}

// Counts the write transactions committed on a connection while it lives.
class CommitCounter {
public:
    explicit CommitCounter(sqlite::Connection& connection) : handle_(connection.nativeHandle()) {
        sqlite3_commit_hook(handle_, &CommitCounter::onCommit, this);
    }
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;
    ~CommitCounter() { sqlite3_commit_hook(handle_, nullptr, nullptr); }

    int commits = 0;

private:
    static int onCommit(void* self) {
        ++static_cast<CommitCounter*>(self)->commits;
        return 0;
    }
    sqlite3* handle_;
};

TEST_F(SyncStoreCommitTest, ASaveOverOneMessageIsAnAtomicCommandSignedInOneTransaction) {
    const QString before = save(1);
    store->signPending({});
    const QString last = save(2, 257);

    const QList<SqlRow> rows =
        selectRows(connection(),
                   "SELECT id,state,unsigned FROM bw_sync_operations WHERE seq IN ('2','3') "
                   "ORDER BY seq");
    ASSERT_EQ(rows.size(), 2);
    const sync::CanonicalMap one = SyncStore::object(rows.at(0).bytes(u"unsigned"));
    const sync::CanonicalMap two = SyncStore::object(rows.at(1).bytes(u"unsigned"));
    EXPECT_EQ(rows.at(1).text(u"id"), last);
    EXPECT_EQ((QStringList{rows.at(0).text(u"state"), rows.at(1).text(u"state")}),
              (QStringList{u"sign_pending"_s, u"sign_pending"_s}));
    EXPECT_EQ(journalRows("SELECT origin FROM bw_sync_operations WHERE seq IN ('2','3')"),
              (QStringList{own(), own()}));
    EXPECT_EQ(listField(one, u"changes"_s).size(), 256);
    EXPECT_EQ(listField(two, u"changes"_s).size(), 1);
    // The members' changes, in member order, are the save's changes in unit-key order.
    sync::CanonicalList all;
    for (int row = 0; row < 257; ++row) {
        all.append(sync::testing::change(u"portfolio"_s, recordOf(2, row)));
    }
    sync::CanonicalList joined = listField(one, u"changes"_s);
    joined.append(listField(two, u"changes"_s).first());
    EXPECT_EQ(SyncStore::bytes(joined), SyncStore::bytes(sync::sortedChanges(all).value()));

    const sync::CanonicalMap batchOne = mapField(one, u"mutation_batch"_s);
    const sync::CanonicalMap batchTwo = mapField(two, u"mutation_batch"_s);
    EXPECT_EQ((QStringList{textField(batchOne, u"index"_s), textField(batchTwo, u"index"_s)}),
              (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ((QStringList{textField(batchOne, u"count"_s), textField(batchTwo, u"count"_s),
                           textField(batchOne, u"start"_s), textField(batchTwo, u"start"_s)}),
              (QStringList{u"2"_s, u"2"_s, u"2"_s, u"2"_s}));
    EXPECT_EQ(textField(batchOne, u"digest"_s), textField(batchTwo, u"digest"_s));
    EXPECT_EQ(SyncStore::bytes(mapField(batchTwo, u"edit_clock"_s)),
              SyncStore::bytes(mapField(one, u"clock"_s)));
    EXPECT_EQ(textField(one, u"prev"_s), before);
    EXPECT_EQ(textField(two, u"prev"_s), rows.at(0).text(u"id"));
    EXPECT_EQ(listField(one, u"context"_s), journalPoints({{own(), 1}}));
    EXPECT_EQ(listField(two, u"context"_s), journalPoints({{own(), 2}}));
    EXPECT_GT(sync::compareClock(mapField(two, u"clock"_s), mapField(one, u"clock"_s)).value(), 0);
    EXPECT_EQ(journalRows("SELECT applied,staged,head FROM bw_sync_origins"),
              QStringList{u"3|3|"_s + last});
    EXPECT_EQ(selectRows(connection(), "SELECT operation_id FROM bw_sync_commands WHERE id=?",
                         {commandOf(2)})
                  .front()
                  .text(u"operation_id"),
              last);
    EXPECT_EQ(journalRows("SELECT count(*) FROM portfolios"), QStringList{u"258"_s});

    {
        const CommitCounter counter(connection());
        store->signPending({});
        EXPECT_EQ(counter.commits, 1);
    }
    EXPECT_EQ(journalRows("SELECT seq,state FROM bw_sync_operations ORDER BY seq"),
              (QStringList{u"1|applied"_s, u"2|applied"_s, u"3|applied"_s}));
    for (const SqlRow& row :
         selectRows(connection(), "SELECT unsigned,signed FROM bw_sync_operations")) {
        const sync::CanonicalMap signedOperation = SyncStore::object(row.bytes(u"signed"));
        EXPECT_EQ(SyncStore::bytes(mapField(signedOperation, u"operation"_s)),
                  row.bytes(u"unsigned"));
        EXPECT_TRUE(testing::verifySignature(trust->member(0).key.publicKey(), u"operation",
                                             mapField(signedOperation, u"operation"_s),
                                             signedOperation.value(u"signature"_s)));
    }
    EXPECT_EQ(signer->signedSequences(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(verified(), u"ok"_s);
}

TEST_F(SyncStoreCommitTest, ACommandIdNamesItsFirstSaveForTheSameMetadataOnly) {
    const QString first = save(1);
    int events = 0;
    store->setChangeListener([&] { ++events; });
    struct Case {
        const char* name;
        sync::CanonicalMap metadata;
        QString expected;
        int events;
    };
    const QList<Case> cases = {
        {"the same metadata", metadataOf(), first, 1},
        {"other metadata", metadataOf(u"other_rows"_s), u"command_reused"_s, 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        events = 0;
        const QString dump = sqliteDump();
        QString outcome;
        const QString code = failureCode(
            [&] { outcome = store->commitLocal({}, commandOf(1), item.metadata, workflow(9, 1)); });
        EXPECT_EQ(code == u"ok"_s ? outcome : code, item.expected);
        EXPECT_EQ(workflowRuns, 1);
        EXPECT_EQ(events, item.events);
        EXPECT_EQ(sqliteDump(), dump);
    }
}

TEST_F(SyncStoreCommitTest, ARefusedSaveLeavesTheDatabaseAsItWas) {
    save(1);
    const QList<SqlRow> scope =
        selectRows(connection(), "SELECT clock,continuity FROM bw_sync_scope");
    const ClockCommit stored =
        ClockCommit::create(SyncStore::object(scope.front().bytes(u"clock")),
                            SyncStore::object(scope.front().bytes(u"continuity")), *clock->proof())
            .value();
    const sync::CanonicalMap peerProof = trust->clockProof(1, 0, 1000, u"anchored"_s);
    const sync::CanonicalMap otherProof = trust->clockProof(0, 0, 5000, u"anchored"_s);
    const QString missingBlob = base::Sha256::hexDigest("never written");

    // A workflow that writes its row and then returns what `finish` makes of its commit.
    const auto writing = [&](std::function<void(MutationCommit&)> finish) -> SyncStore::Mutate {
        return [this, finish = std::move(finish)](const OwnerCallContext& context,
                                                  SyncTransaction& transaction) {
            MutationCommit commit = workflow(5, 1)(context, transaction);
            finish(commit);
            return commit;
        };
    };
    struct Case {
        const char* name;
        SyncStore::Mutate mutate;
        std::optional<ClockCommit> clockReading;
        QString commandId;
        const char* expected;
    };
    const QList<Case> cases = {
        {"an empty save", writing([](MutationCommit& commit) { commit.changes.clear(); }),
         std::nullopt, commandOf(5), "unjournaled_mutation"},
        {"a workflow that fails",
         writing([](MutationCommit&) { throw sync::SyncFailure{u"workflow_refused"_s}; }),
         std::nullopt, commandOf(5), "workflow_refused"},
        {"a change naming a blob without verified bytes", writing([&](MutationCommit& commit) {
             commit.changes.first().insert(u"blobs"_s, sync::CanonicalList{missingBlob});
         }),
         std::nullopt, commandOf(5), "missing_local_blob"},
        {"a projection that is no digest",
         writing([](MutationCommit& commit) { commit.projection.projectionDigest = u"d"_s; }),
         std::nullopt, commandOf(5), "transaction_failed"},
        // The batch refuses the change itself; no operation could carry it.
        {"one change too large for any operation", writing([](MutationCommit& commit) {
             commit.changes.first().insert(
                 u"value"_s, sync::CanonicalMap{{u"name"_s, QString(1'048'000, u'x')}});
         }),
         std::nullopt, commandOf(5), "transaction_failed"},
        {"a command id that is no digest", workflow(5, 1), std::nullopt, u"C0FFEE"_s,
         "invalid_digest"},
        {"a clock repeating the stored reading", workflow(5, 1), stored, commandOf(5),
         "clock_regressed"},
        {"a clock under another origin's anchor", workflow(5, 1),
         ClockCommit::create(testing::clockUnder(peerProof, 3'000'000), {}, peerProof).value(),
         commandOf(5), "wrong_clock_anchor"},
        {"a clock whose proof vouches for another anchor", workflow(5, 1),
         ClockCommit::create(testing::clockUnder(*clock->proof(), 3'000'000), {}, otherProof)
             .value(),
         commandOf(5), "wrong_clock_anchor"},
        // Last: the membership stays changed.
        {"a membership change during the workflow",
         writing([&](MutationCommit&) { trust->changeMembership(); }), std::nullopt, commandOf(5),
         "trust_changed"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        scripted->replace(item.clockReading);
        const QString dump = sqliteDump();
        EXPECT_EQ(
            failureCode([&] { store->commitLocal({}, item.commandId, metadataOf(), item.mutate); }),
            QString::fromLatin1(item.expected));
        EXPECT_EQ(sqliteDump(), dump);
    }
    scripted->replace(std::nullopt);
    EXPECT_TRUE(store->diagnostics().contains(u"protocol: mutation_unit_too_large"_s));
    EXPECT_EQ(verified(), u"ok"_s);
}

TEST_F(SyncStoreCommitTest, EveryBlobASaveNamesIsRequiredOnce) {
    const QString photo = files->put("photo bytes");
    const QString scan = files->put("scan bytes");
    const QString id = store->commitLocal(
        {}, commandOf(1), metadataOf(),
        [&](const OwnerCallContext& context, SyncTransaction& transaction) {
            MutationCommit commit = workflow(1, 2)(context, transaction);
            commit.changes[0].insert(u"blobs"_s, sync::CanonicalList{photo, scan});
            commit.changes[1].insert(u"blobs"_s, sync::CanonicalList{photo});
            return commit;
        });
    QStringList expected{id + u'|' + photo, id + u'|' + scan};
    expected.sort();
    EXPECT_EQ(journalRows("SELECT operation_id,hash FROM bw_sync_required_blobs ORDER BY hash"),
              expected);
}

// The child side of the kill test: saves into the file it is given until it is killed.
TEST_F(SyncStoreCommitTest, ChildSavesUntilKilled) {
    const QString file = qEnvironmentVariable("CORVEL_COMMIT_CHILD_DATABASE");
    if (file.isEmpty()) {
        GTEST_SKIP() << "runs only as the second process of the kill test";
    }
    store.reset();
    database = openDatabaseAt(file);
    store = attachSigning(*database);
    for (int number = 1; number <= 1000; ++number) {
        save(number);
        std::cout << "saved " << number << std::endl;
    }
    std::getchar();  // until killed
}

TEST_F(SyncStoreCommitTest, AProcessKilledAmidAThousandSavesLeavesEverySaveWholeOrAbsent) {
    store.reset();
    database.reset();
    QProcess child;
    testing::startChild(child, u"SyncStoreCommitTest.ChildSavesUntilKilled"_s,
                        {{u"CORVEL_COMMIT_CHILD_DATABASE"_s, path()}});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("saved 500\n") && child.waitForReadyRead(120000)) {
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("saved 500\n"));
    child.kill();  // SIGKILL while it saves on
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    database = openDatabase();
    store = attachSigning(*database);
    EXPECT_EQ(verified(), u"ok"_s);
    const QStringList commands = journalRows("SELECT id FROM bw_sync_commands ORDER BY id");
    EXPECT_GE(commands.size(), 500);
    EXPECT_EQ(journalRows("SELECT display_name FROM portfolios ORDER BY display_name"), commands);
    EXPECT_EQ(journalRows("SELECT count(*) FROM bw_sync_operations"),
              QStringList{QString::number(commands.size())});
    // The journal goes on from where the killed process left it.
    save(5000);
    store->signPending({});
    EXPECT_EQ(verified(), u"ok"_s);
    EXPECT_EQ(journalRows("SELECT count(*) FROM bw_sync_operations WHERE state='applied'"),
              QStringList{QString::number(commands.size() + 1)});
}

}  // namespace
}  // namespace corvel::data
