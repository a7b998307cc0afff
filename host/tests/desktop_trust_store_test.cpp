#include "host/desktop_trust_store.h"
#include "host/keychain_locks.h"
#include "host/tests/host_test_support.h"
#include "host/tests/keychain_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <iostream>
#include <string>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodCall;
using desktop::platform::MethodReply;
using desktop::platform::StandardList;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;
using testing::familyVault;
using testing::fileMode;
using testing::identityDigest;

const QByteArray identity("installation identity v1");
const QString meshA = familyVault("mesh-", 'a');
const QString groupB = familyVault("group-", 'b');
const QString recoveryC = familyVault("recovery-", 'c');
const QString probeD = familyVault("probe-", 'd');

MethodReply trustError(const char* code) {
    return testing::errorReply(code, "Secure trust storage could not complete.");
}
MethodReply trustOk(const StandardValue& value) {
    return MethodReply::success(value);
}

StandardMap withKeys(StandardMap map, const StandardMap& more) {
    for (const auto& [key, value] : more.entries()) {
        map.insert(key, value);
    }
    return map;
}

StandardMap vaultArgs(const QString& vault, const char* environment = "production") {
    return StandardMap{{"vault", vault}, {"environment", environment}};
}

StandardMap familyArgs(const QString& vault, const QByteArray& fence = identityDigest(identity)) {
    return withKeys(vaultArgs(vault), {{"identity_expected", fence}});
}

StandardMap exchange(StandardMap base, const StandardValue& expected, const QByteArray& next) {
    return withKeys(std::move(base), {{"expected", expected}, {"replacement", next}});
}

class TrustChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        keychain = std::make_shared<FileKeychainStore>(dir.filePath("keychain"));
        serve(DesktopBuildProfile::production());
    }

    void serve(std::optional<DesktopBuildProfile> profile) {
        store.reset();
        store = std::make_unique<DesktopTrustStore>(
            messenger.hostSide(),
            std::make_shared<DesktopTrustAdapter>(profile, keychain, dir.filePath("root")));
    }

    std::optional<MethodReply> call(const QString& method, const StandardValue& arguments = {}) {
        return testing::invokeAndWait(messenger.appSide(), DesktopTrustAdapter::channelName, method,
                                      arguments);
    }

    KeychainRead stored(const QString& vault, const QString& environment = "production") {
        return keychain->read({"app.brimwell.desktop.trust.v1." + environment, vault});
    }

    void storeIdentity() {
        ASSERT_EQ(call("compareExchange", exchange(vaultArgs("identity"), {}, identity)),
                  trustOk(true));
    }

    void createFamilyVault(const QString& vault, const QByteArray& value) {
        ASSERT_EQ(call("compareExchange", exchange(familyArgs(vault), {}, value)), trustOk(true))
            << vault.toStdString();
    }

    QString trustFolder() const { return dir.filePath("root/BrimwellDesktop/trust-production"); }

    QTemporaryDir dir;
    std::shared_ptr<FileKeychainStore> keychain;
    EngineMessenger messenger;
    std::unique_ptr<DesktopTrustStore> store;
};

TEST_F(TrustChannel, MeshClockIsTheBootClockInMillisecondsAsText) {
    struct timespec now {};
    ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &now), 0);
    const auto reply = call("meshClock");
    ASSERT_TRUE(reply && reply->isSuccess());
    const QString* text = reply->value().toString();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")))
                    .match(*text)
                    .hasMatch())
        << text->toStdString();
    EXPECT_GE(text->toLongLong(), static_cast<qint64>(now.tv_sec) * 1000);
    EXPECT_EQ(call("meshClock", StandardMap{}), trustError("invalid_request"));
    EXPECT_EQ(call("meshClock", 0), trustError("invalid_request"));
    serve(std::nullopt);
    EXPECT_EQ(call("meshClock"), trustError("invalid_build_profile"));
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("invalid_build_profile"));
}

TEST_F(TrustChannel, CompareExchangeWritesOnlyWhenTheExpectationHolds) {
    const auto cas = [&](const StandardValue& expected, const QByteArray& next) {
        return call("compareExchange", exchange(vaultArgs("identity"), expected, next));
    };
    EXPECT_EQ(cas({}, "v1"), trustOk(true));
    EXPECT_EQ(cas({}, "v1"), trustOk(false));
    EXPECT_EQ(cas(QByteArray("v2"), "v3"), trustOk(false));
    EXPECT_EQ(cas(QByteArray("v1"), "v2"), trustOk(true));
    EXPECT_EQ(cas(QByteArray("v1"), "v3"), trustOk(false));
    EXPECT_EQ(call("read", vaultArgs("identity")), trustOk(QByteArray("v2")));
    // Replacements of 1 to 1,048,576 bytes; an expectation of at most that many.
    EXPECT_EQ(cas(QByteArray("v2"), QByteArray()), trustError("invalid_request"));
    EXPECT_EQ(cas(QByteArray("v2"), QByteArray(DesktopTrustAdapter::limit + 1, 'x')),
              trustError("invalid_request"));
    EXPECT_EQ(cas("v2", "v3"), trustError("invalid_request"));
    EXPECT_EQ(cas(QByteArray("v2"), QByteArray(DesktopTrustAdapter::limit, 'x')), trustOk(true));
    EXPECT_EQ(stored("identity").value.size(), DesktopTrustAdapter::limit);
}

TEST_F(TrustChannel, FamilyVaultsAreFencedByTheIdentitysDigest) {
    EXPECT_EQ(call("read", familyArgs(meshA)), trustError("store_unavailable"));
    storeIdentity();
    createFamilyVault(meshA, "mesh bytes");
    EXPECT_EQ(call("read", familyArgs(meshA)), trustOk(QByteArray("mesh bytes")));
    EXPECT_EQ(call("read", familyArgs(groupB)), trustOk({}));
    EXPECT_EQ(call("read", familyArgs(meshA, identityDigest("an older identity"))),
              trustError("trust_generation_retired"));
    // The identity itself never serves as the fence, nor does an upper-case digest.
    EXPECT_EQ(call("read", familyArgs(meshA, identity)), trustError("invalid_request"));
    EXPECT_EQ(call("read", familyArgs(meshA, identityDigest(identity).toUpper())),
              trustError("invalid_request"));
    EXPECT_EQ(call("read", familyArgs(meshA, {})), trustError("invalid_request"));
}

TEST_F(TrustChannel, ArgumentsAreCheckedForExactKeysNamesAndBuild) {
    storeIdentity();
    const QString upper = "mesh-" + QString(64, 'A');
    const struct {
        const char* name;
        const char* method;
        StandardValue arguments;
    } refused[] = {
        {"identity_expected on the identity", "read",
         withKeys(vaultArgs("identity"), {{"identity_expected", identityDigest(identity)}})},
        {"family vault without its fence", "read", vaultArgs(meshA)},
        {"no environment", "read", StandardMap{{"vault", "identity"}}},
        {"other environment", "read", vaultArgs("identity", "development")},
        {"environment not text", "read", StandardMap{{"vault", "identity"}, {"environment", 1}}},
        {"upper-case digits", "read", familyArgs(upper)},
        {"63 digits", "read", familyArgs("mesh-" + QString(63, 'a'))},
        {"65 digits", "read", familyArgs("mesh-" + QString(65, 'a'))},
        {"other prefix", "read", familyArgs(familyVault("peer-", 'a'))},
        {"probe vault in production", "read", vaultArgs(probeD)},
        {"probe family in production", "read",
         withKeys(vaultArgs("identity"), {{"probe_family", QString(64, 'e')}})},
        {"deleteProbe in production", "deleteProbe", vaultArgs("identity")},
        {"clearRelated on a family vault", "clearRelated",
         withKeys(familyArgs(meshA), {{"expected", identityDigest(identity)}})},
        {"compareExchange without replacement", "compareExchange",
         withKeys(vaultArgs("identity"), {{"expected", {}}})},
        {"unknown method in production", "list", vaultArgs("identity")},
        {"not a map", "read", StandardList{"identity"}},
        {"no arguments", "read", {}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(call(c.method, c.arguments), trustError("invalid_request")) << c.name;
    }
    StandardMap integerKeyed = vaultArgs("identity");
    integerKeyed.insert(1, 2);
    EXPECT_EQ(call("read", integerKeyed), trustError("invalid_request"));
}

TEST_F(TrustChannel, DevelopmentBuildsAnswerUnknownMethodsAndServeProbes) {
    serve(DesktopBuildProfile::development());
    EXPECT_EQ(call("list", 17), MethodReply::notImplemented());
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("invalid_request"));
    // A probe vault may leave the environment out; a given one must still be right.
    const StandardMap probe{{"vault", probeD}};
    EXPECT_EQ(call("compareExchange", exchange(probe, {}, "probe")), trustOk(true));
    EXPECT_EQ(call("probeStorageCheck", probe), trustOk(true));
    EXPECT_EQ(call("read", vaultArgs(probeD, "production")), trustError("invalid_request"));
    EXPECT_EQ(call("read", vaultArgs(probeD, "development")), trustOk(QByteArray("probe")));
    EXPECT_EQ(call("deleteProbe", probe), trustOk(true));
    EXPECT_EQ(call("deleteProbe", probe), trustOk(true));
    EXPECT_EQ(call("probeStorageCheck", probe), trustError("store_unavailable"));
    EXPECT_EQ(call("deleteProbe", vaultArgs("identity", "development")),
              trustError("invalid_request"));

    const KeychainItem item{"app.brimwell.desktop.trust.v1.development", probeD};
    ASSERT_TRUE(keychain->seed(item, "x", {true, true, probeD}));
    EXPECT_EQ(call("probeStorageCheck", probe), trustOk(false));
    ASSERT_TRUE(keychain->seed(item, "x", {false, false, probeD}));
    EXPECT_EQ(call("probeStorageCheck", probe), trustOk(false));
    ASSERT_TRUE(keychain->seed(item, "x", {true, false, "probe-other"}));
    EXPECT_EQ(call("probeStorageCheck", probe), trustOk(false));

    // A probe family is a keychain service and a lock folder of its own.
    const QString family(64, 'e');
    const StandardMap inFamily{
        {"vault", "identity"}, {"environment", "development"}, {"probe_family", family}};
    EXPECT_EQ(call("compareExchange", exchange(inFamily, {}, "family identity")), trustOk(true));
    EXPECT_EQ(
        keychain->read({"app.brimwell.desktop.trust.v1.development.probe." + family, "identity"})
            .value,
        "family identity");
    EXPECT_EQ(call("read", vaultArgs("identity", "development")), trustOk({}));
    EXPECT_TRUE(QFile::exists(
        dir.filePath("root/BrimwellDesktop/trust-development/probe-" + family + "/identity.lock")));
    EXPECT_EQ(call("read", withKeys(inFamily, {{"probe_family", QString(64, 'E')}})),
              trustError("invalid_request"));
}

TEST_F(TrustChannel, DevelopmentAndProductionNeverSeeEachOther) {
    storeIdentity();
    serve(DesktopBuildProfile::development());
    EXPECT_EQ(call("read", vaultArgs("identity", "development")), trustOk({}));
    EXPECT_EQ(call("compareExchange", exchange(vaultArgs("identity", "development"), {}, "dev")),
              trustOk(true));
    EXPECT_TRUE(
        QFile::exists(dir.filePath("root/BrimwellDesktop/trust-development/identity.lock")));
    serve(DesktopBuildProfile::production());
    EXPECT_EQ(call("read", vaultArgs("identity")), trustOk(identity));
}

TEST_F(TrustChannel, StoredValuesThatAreEmptyOrTooLargeAreCorrupt) {
    const KeychainItem item{"app.brimwell.desktop.trust.v1.production", "identity"};
    for (const QByteArray& bad : {QByteArray(), QByteArray(DesktopTrustAdapter::limit + 1, 'x')}) {
        ASSERT_TRUE(keychain->seed(item, bad, {true, false, "identity"}));
        EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_corrupt"));
        EXPECT_EQ(call("compareExchange", exchange(vaultArgs("identity"), bad, "new")),
                  trustError("store_corrupt"));
        EXPECT_EQ(call("clearRelated",
                       withKeys(vaultArgs("identity"), {{"expected", identityDigest(bad)}})),
                  trustError("store_corrupt"));
        EXPECT_EQ(keychain->read(item).value, bad);
    }
}

TEST_F(TrustChannel, ClearRelatedRemovesEveryFamilyVaultOnlyForTheCurrentIdentity) {
    storeIdentity();
    for (const QString& vault : {meshA, groupB, recoveryC}) {
        createFamilyVault(vault, vault.toUtf8());
    }
    const auto clear = [&](const QByteArray& digest) {
        return call("clearRelated", withKeys(vaultArgs("identity"), {{"expected", digest}}));
    };
    EXPECT_EQ(clear(identityDigest("someone else")), trustOk(false));
    EXPECT_EQ(stored(groupB).status, KeychainStatus::success);
    EXPECT_EQ(clear(identity), trustError("invalid_request"));

    EXPECT_EQ(clear(identityDigest(identity)), trustOk(true));
    for (const QString& vault : {meshA, groupB, recoveryC}) {
        EXPECT_EQ(stored(vault).status, KeychainStatus::notFound) << vault.toStdString();
    }
    EXPECT_EQ(stored("identity").value, identity);
    EXPECT_EQ(stored("index").value, "[]");
    // Clearing again finds nothing to do; a vault made afterwards is cleared too.
    EXPECT_EQ(clear(identityDigest(identity)), trustOk(true));
    createFamilyVault(meshA, "again");
    EXPECT_EQ(clear(identityDigest(identity)), trustOk(true));
    EXPECT_EQ(stored(meshA).status, KeychainStatus::notFound);

    keychain->seed({"app.brimwell.desktop.trust.v1.production", "index"}, "{\"not\":\"a list\"}",
                   {true, false, "index"});
    EXPECT_EQ(clear(identityDigest(identity)), trustError("store_corrupt"));
}

TEST_F(TrustChannel, LocksArePrivateAndAHeldLockIsBusy) {
    storeIdentity();
    EXPECT_EQ(fileMode(dir.filePath("root/BrimwellDesktop")), 0700u);
    EXPECT_EQ(fileMode(trustFolder()), 0700u);
    EXPECT_EQ(fileMode(trustFolder() + "/identity.lock"), 0600u);

    auto folder = KeychainLockDirectory::open(dir.filePath("root"), "trust-production");
    ASSERT_TRUE(folder);
    {
        auto held = folder->lock("identity.lock");
        ASSERT_TRUE(held);
        EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_busy"));
        EXPECT_EQ(call("read", familyArgs(meshA)), trustError("store_busy"));
    }
    {
        auto held = folder->lock(meshA + ".lock");
        ASSERT_TRUE(held);
        EXPECT_EQ(call("read", familyArgs(meshA)), trustError("store_busy"));
        EXPECT_EQ(call("read", vaultArgs("identity")), trustOk(identity));
    }
    EXPECT_EQ(call("read", familyArgs(meshA)), trustOk({}));
    // The lock file of a vault being cleared is busy too: clearing stops there.
    createFamilyVault(meshA, "mesh");
    {
        auto held = folder->lock(meshA + ".lock");
        EXPECT_EQ(call("clearRelated",
                       withKeys(vaultArgs("identity"), {{"expected", identityDigest(identity)}})),
                  trustError("store_busy"));
    }
    EXPECT_EQ(stored(meshA).status, KeychainStatus::success);
}

TEST_F(TrustChannel, UnsafeLockFoldersAndFilesAreRefusedNotRepaired) {
    storeIdentity();
    ASSERT_EQ(::chmod(QFile::encodeName(trustFolder()).constData(), 0750), 0);
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_unavailable"));
    EXPECT_EQ(fileMode(trustFolder()), 0750u);
    ASSERT_EQ(::chmod(QFile::encodeName(trustFolder()).constData(), 0700), 0);

    const QString lock = trustFolder() + "/identity.lock";
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), lock));
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_unavailable"));
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QDir().mkdir(lock));
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_unavailable"));
    ASSERT_TRUE(QDir().rmdir(lock));
    QFile plain(lock);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0640), 0);
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_unavailable"));
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
    ASSERT_EQ(::link(QFile::encodeName(lock).constData(),
                     QFile::encodeName(dir.filePath("second-link")).constData()),
              0);
    EXPECT_EQ(call("read", vaultArgs("identity")), trustError("store_unavailable"));
    ASSERT_TRUE(QFile::remove(dir.filePath("second-link")));
    EXPECT_EQ(call("read", vaultArgs("identity")), trustOk(identity));
}

// Helper processes: each builds a production trust adapter over the shared
// file keychain and lock root, then handles one call.
DesktopTrustAdapter helperAdapter(const QStringList& arguments,
                                  std::shared_ptr<KeychainStore> keychain) {
    return DesktopTrustAdapter(DesktopBuildProfile::production(), std::move(keychain),
                               arguments.value(1));
}

QString replyText(const MethodReply& reply) {
    if (reply.isError()) {
        return reply.code();
    }
    if (const auto b = reply.value().toBool()) {
        return *b ? "true" : "false";
    }
    return "other";
}

// compareExchange of <vault> from <expected> to <replacement>, once "go" arrives.
const testing::HelperRegistration raceHelper("trust-race", [](const QStringList& arguments) {
    const DesktopTrustAdapter adapter =
        helperAdapter(arguments, std::make_shared<FileKeychainStore>(arguments.value(0)));
    const StandardMap call =
        exchange(vaultArgs("identity"), arguments.value(2).toUtf8(), arguments.value(3).toUtf8());
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    const MethodReply reply = adapter.handle({"compareExchange", call});
    std::cout << replyText(reply).toStdString() << std::endl;
    return 0;
});

TEST_F(TrustChannel, TwoProcessesRacingFromOneExpectationWriteOnce) {
    ASSERT_EQ(call("compareExchange", exchange(vaultArgs("identity"), {}, "start")), trustOk(true));
    for (int round = 0; round < 8; ++round) {
        const QByteArray current = stored("identity").value;
        const QString firstValue = QStringLiteral("first %1").arg(round);
        const QString secondValue = QStringLiteral("second %1").arg(round);
        QProcess* first = testing::startHelper(
            "trust-race", {dir.filePath("keychain"), dir.filePath("root"), current, firstValue});
        QProcess* second = testing::startHelper(
            "trust-race", {dir.filePath("keychain"), dir.filePath("root"), current, secondValue});
        for (QProcess* process : {first, second}) {
            ASSERT_TRUE(process->waitForReadyRead(10000));
            ASSERT_EQ(process->readLine().trimmed(), "ready");
        }
        first->write("go\n");
        second->write("go\n");
        QStringList outcomes;
        for (QProcess* process : {first, second}) {
            ASSERT_TRUE(process->waitForFinished(10000));
            outcomes.append(QString::fromUtf8(process->readAllStandardOutput().trimmed()));
            delete process;
        }
        ASSERT_EQ(outcomes.count("true"), 1) << outcomes.join(' ').toStdString();
        const QString loser = outcomes[outcomes[0] == "true" ? 1 : 0];
        EXPECT_TRUE(loser == "false" || loser == "store_busy") << loser.toStdString();
        EXPECT_EQ(stored("identity").value,
                  (outcomes[0] == "true" ? firstValue : secondValue).toUtf8());
    }
}

// A keychain that stops the process dead (it waits to be killed) at a chosen
// operation on a chosen account.
class PausingKeychainStore : public FileKeychainStore {
public:
    PausingKeychainStore(QString directory, QString operation, QString account)
        : FileKeychainStore(std::move(directory)),
          operation_(std::move(operation)),
          account_(std::move(account)) {}
    KeychainStatus add(const KeychainItem& item, QByteArrayView value) override {
        pauseAt("add", item);
        return FileKeychainStore::add(item, value);
    }
    KeychainStatus update(const KeychainItem& item, QByteArrayView value) override {
        pauseAt("update", item);
        return FileKeychainStore::update(item, value);
    }

private:
    void pauseAt(const char* operation, const KeychainItem& item) {
        if (operation_ == QLatin1String(operation) && item.account == account_) {
            std::cout << "paused" << std::endl;
            for (;;) {
                QThread::sleep(60);
            }
        }
    }
    QString operation_;
    QString account_;
};

// <keychain> <root> <operation> <account> <method> <vault>: runs the method
// and stops dead at the operation.
const testing::HelperRegistration pauseHelper("trust-pause", [](const QStringList& arguments) {
    const DesktopTrustAdapter adapter =
        helperAdapter(arguments, std::make_shared<PausingKeychainStore>(
                                     arguments.value(0), arguments.value(2), arguments.value(3)));
    const QString method = arguments.value(4);
    const StandardMap call =
        method == "clearRelated"
            ? withKeys(vaultArgs("identity"), {{"expected", identityDigest(identity)}})
            : exchange(familyArgs(arguments.value(5)), {}, "created");
    std::cout << replyText(adapter.handle({method, call})).toStdString() << std::endl;
    return 0;
});

TEST_F(TrustChannel, ClearingStillWorksAfterAKillBetweenIndexAndItemWrites) {
    storeIdentity();
    createFamilyVault(meshA, "mesh");
    const auto killAt = [&](const QStringList& what) {
        QProcess* process = testing::startHelper(
            "trust-pause", QStringList{dir.filePath("keychain"), dir.filePath("root")} + what);
        ASSERT_TRUE(process->waitForReadyRead(10000));
        ASSERT_EQ(process->readLine().trimmed(), "paused");
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        ASSERT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
        delete process;
    };
    const auto clear = [&] {
        return call("clearRelated",
                    withKeys(vaultArgs("identity"), {{"expected", identityDigest(identity)}}));
    };

    // Killed after naming groupB in the index, before creating it.
    killAt({"add", groupB, "compareExchange", groupB});
    EXPECT_EQ(stored(groupB).status, KeychainStatus::notFound);
    EXPECT_TRUE(stored("index").value.contains(groupB.toUtf8()));
    // Killed after deleting meshA, before taking it out of the index.
    killAt({"update", "index", "clearRelated", ""});
    EXPECT_EQ(stored(meshA).status, KeychainStatus::notFound);
    EXPECT_TRUE(stored("index").value.contains(meshA.toUtf8()));

    // The dead processes' locks are gone with them.
    EXPECT_EQ(clear(), trustOk(true));
    EXPECT_EQ(stored("index").value, "[]");
    EXPECT_EQ(stored("identity").value, identity);
    createFamilyVault(groupB, "group");
    createFamilyVault(recoveryC, "recovery");
    EXPECT_EQ(stored("index").value.count("group-"), 1);
    EXPECT_EQ(clear(), trustOk(true));
    EXPECT_EQ(stored(groupB).status, KeychainStatus::notFound);
    EXPECT_EQ(stored(recoveryC).status, KeychainStatus::notFound);
    EXPECT_EQ(stored("identity").value, identity);
}

}  // namespace
}  // namespace brimwell::host
