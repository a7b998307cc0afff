#include "host/desktop_support_channel.h"
#include "host/keychain_locks.h"
#include "host/qt_keychain_store.h"
#include "host/tests/host_test_support.h"
#include "host/tests/keychain_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>
#include <string>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodReply;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

MethodReply supportError(const char* code) {
    return testing::errorReply(code, "The support request could not complete.");
}
MethodReply supportOk(const StandardValue& value) {
    return MethodReply::success(value);
}

StandardMap slotArgs(const char* slot, const char* environment = "production") {
    return StandardMap{{"environment", environment}, {"slot", slot}};
}

StandardMap casArgs(const char* slot, const StandardValue& expected, const QString& next) {
    StandardMap map = slotArgs(slot);
    map.insert("expected", expected);
    map.insert("next", next);
    return map;
}

const HostBuildInfo bundle{"com.brimwell.brimwellDesktop", "2.4.0", "318", "https://brimwell.app/"};

class SupportChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        keychain = std::make_shared<FileKeychainStore>(dir.filePath("keychain"));
        serve(DesktopBuildProfile::production());
    }

    void serve(std::optional<DesktopBuildProfile> profile, HostBuildInfo info = bundle,
               bool browserOpens = true) {
        channel.reset();
        channel = std::make_unique<DesktopSupportChannel>(
            messenger.hostSide(),
            std::make_shared<DesktopSupportAdapter>(info, profile, keychain, dir.filePath("root"),
                                                    [this, browserOpens](const QUrl& address) {
                                                        opened.append(address);
                                                        return browserOpens;
                                                    }));
    }

    std::optional<MethodReply> call(const QString& method, const StandardValue& arguments = {}) {
        return testing::invokeAndWait(messenger.appSide(), DesktopSupportAdapter::channelName,
                                      method, arguments);
    }

    QTemporaryDir dir;
    std::shared_ptr<FileKeychainStore> keychain;
    EngineMessenger messenger;
    std::unique_ptr<DesktopSupportChannel> channel;
    QList<QUrl> opened;
};

TEST_F(SupportChannel, BuildInfoAndWebsite) {
    const StandardMap environment{{"environment", "production"}};
    EXPECT_EQ(call("buildInfo", environment),
              supportOk(StandardMap{{"version", "2.4.0"},
                                    {"build", "318"},
                                    {"packageId", "com.brimwell.brimwellDesktop"}}));
    EXPECT_EQ(call("openWebsite", environment), supportOk(true));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://brimwell.app/")});

    StandardMap extra = environment;
    extra.insert("slot", "client");
    EXPECT_EQ(call("buildInfo", extra), supportError("invalid_request"));
    EXPECT_EQ(call("buildInfo", StandardMap{{"environment", "development"}}),
              supportError("invalid_request"));
    EXPECT_EQ(call("buildInfo", {}), supportError("invalid_request"));

    serve(DesktopBuildProfile::production(), {"com.brimwell.brimwellDesktop", "", "1", ""}, false);
    EXPECT_EQ(call("buildInfo", environment), supportError("build_info_unavailable"));
    EXPECT_EQ(call("openWebsite", environment), supportError("website_unavailable"));
    serve(DesktopBuildProfile::production(), bundle, false);
    EXPECT_EQ(call("openWebsite", environment), supportError("website_unavailable"));
}

TEST_F(SupportChannel, UnknownMethodsComeFirstThenTheProfile) {
    EXPECT_EQ(call("environment", 5), MethodReply::notImplemented());
    serve(std::nullopt);
    EXPECT_EQ(call("environment"), MethodReply::notImplemented());
    EXPECT_EQ(call("read", slotArgs("client")), supportError("invalid_request"));
}

TEST_F(SupportChannel, SlotsAreReplacedOnlyByCompareAndSet) {
    EXPECT_EQ(call("read", slotArgs("client")), supportOk({}));
    EXPECT_EQ(call("compareAndSet", casArgs("client", "", "a")), supportOk(false));
    EXPECT_EQ(call("compareAndSet", casArgs("client", {}, "")), supportOk(true));
    EXPECT_EQ(call("compareAndSet", casArgs("client", {}, "a")), supportOk(false));
    EXPECT_EQ(call("read", slotArgs("client")), supportOk(""));
    EXPECT_EQ(call("compareAndSet", casArgs("client", "", "Zoë")), supportOk(true));
    EXPECT_EQ(call("compareAndSet", casArgs("client", "Zoe", "x")), supportOk(false));
    EXPECT_EQ(call("read", slotArgs("client")), supportOk("Zoë"));
    EXPECT_EQ(call("read", slotArgs("consent")), supportOk({}));

    // The limit counts UTF-8 bytes: 500,000 two-byte characters fit, one more byte does not.
    const QString twoByte(500000, QChar(0xe9));
    EXPECT_EQ(call("compareAndSet", casArgs("draft", {}, twoByte)), supportOk(true));
    EXPECT_EQ(call("compareAndSet", casArgs("draft", twoByte, twoByte + "x")),
              supportError("invalid_request"));
    EXPECT_EQ(call("compareAndSet", casArgs("draft", twoByte + "x", "y")),
              supportError("invalid_request"));
    EXPECT_EQ(call("read", slotArgs("draft")), supportOk(twoByte));
}

TEST_F(SupportChannel, ArgumentsAreCheckedExactly) {
    const QString space(64, 'a');
    const struct {
        const char* name;
        const char* method;
        StandardValue arguments;
    } refused[] = {
        {"unknown slot", "read", slotArgs("Client")},
        {"other environment", "read", slotArgs("client", "development")},
        {"extra key", "read", casArgs("client", {}, "x")},
        {"missing next", "compareAndSet",
         StandardMap{{"environment", "production"}, {"slot", "client"}, {"expected", {}}}},
        {"next not text", "compareAndSet",
         [] {
             StandardMap m = slotArgs("client");
             m.insert("expected", {});
             m.insert("next", QByteArray("x"));
             return StandardValue(m);
         }()},
        {"namespace in production", "read",
         [&] {
             StandardMap m = slotArgs("client");
             m.insert("namespace", space);
             return StandardValue(m);
         }()},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(call(c.method, c.arguments), supportError("invalid_request")) << c.name;
    }
}

TEST_F(SupportChannel, DevelopmentNamespacesHaveTheirOwnItemsAndLocks) {
    serve(DesktopBuildProfile::development());
    const auto inSpace = [](const QString& space) {
        StandardMap m = slotArgs("consent", "development");
        m.insert("namespace", space);
        return m;
    };
    const QString space(64, 'b');
    StandardMap set = inSpace(space);
    set.insert("expected", {});
    set.insert("next", "granted");
    EXPECT_EQ(call("compareAndSet", set), supportOk(true));
    EXPECT_EQ(call("read", inSpace(space)), supportOk("granted"));
    EXPECT_EQ(call("read", slotArgs("consent", "development")), supportOk({}));
    EXPECT_EQ(
        keychain
            ->read({"app.brimwell.desktop.support.v1.development.namespace." + space, "consent"})
            .value,
        "granted");
    EXPECT_EQ(call("read", inSpace(QString(63, 'b'))), supportError("invalid_request"));
    EXPECT_EQ(call("read", inSpace(QString(63, 'b') + 'B')), supportError("invalid_request"));

    // Another holder of one namespace's lock blocks that namespace only.
    auto folder = KeychainLockDirectory::open(dir.filePath("root"), "support-development");
    ASSERT_TRUE(folder);
    auto held = folder->lock(space + ".lock");
    ASSERT_TRUE(held);
    EXPECT_EQ(call("read", inSpace(space)), supportError("store_busy"));
    EXPECT_EQ(call("read", inSpace(QString(64, 'c'))), supportOk({}));
    EXPECT_EQ(call("read", slotArgs("consent", "development")), supportOk({}));
    EXPECT_EQ(testing::fileMode(folder->path() + "/" + space + ".lock"), 0600u);
    EXPECT_EQ(testing::fileMode(folder->path()), 0700u);
}

TEST_F(SupportChannel, CorruptValuesAreNeverOverwritten) {
    const KeychainItem item{"app.brimwell.desktop.support.v1.production.installation", "draft"};
    for (const QByteArray& bad :
         {QByteArray("\xc3\x28", 2), QByteArray(DesktopSupportAdapter::slotLimit + 1, 'x')}) {
        ASSERT_TRUE(keychain->seed(item, bad, {true, false, "draft"}));
        EXPECT_EQ(call("read", slotArgs("draft")), supportError("store_corrupt"));
        EXPECT_EQ(call("compareAndSet", casArgs("draft", "x", "y")), supportError("store_corrupt"));
        EXPECT_EQ(keychain->read(item).value, bad);
    }
}

TEST_F(SupportChannel, AGroupReadableLockFolderMakesTheStoreUnavailable) {
    EXPECT_EQ(call("read", slotArgs("client")), supportOk({}));
    const QString folder = dir.filePath("root/BrimwellDesktop/support-production");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    EXPECT_EQ(call("read", slotArgs("client")), supportError("store_unavailable"));
    EXPECT_EQ(call("compareAndSet", casArgs("client", {}, "x")), supportError("store_unavailable"));
    EXPECT_EQ(testing::fileMode(folder), 0750u);
    EXPECT_EQ(keychain->read({"app.brimwell.desktop.support.v1.production.installation", "client"})
                  .status,
              KeychainStatus::notFound);
}

// Holds the installation's support lock of <root> until stdin closes.
const testing::HelperRegistration holdSupportLock(
    "support-hold-lock", [](const QStringList& arguments) {
        auto folder = KeychainLockDirectory::open(arguments.value(0), "support-production");
        auto lock = folder ? folder->lock("installation.lock")
                           : std::unexpected(KeychainLockFailure::unavailable);
        std::cout << (lock ? "held" : "failed") << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
    });

TEST_F(SupportChannel, AnotherProcessHoldingTheLockMakesTheStoreBusy) {
    QProcess* holder = testing::startHelper("support-hold-lock", {dir.filePath("root")});
    ASSERT_TRUE(holder->waitForReadyRead(10000));
    ASSERT_EQ(holder->readLine().trimmed(), "held");
    EXPECT_EQ(call("read", slotArgs("client")), supportError("store_busy"));
    holder->closeWriteChannel();
    ASSERT_TRUE(holder->waitForFinished(10000));
    delete holder;
    EXPECT_EQ(call("read", slotArgs("client")), supportOk({}));
}

TEST(QtKeychainStore, WithoutASecretServiceNothingIsStoredAnywhere) {
    QTemporaryDir home;
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(home.filePath("no-bus")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    QtKeychainStore store;
    const KeychainItem item{"app.brimwell.desktop.trust.v1.test", "identity"};
    EXPECT_EQ(store.read(item).status, KeychainStatus::other);
    EXPECT_EQ(store.add(item, "secret"), KeychainStatus::other);
    EXPECT_EQ(store.read(item).status, KeychainStatus::other);
    qunsetenv("XDG_CONFIG_HOME");
    if (bus.isNull()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

}  // namespace
}  // namespace brimwell::host
