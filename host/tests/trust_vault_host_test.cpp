// The trust vault over the real host: the library's keychain store adapter
// talking to the host's trust channel, which keeps its vaults in a file
// keychain in a temporary directory.
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "brimwell_desktop/trust/native_secure_trust_store.h"
#include "brimwell_desktop/trust/protected_group_storage.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_base/crypto/sha256.h"
#include "host/desktop_paths_adapter.h"
#include "host/desktop_trust_store.h"
#include "host/file_keychain_store.h"
#include "host/tests/host_test_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodResult;
using desktop::trust::NativeSecureTrustStore;
using desktop::trust::SecureTrustStore;
using desktop::trust::TrustRepository;
using desktop::trust::TrustResult;
namespace fixtures = desktop::trust::testing;

const KeychainItem identityItem{"app.brimwell.desktop.trust.v1.production", "identity"};

// The host side of one engine: the trust channel over a file keychain and the
// paths channel answering the build profile.
struct TrustHost {
    TrustHost(const QString& root, DesktopBuildProfile pathsProfile)
        : keychain(std::make_shared<FileKeychainStore>(root + "/keychain")),
          trust(messenger.hostSide(),
                std::make_shared<DesktopTrustAdapter>(DesktopBuildProfile::production(), keychain,
                                                      root + "/support")),
          paths(messenger.hostSide(), QString::fromLatin1(DesktopPathsAdapter::channelName)) {
        paths.setMethodCallHandler([this, adapter = DesktopPathsAdapter(pathsProfile)](
                                       const MethodCall& call, const MethodResult& result) {
            ++profileCalls;
            result(adapter.handle(call));
        });
    }
    std::shared_ptr<NativeSecureTrustStore> store(const QString& vault = "identity",
                                                  std::optional<QString> device = std::nullopt) {
        return NativeSecureTrustStore::create(messenger.appSide(), vault, std::move(device))
            .value();
    }

    EngineMessenger messenger;
    std::shared_ptr<FileKeychainStore> keychain;
    DesktopTrustStore trust;
    MethodChannel paths;
    int profileCalls = 0;
};

// SHA-256 over every file of the keychain directory, in name order.
QString keychainDigest(const QString& root) {
    QStringList files;
    QDirIterator it(root + "/keychain", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    corvel::base::Sha256 sha;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        sha.update(path.toUtf8());
        sha.update(file.readAll());
    }
    return corvel::base::toLowerHex(sha.finish());
}

template <typename T>
QString vaultFailureOf(const TrustResult<T>& result) {
    return result ? QString() : result.error().code;
}

struct TrustVaultHost : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TrustHost> host =
        std::make_unique<TrustHost>(dir.path(), DesktopBuildProfile::production());
    std::shared_ptr<NativeSecureTrustStore> identity = host->store();
    TrustRepository repository{identity};

    QByteArray storedIdentity() { return host->keychain->read(identityItem).value; }
};

TEST_F(TrustVaultHost, OnlyTheIdentityAndFamilyVaultNamesAreAccepted) {
    struct Case {
        QString vault;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"identity", true},
        {"group-" + fixtures::hexOf('a'), true},
        {"mesh-" + fixtures::hexOf('b'), true},
        {"probe-" + fixtures::hexOf('c'), false},
        {"mesh-" + fixtures::hexOf('B'), false},
        {"recovery-" + fixtures::hexOf('c'), false},
        {"group-" + QString(63, 'a'), false},
        {"vault", false},
    };
    for (const Case& testCase : cases) {
        const auto store =
            NativeSecureTrustStore::create(host->messenger.appSide(), testCase.vault);
        EXPECT_EQ(store.has_value(), testCase.accepted) << testCase.vault.toStdString();
        if (!store) {
            EXPECT_EQ(store.error().code, "invalid_vault");
        }
    }
}

TEST_F(TrustVaultHost, TheIdentityVaultReadsAndExchangesWholeValues) {
    EXPECT_EQ(identity->read().value(), std::nullopt);
    EXPECT_EQ(identity->compareExchange(std::nullopt, "v1"), true);
    EXPECT_EQ(identity->compareExchange(std::nullopt, "v2"), false);
    EXPECT_EQ(identity->compareExchange(QByteArrayView("v0"), "v2"), false);
    EXPECT_EQ(identity->compareExchange(QByteArrayView("v1"), "v2"), true);
    EXPECT_EQ(identity->read().value()->copyBytes(), "v2");

    // Refused before any traffic: the host is not even asked for its profile.
    const int asked = host->profileCalls;
    EXPECT_EQ(vaultFailureOf(identity->compareExchange(QByteArrayView("v2"), "")),
              "invalid_request");
    EXPECT_EQ(vaultFailureOf(identity->compareExchange(
                  QByteArrayView("v2"), QByteArray(SecureTrustStore::limit + 1, 'x'))),
              "invalid_request");
    EXPECT_EQ(host->profileCalls, asked);

    ASSERT_TRUE(host->keychain->seed(identityItem, "", {true, false, "identity"}));
    EXPECT_EQ(vaultFailureOf(identity->read()), "store_corrupt");
}

TEST_F(TrustVaultHost, AHostWithDiagnosticsServesNoVault) {
    ASSERT_EQ(identity->compareExchange(std::nullopt, "v1"), true);
    host.reset();
    host = std::make_unique<TrustHost>(dir.path(), DesktopBuildProfile::development());
    identity = host->store();
    EXPECT_EQ(vaultFailureOf(identity->read()), "store_unavailable");
    EXPECT_EQ(vaultFailureOf(identity->compareExchange(QByteArrayView("v1"), "v2")),
              "store_unavailable");
    EXPECT_EQ(vaultFailureOf(identity->clearRelated("v1")), "store_unavailable");
    EXPECT_EQ(host->keychain->read(identityItem).value, "v1");
}

TEST_F(TrustVaultHost, AGroupVaultLivesOnlyAsLongAsItsIdentity) {
    const auto desktop = repository.createIdentity();
    ASSERT_TRUE(desktop) << desktop.error().code.toStdString();
    const QString vault = "group-" + fixtures::hexOf('a');
    desktop::trust::ProtectedGroupStorage group(host->store(vault, desktop->device));
    EXPECT_EQ(group.read().value(), std::nullopt);
    EXPECT_EQ(group.compareExchange(std::nullopt, "g1"), true);
    EXPECT_EQ(group.compareExchange(QByteArray("g0"), "g2"), false);
    EXPECT_EQ(group.read().value(), QByteArray("g1"));

    const auto ownerless = host->store(vault);
    EXPECT_EQ(vaultFailureOf(ownerless->read()), "identity_missing");
    EXPECT_EQ(vaultFailureOf(host->store(vault, fixtures::hexOf('f'))->read()),
              "trust_generation_retired");
    EXPECT_EQ(vaultFailureOf(host->store(vault, desktop->device)->clearRelated("x")),
              "invalid_vault");

    // A stale identity does not clear anything; the current one clears the family.
    const QByteArray current = storedIdentity();
    EXPECT_EQ(vaultFailureOf(identity->clearRelated("stale")), "concurrent_trust_change");
    EXPECT_EQ(group.read().value(), QByteArray("g1"));
    EXPECT_EQ(vaultFailureOf(identity->clearRelated(current)), "");
    EXPECT_EQ(group.read().value(), std::nullopt);

    // Marked for reset: the library refuses the family vault itself, although
    // the fence it would send still matches.
    ASSERT_EQ(group.compareExchange(std::nullopt, "g1"), true);
    fixtures::CanonicalMap document = *corvel::sync::decodeCanonical(current)->toObject();
    document.insert("reset", true);
    ASSERT_EQ(identity->compareExchange(QByteArrayView(current), fixtures::canonical(document)),
              true);
    EXPECT_EQ(group.read().error().code, "trust_generation_retired");
    EXPECT_EQ(group.compareExchange(QByteArray("g1"), "g2").error().code,
              "trust_generation_retired");
}

TEST_F(TrustVaultHost, AFlippedByteReadsCorruptAndFailedOperationsLeaveTheFilesAsTheyWere) {
    const auto desktop = repository.createIdentity();
    ASSERT_TRUE(desktop);
    const fixtures::TestKey phone = fixtures::testKey('p');
    const QString before = keychainDigest(dir.path());
    ASSERT_FALSE(before.isEmpty());
    const auto wrongScope = repository.beginEnrollment(
        phone.publicKey,
        fixtures::pairingTranscript(phone, fixtures::hexOf('f'), fixtures::hexOf('e')));
    EXPECT_EQ(desktop::trust::failureCode(wrongScope.error()), "wrong_enrollment_scope");
    EXPECT_EQ(vaultFailureOf(repository.confirmEnrollment(
                  [] { return true; }, {"x"}, fixtures::hexOf('1'), fixtures::hexOf('2'))),
              "no_pending_enrollment");
    EXPECT_EQ(vaultFailureOf(repository.cancelEnrollment(fixtures::hexOf('1'))), "");
    EXPECT_EQ(keychainDigest(dir.path()), before);

    // One bit of the stored public key: it no longer belongs to the seed.
    QByteArray flipped = storedIdentity();
    const qsizetype key = flipped.indexOf(desktop->publicKey.toLatin1());
    ASSERT_GT(key, 0);
    flipped[key + 5] = static_cast<char>(flipped[key + 5] ^ 0x01);
    ASSERT_EQ(host->keychain->update(identityItem, flipped), KeychainStatus::success);
    EXPECT_EQ(vaultFailureOf(repository.snapshot()), "store_corrupt");
}

TEST_F(TrustVaultHost, AFinishedResetStartsAFreshVaultAndClearsTheFamilyVaults) {
    const fixtures::TestKey owner = fixtures::testKey('o');
    const fixtures::TestKey desktop = fixtures::testKey('d');
    const QString environment = fixtures::hexOf('e');
    const QList<QByteArray> chain =
        fixtures::testChain(owner, environment,
                            {{fixtures::testMember(owner, fixtures::hexOf('b'), "owner"),
                              fixtures::testMember(desktop, fixtures::hexOf('a'), "replica")}});
    ASSERT_EQ(identity->compareExchange(
                  std::nullopt, fixtures::canonical(fixtures::vaultDocument(
                                    desktop, fixtures::hexOf('a'), environment, &owner, chain))),
              true);
    const QString vault = "group-" + fixtures::hexOf('a');
    ASSERT_EQ(host->store(vault, desktop.device)->compareExchange(std::nullopt, "g1"), true);
    const fixtures::CanonicalList routes{
        fixtures::CanonicalMap{{"host", "192.168.0.7"}, {"port", "42817"}}};
    ASSERT_TRUE(repository.beginLocalReset(
        {desktop.device, environment, fixtures::membershipDigest(chain.last()), routes}));
    EXPECT_EQ(repository.hasPendingReset(), true);

    ASSERT_EQ(vaultFailureOf(repository.finishLocalReset()), "");
    const auto snapshot = repository.snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().code.toStdString();
    EXPECT_NE(snapshot->identity.device, desktop.device);
    EXPECT_FALSE(snapshot->membership);
    EXPECT_EQ(repository.sampleMode(), true);
    EXPECT_EQ(repository.hasPendingReset(), false);
    EXPECT_EQ(repository.pendingRetirements()->size(), 1);
    EXPECT_EQ(host->keychain->read({identityItem.service, vault}).status, KeychainStatus::notFound);
    EXPECT_EQ(vaultFailureOf(repository.finishLocalReset()), "reset_not_pending");
}

// A store that stops between the operation's read and its write until the
// test says "go", so that two processes write from the same bytes. The two
// processes read at about the same time and the store's lock does not wait, so
// a read that meets the other one's lock is tried again, as a caller would.
class HeldStore : public SecureTrustStore {
public:
    explicit HeldStore(std::shared_ptr<SecureTrustStore> inner) : inner_(std::move(inner)) {}
    TrustResult<std::optional<corvel::domain::SecretBytes>> read() override {
        for (int attempt = 0;; ++attempt) {
            auto bytes = inner_->read();
            if (bytes || bytes.error().code != "store_busy" || attempt == 500) {
                return bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    TrustResult<bool> compareExchange(std::optional<QByteArrayView> expected,
                                      QByteArrayView replacement) override {
        std::cout << "ready" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return inner_->compareExchange(expected, replacement);
    }

private:
    std::shared_ptr<SecureTrustStore> inner_;
};

// Begins an enrollment on the vault of <root> for the phone 'p'; prints the outcome.
const testing::HelperRegistration enrollHelper(
    "trust-vault-enroll", [](const QStringList& arguments) {
        TrustHost host(arguments.value(0), DesktopBuildProfile::production());
        TrustRepository repository(std::make_shared<HeldStore>(host.store()));
        const auto snapshot = repository.snapshot();
        if (!snapshot) {
            std::cout << snapshot.error().code.toStdString() << std::endl;
            return 1;
        }
        const fixtures::TestKey phone = fixtures::testKey('p');
        const auto token = repository.beginEnrollment(
            phone.publicKey,
            fixtures::pairingTranscript(phone, snapshot->identity.device, fixtures::hexOf('e')));
        std::cout << (token ? "ok" : desktop::trust::failureCode(token.error()).toStdString())
                  << std::endl;
        return 0;
    });

TEST_F(TrustVaultHost, TwoProcessesWritingAtOnceLeaveOneValidVault) {
    ASSERT_TRUE(repository.createIdentity());
    QList<QProcess*> processes;
    for (int index = 0; index < 2; ++index) {
        processes.append(testing::startHelper("trust-vault-enroll", {dir.path()}));
    }
    for (QProcess* process : processes) {
        ASSERT_TRUE(process->waitForReadyRead(20000))
            << process->readAllStandardError().toStdString();
        ASSERT_EQ(process->readLine().trimmed(), "ready");
    }
    for (QProcess* process : processes) {
        process->write("go\n");
    }
    QStringList outcomes;
    for (QProcess* process : processes) {
        ASSERT_TRUE(process->waitForFinished(20000));
        outcomes.append(QString::fromUtf8(process->readAllStandardOutput().trimmed()));
        delete process;
    }
    ASSERT_EQ(outcomes.count("ok"), 1) << outcomes.join(' ').toStdString();
    const QString loser = outcomes[outcomes[0] == "ok" ? 1 : 0];
    EXPECT_TRUE(loser == "concurrent_trust_change" || loser == "store_busy") << loser.toStdString();
    const auto snapshot = repository.snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().code.toStdString();
    const fixtures::CanonicalMap document =
        *corvel::sync::decodeCanonical(storedIdentity())->toObject();
    EXPECT_TRUE(document.value("pending").isObject());
}

}  // namespace
}  // namespace brimwell::host
