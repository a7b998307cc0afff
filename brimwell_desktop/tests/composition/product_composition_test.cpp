#include "brimwell_desktop/composition/desktop_composition.h"

#include "brimwell_desktop/composition/product_desktop_services.h"
#include "brimwell_desktop/composition/product_retirements.h"
#include "brimwell_desktop/composition/product_sessions.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/memory_group_storage.h"
#include "brimwell_desktop/tests/sessions/session_peers.h"
#include "brimwell_desktop/tests/sessions/test_session_identity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace brimwell::desktop {
namespace {

using sessions::testing::awaitTask;
using sessions::testing::spinUntil;
using Vaults = QHash<QString, std::shared_ptr<sessions::testing::MemoryGroupStorage>>;

// HOME and the XDG folders point into a fresh temporary folder while it lives.
class ProductTemporaryHome {
public:
    ProductTemporaryHome() {
        for (const char* name : kNames) {
            saved_.append(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                          : std::nullopt);
            qputenv(name, QFile::encodeName(dir_.filePath(QString::fromLatin1(name))));
        }
    }
    ~ProductTemporaryHome() {
        for (qsizetype i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                qputenv(kNames[i], *saved_[i]);
            } else {
                qunsetenv(kNames[i]);
            }
        }
    }
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                             "XDG_CACHE_HOME"};
    QTemporaryDir dir_;
    QList<std::optional<QByteArray>> saved_;
};

pairing::EndpointDiscoveryPlatform productLoopbackDiscovery() {
    pairing::EndpointDiscoveryPlatform platform;
    platform.hostName = [] { return QString(); };
    platform.interfaceAddresses = []() -> QCoro::Task<trust::TrustResult<QList<QStringList>>> {
        co_return QList<QStringList>{{QStringLiteral("127.0.0.1")}};
    };
    platform.lookupIPv4 = [](QString) -> QCoro::Task<trust::TrustResult<QStringList>> {
        co_return QStringList{QStringLiteral("127.0.0.1")};
    };
    return platform;
}

// The product composition of an enrolled desktop whose host answers session identities with a
// real certificate; its listener takes a free port on loopback, its vaults live in memory and its
// clock moves only when the test moves it.
struct ProductCompositionFixture {
    ProductTemporaryHome home;
    sessions::testing::SessionPeers peers;
    std::shared_ptr<sessions::testing::ManualSessionClock> clock =
        std::make_shared<sessions::testing::ManualSessionClock>();
    platform::EngineMessenger host;
    std::shared_ptr<int> identities = std::make_shared<int>(0);
    std::shared_ptr<Vaults> vaults = std::make_shared<Vaults>();
    std::shared_ptr<DesktopComposition> composition;

    explicit ProductCompositionFixture(bool hostReady = true, bool enrolled = true,
                                       corvel::workflows::PeerGroupFactory group = {}) {
        const auto certificate = sessions::testing::makeTestCertificate();
        sessions::testing::answerSessionIdentities(host, certificate, identities);
        if (!enrolled) {
            peers.group.store->bytes.reset();
        }
        ProductSessionParts parts;
        parts.runtime.port = 0;
        parts.runtime.clock = clock;
        parts.runtime.admission = std::make_shared<sessions::SessionAdmission>(clock);
        parts.runtime.identity = sessions::SessionRuntime::hostIdentity(host.appSide());
        parts.runtime.storage = [held = vaults](const QString& vault, const QString&)
            -> trust::TrustResult<std::shared_ptr<corvel::workflows::GroupStorage>> {
            auto& storage = (*held)[vault];
            if (!storage) {
                storage = std::make_shared<sessions::testing::MemoryGroupStorage>();
            }
            return storage;
        };
        parts.runtime.discovery = productLoopbackDiscovery();
        parts.runtime.random = [] { return 0.5; };
        parts.runtime.peerGroup = std::move(group);
        parts.retirement.clock = clock;
        parts.retirement.discovery =
            std::make_shared<const pairing::NativeEndpointDiscovery>(productLoopbackDiscovery());
        composition =
            DesktopComposition::create(
                NativePreviewPairing(QStringLiteral("linux"), hostReady, host.appSide()),
                peers.group.store, std::make_shared<ProductDesktopServices>(std::move(parts)))
                .value();
    }
    ~ProductCompositionFixture() {
        if (composition) {
            composition->dispose();
        }
    }

    ProductSessions& sessions() const {
        return dynamic_cast<ProductSessions&>(*composition->sessions());
    }
    sessions::SessionRuntime& runtime() const { return *sessions().runtime(); }
    ProductRetirements& retirements() const {
        return dynamic_cast<ProductRetirements&>(*composition->retirements());
    }
    bool listening() const {
        return runtime().listeningPort().has_value() && !runtime().starting();
    }
};

// Whether a plain TCP connection to the port on loopback is accepted.
bool productPortAccepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    bool refused = false;
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, [&] { refused = true; });
    spinUntil([&] { return refused || socket.state() == QAbstractSocket::ConnectedState; });
    const bool accepted = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return accepted;
}

QString productOutcomeCode(const QFuture<ServiceOutcome>& future) {
    spinUntil([&] { return future.isFinished(); });
    const ServiceOutcome outcome = futureValue(future, ServiceOutcome(std::unexpected(QString())));
    return outcome ? QStringLiteral("ok") : outcome.error();
}

TEST(ProductComposition, RunsTheSessionRuntimeAndTheRetirementsAndClosesThemForAnUpdate) {
    ProductCompositionFixture fixture;
    int relayed = 0;
    fixture.composition->sessions()->addListener([&] { ++relayed; });

    // Building the composition starts nothing.
    EXPECT_FALSE(fixture.runtime().listeningPort().has_value());
    EXPECT_EQ(*fixture.identities, 0);
    EXPECT_EQ(fixture.clock->pendingTimers(), 0U);

    // The root view's start: the listener comes up with a host identity and the first
    // delivery pass finds nothing to deliver.
    fixture.composition->sessions()->resume();
    int delivered = 0;
    fixture.retirements().delivery()->addListener([&] { ++delivered; });
    fixture.composition->retirements()->start();
    ASSERT_TRUE(spinUntil([&] { return fixture.listening(); }));
    ASSERT_TRUE(spinUntil([&] { return delivered == 1; }));
    EXPECT_EQ(fixture.composition->retirements()->waiting(), 0);
    EXPECT_FALSE(fixture.composition->retirements()->delivering());
    EXPECT_FALSE(fixture.runtime().startError().has_value());
    EXPECT_EQ(*fixture.identities, 1);
    EXPECT_GT(relayed, 0);
    const quint16 port = *fixture.runtime().listeningPort();
    EXPECT_GT(fixture.clock->pendingTimers(), 0U);

    // The owner's phone asks for this desktop's health and then opens a session to it.
    const QString desktop = fixture.peers.group.desktop.device;
    const QList<sessions::SessionRoute> routes{{QStringLiteral("127.0.0.1"), port}};
    auto prober = sessions::SessionConnector::create(
        fixture.peers.peerRepository, sessions::SessionRuntime::requiredCapabilities(),
        sessions::SessionRuntime::requiredCapabilities(), {fixture.clock, {}});
    const auto health = awaitTask(prober->checkHealth(desktop, routes));
    ASSERT_TRUE(health.has_value()) << health.error().code.toStdString();
    const ConnectionHealth expected = fixture.composition->connectionHealth(desktop);
    EXPECT_EQ(health->ready, std::optional<bool>(expected.ready));
    EXPECT_EQ(health->pendingRecords, expected.pendingRecords);
    EXPECT_EQ(health->platform, fixture.composition->pairing.platform());

    auto phone = sessions::SessionConnector::create(
        fixture.peers.peerRepository, sessions::SessionRuntime::requiredCapabilities(),
        sessions::SessionRuntime::requiredCapabilities(), {fixture.clock, {}});
    const auto opened = awaitTask(phone->connect(desktop, routes));
    ASSERT_TRUE(opened.has_value()) << opened.error().code.toStdString();
    ASSERT_TRUE(
        spinUntil([&] { return fixture.composition->sessions()->connectedSessions() == 1; }));

    // Without a peer group the dataset requirement cannot be met.
    EXPECT_EQ(productOutcomeCode(fixture.composition->sessions()->requireDataset("d")),
              "initial_sync_required");

    // The close for an update drains the runtime: the session ends and the port is free.
    const auto close = fixture.composition->closeForUpdate();
    ASSERT_TRUE(close.has_value());
    ASSERT_TRUE(spinUntil([&] { return close->isFinished(); }));
    ASSERT_EQ(close->resultCount(), 1);
    EXPECT_TRUE(close->result().has_value());
    EXPECT_TRUE(fixture.runtime().closed());
    EXPECT_FALSE(fixture.runtime().listeningPort().has_value());
    EXPECT_EQ(fixture.composition->sessions()->connectedSessions(), 0);
    EXPECT_TRUE(spinUntil([&] { return opened->session->isClosed(); }));
    EXPECT_FALSE(productPortAccepts(port));
    EXPECT_EQ(productOutcomeCode(fixture.composition->sessions()->close()), "ok");

    // Disposing stops the retirement delivery and leaves no timer behind.
    const auto delivery = fixture.retirements().delivery();
    fixture.composition->dispose();
    int laterPasses = 0;
    delivery->addListener([&] { ++laterPasses; });
    awaitTask(delivery->retry());
    EXPECT_EQ(laterPasses, 0);
    EXPECT_FALSE(delivery->running());
    EXPECT_EQ(fixture.clock->pendingTimers(), 0U);
    phone->close();
    prober->close();
    EXPECT_TRUE(fixture.home.entries().isEmpty()) << fixture.home.entries().join(',').toStdString();
}

TEST(ProductComposition, DisposingWithoutAHandOffClosesTheRuntime) {
    ProductCompositionFixture fixture;
    fixture.composition->sessions()->resume();
    fixture.composition->retirements()->start();
    ASSERT_TRUE(spinUntil([&] { return fixture.listening(); }));
    const quint16 port = *fixture.runtime().listeningPort();
    ASSERT_TRUE(productPortAccepts(port));
    const auto runtime = fixture.sessions().runtime();
    int relayed = 0;
    fixture.composition->sessions()->addListener([&] { ++relayed; });

    fixture.composition->dispose();
    EXPECT_TRUE(runtime->closed());
    ASSERT_TRUE(spinUntil([&] { return !runtime->listeningPort() && !productPortAccepts(port); }));
    EXPECT_EQ(fixture.clock->pendingTimers(), 0U);
    // Nothing of the closed runtime reaches the composition's listeners any more.
    runtime->resume();
    EXPECT_EQ(relayed, 0);
    EXPECT_FALSE(runtime->listeningPort().has_value());
}

TEST(ProductComposition, TheListenerStartsOnlyForAReadyHostAndAnEnrolledDesktop) {
    struct Case {
        const char* name;
        bool hostReady;
        bool enrolled;
        bool listens;
    };
    const Case cases[] = {
        {"ready_enrolled", true, true, true},
        {"host_not_ready", false, true, false},
        {"not_enrolled", true, false, false},
    };
    for (const Case& c : cases) {
        ProductCompositionFixture fixture(c.hostReady, c.enrolled);
        fixture.composition->sessions()->resume();
        // A start that runs finishes with a listener; without one the resume asks the host
        // nothing and has ended by the time it returns.
        if (c.listens) {
            ASSERT_TRUE(spinUntil([&] { return fixture.listening(); })) << c.name;
        } else {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(fixture.runtime().listeningPort().has_value(), c.listens) << c.name;
        EXPECT_EQ(*fixture.identities, c.listens ? 1 : 0) << c.name;
        EXPECT_FALSE(fixture.composition->sessions()->starting()) << c.name;
        EXPECT_FALSE(fixture.runtime().startError().has_value()) << c.name;
    }
}

// A peer group whose current dataset is "current".
class ProductDatasetGroup final : public corvel::workflows::PeerGroupSlot {
public:
    using Result = corvel::workflows::ReplicaLinkResult<bool>;
    QCoro::Task<corvel::workflows::ReplicaLinkResult<corvel::base::JsonObject>> handle(
        QString, QString, corvel::base::JsonObject) override {
        co_return corvel::base::JsonObject{};
    }
    QCoro::Task<corvel::workflows::ReplicaLinkResult<corvel::workflows::AcquiredPermit>> acquire(
        QString, QString, QSet<QString>) override {
        co_return corvel::workflows::AcquiredPermit{};
    }
    QCoro::Task<Result> verify(QString, QString, QString, corvel::base::JsonObject) override {
        co_return true;
    }
    QCoro::Task<Result> requireDataset(QString dataset) override {
        if (dataset != u"current") {
            co_return corvel::workflows::replicaSyncFailure(
                QStringLiteral("dataset_replacement_required"));
        }
        co_return true;
    }
    QCoro::Task<void> close() override {
        closed = true;
        co_return;
    }
    int addListener(std::function<void()>) override { return 1; }
    void removeListener(int) override {}

    bool closed = false;
};

TEST(ProductComposition, TheDatasetRequirementGoesToThePeerGroup) {
    const auto group = std::make_shared<ProductDatasetGroup>();
    ProductCompositionFixture fixture(true, true, [group](corvel::workflows::PeerGroupParts) {
        return std::static_pointer_cast<corvel::workflows::PeerGroupSlot>(group);
    });
    SessionRuntimeService& sessions = *fixture.composition->sessions();
    EXPECT_EQ(productOutcomeCode(sessions.requireDataset("current")), "ok");
    EXPECT_EQ(productOutcomeCode(sessions.requireDataset("other")), "dataset_replacement_required");
    // The group lives until the runtime closes, and closes with it.
    EXPECT_EQ(fixture.runtime().peerGroup(), group);
    EXPECT_EQ(productOutcomeCode(sessions.close()), "ok");
    EXPECT_TRUE(group->closed);
}

}  // namespace
}  // namespace brimwell::desktop
