#include "corvel_data/sync_store/journal_view.h"
#include "corvel_data/tests/sync_store/local_commit_fixture.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace corvel::data {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::failureCode;

class SyncStoreSigningTest : public testing::LocalCommitTest {
protected:
    QStringList states() {
        return journalRows("SELECT seq,state FROM bw_sync_operations ORDER BY length(seq),seq");
    }

    static int countCommit(void* commits) {
        ++*static_cast<int*>(commits);
        return 0;
    }

    // Signs with a hook on the connection counting the write transactions committed meanwhile.
    QString signCounting(int& commits, const OwnerCallContext& context = {}) {
        sqlite3_commit_hook(connection().nativeHandle(), &countCommit, &commits);
        const QString outcome = failureCode([&] { store->signPending(context); });
        sqlite3_commit_hook(connection().nativeHandle(), nullptr, nullptr);
        return outcome;
    }
};

TEST_F(SyncStoreSigningTest, PendingOperationsAreSignedInNumericSequenceOrderOneCommandAtATime) {
    int commits = 0;
    EXPECT_EQ(signCounting(commits), u"ok"_s);
    EXPECT_EQ(commits, 0);  // nothing pending: one read, no transaction

    QStringList expected;
    for (int number = 1; number <= 10; ++number) {
        save(number);
        expected << QString::number(number);
    }
    EXPECT_EQ(signCounting(commits), u"ok"_s);
    EXPECT_EQ(signer->signedSequences(), expected);
    EXPECT_EQ(commits, 10);
    for (const QString& row : states()) {
        EXPECT_TRUE(row.endsWith(u"|applied"_s)) << row.toStdString();
    }
    EXPECT_EQ(failureCode([&] {
                  store->readVerifiedView(
                      {}, [](const OwnerCallContext&, SyncTransaction&, const JournalView& view) {
                          if (view.signedOperations.size() != 10) {
                              throw sync::SyncFailure{u"not every operation is served"_s};
                          }
                      });
              }),
              u"ok"_s);
}

// A three-member command is written in one transaction: whatever ends the run before that
// transaction commits leaves all three pending, and the next run signs all three.
TEST_F(SyncStoreSigningTest, ARunEndedWhileSigningACommandLeavesItWhollyPending) {
    save(1);
    store->signPending({});
    save(2, 513);
    const QStringList pending{u"1|applied"_s, u"2|sign_pending"_s, u"3|sign_pending"_s,
                              u"4|sign_pending"_s};
    ASSERT_EQ(states(), pending);
    const SqlRow third =
        selectRows(connection(), "SELECT id,unsigned FROM bw_sync_operations WHERE seq='4'")
            .front();
    QByteArray altered = third.bytes(u"unsigned");
    altered.replace("\"seq\":\"4\"", "\"seq\":\"5\"");

    struct Case {
        const char* name;
        std::function<void()> atThirdMember;
        const char* expected;
    };
    const QList<Case> cases = {
        {"its stored bytes changed",
         [&] {
             // As another process would: on a connection of its own.
             auto other = sqlite::Connection::open(path(), {});
             ASSERT_TRUE(other.has_value());
             runStatement(*other, "UPDATE bw_sync_operations SET unsigned=? WHERE id=?",
                          {altered, third.text(u"id")});
         },
         "journal_corrupt"},
        {"the signer refused", [&] { signer->setRefusal(u"concurrent_trust_change"_s); },
         "transaction_failed"},
        {"the store was detached", [&] { store->detach({}); }, "store_closed"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        int members = 0;
        signer->setBeforeSigning([&](const sync::CanonicalMap&) {
            if (++members == 3) {
                item.atThirdMember();
            }
        });
        int commits = 0;
        EXPECT_EQ(signCounting(commits), QString::fromLatin1(item.expected));
        EXPECT_EQ(commits, 0);
        runStatement(connection(), "UPDATE bw_sync_operations SET unsigned=? WHERE id=?",
                     {third.bytes(u"unsigned"), third.text(u"id")});
        EXPECT_EQ(states(), pending);
        signer->setRefusal(std::nullopt);
    }
    EXPECT_TRUE(store->diagnostics().contains(u"signer: concurrent_trust_change"_s));

    signer->setBeforeSigning({});
    store.reset();
    store = attachSigning(*database);
    int commits = 0;
    EXPECT_EQ(signCounting(commits), u"ok"_s);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(states(),
              (QStringList{u"1|applied"_s, u"2|applied"_s, u"3|applied"_s, u"4|applied"_s}));
}

TEST_F(SyncStoreSigningTest, ACallFromInsideTheStoreOrFromAPeerWhileARunIsInFlightIsRefused) {
    save(1);
    QString inside;
    store->transaction({}, [&](const OwnerCallContext& context) {
        inside = failureCode([&] { store->signPending(context); });
    });
    EXPECT_EQ(inside, u"reentrant_command"_s);
    EXPECT_TRUE(signer->signedSequences().isEmpty());

    // While the run signs, the chain is idle, yet a peer's request does not wait for the run.
    QString peer;
    signer->setBeforeSigning([&](const sync::CanonicalMap&) {
        store->runIncomingRequest(
            {},
            [&](const OwnerCallContext& request) {
                peer = failureCode([&] { store->signPending(request); });
            },
            [] { return true; });
    });
    store->signPending({});
    EXPECT_EQ(peer, u"replica_busy"_s);
    EXPECT_EQ(states(), QStringList{u"1|applied"_s});
}

}  // namespace
}  // namespace corvel::data
