// Kills a real process at every file operation of a workspace replacement and checks that the
// next open settles the workspace to its state before the replacement or to the settled
// candidate, never to anything else and never to a lasting refusal.
//
// The child is this test executable again, started with CORVEL_RECOVERY_CHILD set: it runs one
// replacement and sends itself SIGKILL just before the chosen operation. Without a kill point it
// lists every operation with the phase it belongs to.

#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/tests/recovery/recovery_test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace corvel::data {
namespace {

using testing::recoveryCode;
using testing::recoveryValue;

constexpr char kKillPointVariable[] = "CORVEL_RECOVERY_CHILD";

// How a replacement run ends: swapped in and settled, rolled back after the swap, or abandoned
// before the plan (the three ways the owner drives the transaction).
enum class KillPointRun { settle, rollBack, abandon };

const char* killPointRunName(KillPointRun run) {
    switch (run) {
        case KillPointRun::settle:
            return "settle";
        case KillPointRun::rollBack:
            return "rollBack";
        case KillPointRun::abandon:
            return "abandon";
    }
    return "";
}

// The child's side: one replacement run, stopped by SIGKILL before operation `killAt` (1-based)
// or, with killAt 0, run to the end while every operation is listed on stdout.
void runKillPointChild(KillPointRun run, const QString& root, int killAt) {
    int count = 0;
    const char* phase = "begin";
    RecoveryFileHooks hooks;
    hooks.beforeChange = [&](RecoveryFileOperation operation, const QString& path) {
        ++count;
        if (count == killAt) {
            ::kill(::getpid(), SIGKILL);
        }
        if (killAt == 0) {
            std::printf("op\t%d\t%s\t%d\t%s\n", count, phase, static_cast<int>(operation),
                        path.toUtf8().constData());
        }
    };
    const RecoveryFiles files(root, hooks);
    const RecoveryFingerprint current = recoveryValue(files.fingerprint(root));
    recoveryValue(files.begin(current));
    testing::changeRecoveryCandidate(files.candidate());
    if (run != KillPointRun::abandon) {
        phase = "plan";
        recoveryValue(files.plan(current, recoveryValue(files.fingerprint(files.candidate()))));
        phase = "promote";
        recoveryValue(files.promote());
        if (run == KillPointRun::rollBack) {
            phase = "rollback";
            recoveryValue(files.rollback());
        }
    }
    phase = "markCommitted";
    recoveryValue(files.markCommitted());
    phase = "cleanup";
    recoveryValue(files.cleanup());
    std::fflush(stdout);
}

TEST(RecoveryKillPointChild, Run) {
    const QString killPoint = qEnvironmentVariable(kKillPointVariable);
    if (killPoint.isEmpty()) {
        GTEST_SKIP() << "runs only as the child process of the kill-point tests";
    }
    const QStringList parts = killPoint.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 3);
    KillPointRun run = KillPointRun::settle;
    for (KillPointRun candidate :
         {KillPointRun::settle, KillPointRun::rollBack, KillPointRun::abandon}) {
        if (parts[0] == QLatin1String(killPointRunName(candidate))) {
            run = candidate;
        }
    }
    runKillPointChild(run, parts[1], parts[2].toInt());
}

struct KillPointOperation {
    int index = 0;
    QString phase;
    QString path;
};

struct KillPointOutcome {
    bool killed = false;
    QList<KillPointOperation> operations;
};

KillPointOutcome killPointRunChild(KillPointRun run, const QString& root, int killAt) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs its one case whatever shard of the suite started it.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QString::fromLatin1(kKillPointVariable),
                       QStringLiteral("%1|%2|%3")
                           .arg(QString::fromLatin1(killPointRunName(run)), root)
                           .arg(killAt));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecoveryKillPointChild.Run")});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        throw std::runtime_error("the kill-point child did not finish");
    }
    KillPointOutcome outcome;
    outcome.killed = child.exitStatus() == QProcess::CrashExit;
    if (!outcome.killed && child.exitCode() != 0) {
        throw std::runtime_error("the kill-point child failed: " +
                                 child.readAllStandardOutput().toStdString());
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 5 && fields[0] == "op") {
            outcome.operations.append(
                {fields[1].toInt(), QString::fromUtf8(fields[2]), QString::fromUtf8(fields[4])});
        }
    }
    return outcome;
}

struct KillPointState {
    QString dump;
    QString documents;
    friend bool operator==(const KillPointState&, const KillPointState&) = default;
};

void PrintTo(const KillPointState& state, std::ostream* out) {
    *out << "dump " << state.dump.toStdString() << ", documents " << state.documents.toStdString();
}

KillPointState killPointWorkspaceState(const QString& root) {
    return {testing::dumpHash(RecoveryFiles::database(root)),
            recoveryValue(RecoveryFiles(root).documentFingerprint(root)).hash};
}

// Runs the replacement once to list its operations, then once per operation of the phases
// given, killed just before it; after each kill a fresh open settles the workspace.
void killAtEveryOperation(KillPointRun run, const QStringList& phases) {
    QTemporaryDir dir;
    const QString templateRoot = dir.path() + QStringLiteral("/template");
    testing::makeRecoveryWorkspace(templateRoot);
    const QString before = dir.path() + QStringLiteral("/before");
    testing::copyTree(templateRoot, before);
    const KillPointState old = killPointWorkspaceState(before);

    const QString full = dir.path() + QStringLiteral("/full");
    testing::copyTree(templateRoot, full);
    const KillPointOutcome listed = killPointRunChild(run, full, 0);
    ASSERT_FALSE(listed.killed);
    ASSERT_FALSE(QFileInfo::exists(RecoveryFiles(full).transaction()));
    const KillPointState settled = killPointWorkspaceState(full);
    if (run == KillPointRun::settle) {
        ASSERT_NE(settled, old);
    } else {
        ASSERT_EQ(settled, old);
    }
    // committed.json exists from its link on: a kill before that operation rolls back.
    int commitPoint = 0;
    for (const KillPointOperation& operation : listed.operations) {
        if (operation.phase == QLatin1String("markCommitted") &&
            operation.path.endsWith(QLatin1String("/committed.json"))) {
            commitPoint = operation.index;
        }
    }
    ASSERT_GT(commitPoint, 0);
    std::printf("%s: %lld operations; before %s, settled %s\n", killPointRunName(run),
                static_cast<long long>(listed.operations.size()), old.dump.toLatin1().constData(),
                settled.dump.toLatin1().constData());

    int killed = 0;
    for (const KillPointOperation& operation : listed.operations) {
        if (!phases.contains(operation.phase)) {
            continue;
        }
        SCOPED_TRACE(QStringLiteral("killed before operation %1 (%2: %3)")
                         .arg(operation.index)
                         .arg(operation.phase, operation.path)
                         .toStdString());
        const QString root = dir.path() + QStringLiteral("/kill-%1").arg(operation.index);
        testing::copyTree(templateRoot, root);
        ASSERT_TRUE(killPointRunChild(run, root, operation.index).killed);
        ++killed;
        const RecoveryFiles files(root);
        ASSERT_EQ(recoveryCode(files.recover()), "");
        EXPECT_FALSE(QFileInfo::exists(files.transaction()));
        EXPECT_EQ(recoveryCode(files.recover()), "");  // settled for good
        EXPECT_EQ(killPointWorkspaceState(root), operation.index > commitPoint ? settled : old);
        QDir(root).removeRecursively();
    }
    EXPECT_GT(killed, 0);
}

TEST(RecoveryKillPointTest, ASettlingRunKilledAnywhereReopensAsBeforeOrAsSettled) {
    killAtEveryOperation(KillPointRun::settle,
                         {"begin", "plan", "promote", "markCommitted", "cleanup"});
}

TEST(RecoveryKillPointTest, ARollingBackRunKilledAnywhereReopensAsBefore) {
    killAtEveryOperation(KillPointRun::rollBack, {"rollback", "markCommitted", "cleanup"});
}

TEST(RecoveryKillPointTest, AnAbandonedRunKilledAnywhereReopensAsBefore) {
    killAtEveryOperation(KillPointRun::abandon, {"markCommitted", "cleanup"});
}

}  // namespace
}  // namespace corvel::data
