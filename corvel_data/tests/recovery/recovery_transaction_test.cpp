#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/tests/recovery/recovery_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using testing::changeRecoveryCandidate;
using testing::dumpHash;
using testing::execSql;
using testing::recoveryCode;
using testing::recoveryValue;
using testing::treeContents;
using testing::writeBytes;

// The content of a workspace: its database as `sqlite3 .dump` prints it and its documents.
struct WorkspaceState {
    QString dump;
    QStringList documents;
    QStringList attachments;
    friend bool operator==(const WorkspaceState&, const WorkspaceState&) = default;
};

// Public: the cases' lambdas drive the fixture.
class RecoveryTransactionTest : public ::testing::Test {
public:
    RecoveryTransactionTest() : files_(root()) { testing::makeRecoveryWorkspace(root()); }

    QString root() const { return dir_.path() + QStringLiteral("/ws"); }
    WorkspaceState state(const QString& directory) const {
        return {dumpHash(RecoveryFiles::database(directory)),
                treeContents(directory + QStringLiteral("/documents/attachments")),
                treeContents(directory + QStringLiteral("/attachments"))};
    }
    RecoveryFingerprint print(const QString& directory, int version = 2) const {
        return recoveryValue(files_.fingerprint(directory, version));
    }
    // begin, the candidate's change, and plan: a replacement that is about to be swapped in.
    RecoveryFingerprint beginChangeAndPlan() const {
        const RecoveryFingerprint current = print(root());
        recoveryValue(files_.begin(current));
        changeRecoveryCandidate(files_.candidate());
        const RecoveryFingerprint next = print(files_.candidate());
        recoveryValue(files_.plan(current, next));
        return next;
    }

    QTemporaryDir dir_;
    RecoveryFiles files_;
};

TEST_F(RecoveryTransactionTest, ASettledReplacementSwapsTheCandidateInAndCleansUp) {
    const WorkspaceState before = state(root());
    writeBytes(root() + QStringLiteral("/database.owner"), "lease");
    writeBytes(RecoveryFiles::database(root()) + QStringLiteral("-shm"), "stale shm");
    const RecoveryFingerprint next = beginChangeAndPlan();
    const WorkspaceState planned = state(files_.candidate());
    ASSERT_NE(planned, before);
    ASSERT_EQ(recoveryCode(files_.promote()), "");
    // The side file went with the database it belonged to.
    EXPECT_FALSE(QFileInfo::exists(RecoveryFiles::database(root()) + QStringLiteral("-shm")));
    EXPECT_EQ(testing::readBytes(RecoveryFiles::database(files_.prior()) + QStringLiteral("-shm")),
              "stale shm");
    ASSERT_EQ(recoveryCode(files_.markCommitted()), "");
    EXPECT_EQ(print(root()).digest(), next.digest());
    ASSERT_EQ(recoveryCode(files_.cleanup()), "");
    EXPECT_FALSE(QFileInfo::exists(files_.transaction()));
    EXPECT_EQ(state(root()), planned);
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/database.owner")));
    EXPECT_EQ(recoveryCode(files_.recover()), "");
    EXPECT_EQ(state(root()), planned);
}

TEST_F(RecoveryTransactionTest, RecoverSettlesEveryStateThatARunCanLeave) {
    struct Case {
        const char* name;
        std::function<void(RecoveryTransactionTest&)> leave;
        bool settlesToCandidate;
    };
    const Case cases[] = {
        {"empty transaction directory",
         [](RecoveryTransactionTest& t) { QDir().mkpath(t.files_.transaction()); }, false},
        {"preparing, workspace untouched",
         [](RecoveryTransactionTest& t) {
             recoveryValue(t.files_.begin(t.print(t.root())));
             changeRecoveryCandidate(t.files_.candidate());
         },
         false},
        {"a staging leftover of plan.json",
         [](RecoveryTransactionTest& t) {
             recoveryValue(t.files_.begin(t.print(t.root())));
             writeBytes(t.files_.transaction() + QStringLiteral("/.plan.json.staging"), "{\"ver");
         },
         false},
        {"planned, nothing swapped yet", [](RecoveryTransactionTest& t) { t.beginChangeAndPlan(); },
         false},
        {"planned and completely swapped in",
         [](RecoveryTransactionTest& t) {
             t.beginChangeAndPlan();
             recoveryValue(t.files_.promote());
         },
         false},
        {"planned, swapped in, rollback interrupted halfway",
         [](RecoveryTransactionTest& t) {
             t.beginChangeAndPlan();
             recoveryValue(t.files_.promote());
             QFile::remove(RecoveryFiles::database(t.root()));
             writeBytes(RecoveryFiles::database(t.root()), "half a copy");
         },
         false},
        {"settled after a swap",
         [](RecoveryTransactionTest& t) {
             t.beginChangeAndPlan();
             recoveryValue(t.files_.promote());
             recoveryValue(t.files_.markCommitted());
         },
         true},
        {"settled after an abandoned candidate",
         [](RecoveryTransactionTest& t) {
             recoveryValue(t.files_.begin(t.print(t.root())));
             recoveryValue(t.files_.markCommitted());
         },
         false},
        {"clean-up interrupted after committed.json went",
         [](RecoveryTransactionTest& t) {
             t.beginChangeAndPlan();
             recoveryValue(t.files_.promote());
             recoveryValue(t.files_.markCommitted());
             for (const QString& tree :
                  {t.files_.safety(), t.files_.candidate(), t.files_.prior()}) {
                 recoveryValue(t.files_.removeTree(tree));
             }
             for (RecoveryMarker marker :
                  {RecoveryMarker::plan, RecoveryMarker::preparing, RecoveryMarker::committed}) {
                 QFile::remove(t.files_.marker(marker));
             }
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        testing::makeRecoveryWorkspace(root());
        const WorkspaceState before = state(root());
        c.leave(*this);
        const auto settledTo = c.settlesToCandidate ? state(root()) : before;
        EXPECT_EQ(recoveryCode(files_.recover()), "");
        EXPECT_FALSE(QFileInfo::exists(files_.transaction()));
        EXPECT_EQ(state(root()), settledTo);
    }
}

TEST_F(RecoveryTransactionTest, RecoverRefusesWhatItCannotExplainAndKeepsTheTransaction) {
    struct Case {
        const char* name;
        std::function<void(RecoveryTransactionTest&)> leave;
        const char* code;
    };
    const Case cases[] = {
        {"the workspace moved although no plan was written",
         [](RecoveryTransactionTest& t) {
             recoveryValue(t.files_.begin(t.print(t.root())));
             execSql(RecoveryFiles::database(t.root()), "UPDATE stays SET nights = 9");
         },
         "recovery_prior_changed"},
        {"the safety copy no longer matches plan.json",
         [](RecoveryTransactionTest& t) {
             t.beginChangeAndPlan();
             recoveryValue(t.files_.promote());
             execSql(RecoveryFiles::database(t.files_.safety()), "DELETE FROM stays");
         },
         "recovery_safety_unverified"},
        {"entries but no marker",
         [](RecoveryTransactionTest& t) {
             writeBytes(t.files_.transaction() + QStringLiteral("/stray"), "?");
         },
         "recovery_journal_missing"},
        {"committed.json that does not say committed",
         [](RecoveryTransactionTest& t) {
             recoveryValue(t.files_.begin(t.print(t.root())));
             writeBytes(t.files_.marker(RecoveryMarker::committed),
                        R"({"version":2,"committed":false})");
         },
         "recovery_marker_exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        testing::makeRecoveryWorkspace(root());
        c.leave(*this);
        const auto before = treeContents(root());
        EXPECT_EQ(recoveryCode(files_.recover()), QString::fromLatin1(c.code));
        EXPECT_EQ(treeContents(root()), before);
    }
}

TEST_F(RecoveryTransactionTest, RollbackRestoresTheAreasOfItsMarkersVersionOnly) {
    const WorkspaceState before = state(root());
    EXPECT_EQ(recoveryCode(files_.rollback()), "");  // no plan.json: nothing to do
    const RecoveryFingerprint current = print(root());
    recoveryValue(files_.begin(current));
    EXPECT_EQ(recoveryCode(files_.begin(current)), "recovery_pending");
    EXPECT_EQ(recoveryCode(files_.rollback()), "");
    EXPECT_EQ(state(root()), before);

    changeRecoveryCandidate(files_.candidate());
    const WorkspaceState candidate = state(files_.candidate());
    // A plan written with the first document layout proves and restores the first area only.
    const QByteArray plan = R"({"version":1,"prior":")" + print(root(), 1).digest().toLatin1() +
                            R"(","next":")" + print(files_.candidate(), 1).digest().toLatin1() +
                            "\"}";
    writeBytes(files_.marker(RecoveryMarker::plan), plan);
    recoveryValue(files_.promote());
    ASSERT_EQ(recoveryCode(files_.recover()), "");
    const WorkspaceState after = state(root());
    EXPECT_EQ(after.dump, before.dump);
    EXPECT_EQ(after.documents, before.documents);
    EXPECT_EQ(after.attachments, candidate.attachments);
}

TEST_F(RecoveryTransactionTest, AWorkspaceWithoutTheSecondAreaIsSwappedWithItCreatedEmpty) {
    QDir(root() + QStringLiteral("/attachments")).removeRecursively();
    const RecoveryFingerprint current = print(root());
    recoveryValue(files_.begin(current));
    EXPECT_TRUE(QFileInfo(files_.candidate() + QStringLiteral("/attachments")).isDir());
    execSql(RecoveryFiles::database(files_.candidate()), "DELETE FROM stays");
    recoveryValue(files_.plan(current, print(files_.candidate())));
    ASSERT_EQ(recoveryCode(files_.promote()), "");
    recoveryValue(files_.markCommitted());
    ASSERT_EQ(recoveryCode(files_.cleanup()), "");
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/attachments")).isDir());
    EXPECT_TRUE(treeContents(root() + QStringLiteral("/attachments")).isEmpty());
}

TEST_F(RecoveryTransactionTest, CleanupStopsAtAStrayFileAndTheNextOpenRefuses) {
    recoveryValue(files_.begin(print(root())));
    recoveryValue(files_.markCommitted());
    writeBytes(files_.transaction() + QStringLiteral("/stray"), "?");
    const auto cleaned = files_.cleanup();
    ASSERT_FALSE(cleaned);
    EXPECT_EQ(cleaned.error().kind, RecoveryFailureKind::fileSystem);
    EXPECT_EQ(QDir(files_.transaction()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"stray"});
    EXPECT_EQ(recoveryCode(files_.recover()), "recovery_journal_missing");
}

TEST_F(RecoveryTransactionTest, ALinkedRootOrTransactionIsRefused) {
    const QString linked = dir_.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(root(), linked));
    const RecoveryFiles throughLink(linked);
    const RecoveryFingerprint current = print(root());
    EXPECT_EQ(recoveryCode(throughLink.begin(current)), "recovery_redirected");
    EXPECT_EQ(recoveryCode(throughLink.fingerprint(linked)), "recovery_redirected");
    EXPECT_FALSE(QFileInfo::exists(files_.transaction()));

    QDir().mkpath(dir_.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(dir_.path() + QStringLiteral("/elsewhere"), files_.transaction()));
    EXPECT_EQ(recoveryCode(files_.recover()), "recovery_redirected");
    EXPECT_EQ(recoveryCode(files_.begin(current)), "recovery_pending");
}

}  // namespace
}  // namespace corvel::data
