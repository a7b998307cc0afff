#include "brimwell_desktop/access/workspace_database_location.h"

#include "brimwell_desktop/platform/method_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace brimwell::desktop {
namespace {

using Kind = WorkspaceLocationFailure::Kind;

const QString kEnvironment = QString(64, QLatin1Char('a'));
const QString kDevice = QStringLiteral("0123456789abcdef").repeated(4);

WorkspaceLocationResult locationWait(QFuture<WorkspaceLocationResult> future) {
    QDeadlineTimer deadline(5000);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(future.isFinished());
    return future.result();
}

// A host side of the paths channel that answers every call with `reply` and counts the calls.
struct LocationHost {
    explicit LocationHost(platform::MethodReply reply)
        : channel(messenger.hostSide(), WorkspaceDatabaseLocation::channelName) {
        channel.setMethodCallHandler(
            [this, reply](const platform::MethodCall& call, platform::MethodResult result) {
                ++calls;
                EXPECT_EQ(call.method, "productionSupportDirectory");
                result(reply);
            });
    }
    WorkspaceDatabaseLocation location() const {
        return WorkspaceDatabaseLocation(messenger.appSide());
    }
    platform::EngineMessenger messenger;
    platform::MethodChannel channel;
    int calls = 0;
};

TEST(WorkspaceDatabaseLocation, PersonalNameIsTheFirst32DigitsOfTheContentDigest) {
    const QByteArray input = "brimwell-sync/1/personal_workspace_location\n{\"device\":\"" +
                             kDevice.toLatin1() + "\",\"environment\":\"" +
                             kEnvironment.toLatin1() + "\"}";
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex())
            .left(32);
    EXPECT_EQ(WorkspaceDatabaseLocation::personalName(kEnvironment, kDevice), expected);
    EXPECT_EQ(WorkspaceDatabaseLocation::personalName(kEnvironment, kDevice), expected);
    const auto swapped = WorkspaceDatabaseLocation::personalName(kDevice, kEnvironment);
    ASSERT_TRUE(swapped);
    EXPECT_NE(*swapped, expected);
}

TEST(WorkspaceDatabaseLocation, HostAnswersThatGiveNoStorage) {
    const platform::MethodReply replies[] = {
        platform::MethodReply::success("relative/support"),
        platform::MethodReply::success(""),
        platform::MethodReply::success(),
        platform::MethodReply::success(7),
        platform::MethodReply::error("unavailable", std::nullopt),
        platform::MethodReply::notImplemented(),
    };
    for (const auto& reply : replies) {
        LocationHost host(reply);
        EXPECT_EQ(locationWait(host.location().managedRoot()).error(),
                  (WorkspaceLocationFailure{Kind::owner, "private_storage_unavailable"}));
        EXPECT_EQ(locationWait(host.location().personal(kEnvironment, kDevice)).error().code,
                  "private_storage_unavailable");
    }
    // Nothing listens on the channel at all.
    platform::EngineMessenger silent;
    EXPECT_EQ(locationWait(WorkspaceDatabaseLocation(silent.appSide()).managedRoot()).error().code,
              "private_storage_unavailable");
}

TEST(WorkspaceDatabaseLocation, BadIdsAreRefusedBeforeTheHostIsAsked) {
    QTemporaryDir dir;
    LocationHost host(platform::MethodReply::success(dir.path()));
    const std::pair<QString, QString> cases[] = {
        {kEnvironment.toUpper(), kDevice},
        {kEnvironment, kDevice.left(63)},
        {kEnvironment, kDevice + "0"},
        {"", kDevice},
    };
    for (const auto& [environment, device] : cases) {
        EXPECT_EQ(locationWait(host.location().personal(environment, device)).error(),
                  (WorkspaceLocationFailure{Kind::protocol, "invalid_digest"}));
    }
    EXPECT_EQ(host.calls, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(WorkspaceDatabaseLocation, ManagedRootIsCreatedAndResolved) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, dir.filePath("link")));
    const QString resolvedBase = QFileInfo(dir.path()).canonicalFilePath();

    LocationHost created(platform::MethodReply::success(dir.filePath("a/b/support")));
    EXPECT_EQ(locationWait(created.location().managedRoot()), resolvedBase + "/a/b/support");
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/support")).isDir());

    LocationHost linked(platform::MethodReply::success(dir.filePath("link")));
    EXPECT_EQ(locationWait(linked.location().managedRoot()), resolvedBase + "/real");
}

TEST(WorkspaceDatabaseLocation, PersonalDirectoryMustBeAPlainDirectoryOrMissing) {
    const QString name = *WorkspaceDatabaseLocation::personalName(kEnvironment, kDevice);
    // Each case lays out "<root>/w" (and below) and expects the directory or a refusal.
    struct Case {
        const char* label;
        std::function<void(const QString& root, const QString& elsewhere)> layout;
        bool accepted;
    };
    const Case cases[] = {
        {"nothing yet", [](const QString&, const QString&) {}, true},
        {"w only", [](const QString& root, const QString&) { QDir().mkpath(root + "/w"); }, true},
        {"existing",
         [&](const QString& root, const QString&) { QDir().mkpath(root + "/w/" + name); }, true},
        {"w linked to a directory",
         [](const QString& root, const QString& elsewhere) { QFile::link(elsewhere, root + "/w"); },
         false},
        {"w is a file",
         [](const QString& root, const QString&) {
             QFile file(root + "/w");
             file.open(QIODevice::WriteOnly);
         },
         false},
        {"personal linked",
         [&](const QString& root, const QString& elsewhere) {
             QDir().mkpath(root + "/w");
             QFile::link(elsewhere, root + "/w/" + name);
         },
         false},
        {"personal is a file",
         [&](const QString& root, const QString&) {
             QDir().mkpath(root + "/w");
             QFile file(root + "/w/" + name);
             file.open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath() + "/support";
        const QString elsewhere = dir.filePath("elsewhere");
        QDir().mkpath(root);
        QDir().mkpath(elsewhere);
        c.layout(root, elsewhere);
        LocationHost host(platform::MethodReply::success(root));
        const auto result = locationWait(host.location().personal(kEnvironment, kDevice));
        if (c.accepted) {
            EXPECT_EQ(result, root + "/w/" + name) << c.label;
        } else {
            EXPECT_EQ(result.error(),
                      (WorkspaceLocationFailure{Kind::owner, "workspace_path_redirected"}))
                << c.label;
        }
        // The personal directory is never created by asking for it.
        EXPECT_EQ(QFileInfo::exists(root + "/w/" + name),
                  QString(c.label) == "existing" || QString(c.label).startsWith("personal"))
            << c.label;
    }
}

}  // namespace
}  // namespace brimwell::desktop
