#include "brimwell_desktop/sessions/session_runtime.h"

#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/sessions/session_replica_link.h"
#include "brimwell_desktop/sessions/workspace_dataset_runtime.h"
#include "brimwell_desktop/tests/sessions/memory_group_storage.h"
#include "brimwell_desktop/tests/sessions/scripted_phone.h"
#include "brimwell_desktop/tests/sessions/session_pair.h"
#include "brimwell_desktop/tests/sessions/test_session_identity.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "corvel_workflows/sync_replica/dataset_coordinator.h"
#include "corvel_workflows/sync_replica/sync_replica.h"

#include <QHash>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::base::JsonObject;
using corvel::workflows::ReplicaLinkResult;
using pairing::PairingEndpoint;
using testing::awaitTask;
using testing::spinUntil;

template <typename T>
QString runtimeCode(const ReplicaLinkResult<T>& result) {
    return result ? QStringLiteral("ok") : result.error().code;
}

QString hex64(char digit) {
    return QString(64, QLatin1Char(digit));
}

// A dataset coordination that is ready and counts what it was asked; a reconcile
// fails with `reconcileFailure` while it is set.
class CountingCoordinator final : public corvel::workflows::DatasetCoordinator {
public:
    QCoro::Task<ReplicaLinkResult<bool>> resume() override {
        ++resumes;
        if (resumeGate) {
            const SessionEvent gate = *resumeGate;
            co_await gate;
        }
        if (resumeFailure) {
            co_return corvel::workflows::replicaSyncFailure(*resumeFailure);
        }
        co_return true;
    }
    QCoro::Task<ReplicaLinkResult<bool>> reconcile(QString) override {
        ++reconciles;
        if (reconcileFailure) {
            co_return corvel::workflows::replicaSyncFailure(*reconcileFailure);
        }
        co_return true;
    }
    QCoro::Task<ReplicaLinkResult<bool>> stage(JsonObject) override { co_return true; }
    QCoro::Task<ReplicaLinkResult<JsonObject>> handle(QString, QString command,
                                                      JsonObject) override {
        co_return JsonObject{{"coordinator", command}};
    }
    QCoro::Task<ReplicaLinkResult<bool>> requireReady() override { co_return true; }

    int resumes = 0;
    int reconciles = 0;
    std::optional<QString> resumeFailure;
    std::optional<QString> reconcileFailure;
    // While set, a resume waits for it.
    std::optional<SessionEvent> resumeGate;
};

// A peer group that answers every command with its own name and counts its listeners.
class NamedGroup final : public corvel::workflows::PeerGroupSlot {
public:
    QCoro::Task<ReplicaLinkResult<JsonObject>> handle(QString, QString command,
                                                      JsonObject) override {
        co_return JsonObject{{"group", command}};
    }
    QCoro::Task<ReplicaLinkResult<corvel::workflows::AcquiredPermit>> acquire(
        QString, QString, QSet<QString>) override {
        co_return corvel::workflows::AcquiredPermit{};
    }
    QCoro::Task<ReplicaLinkResult<bool>> verify(QString, QString, QString, JsonObject) override {
        co_return true;
    }
    QCoro::Task<ReplicaLinkResult<bool>> requireDataset(QString) override { co_return true; }
    QCoro::Task<void> close() override {
        closed = true;
        co_return;
    }
    int addListener(std::function<void()> listener) override {
        listeners.append(std::move(listener));
        return static_cast<int>(listeners.size());
    }
    void removeListener(int) override { ++removed; }

    bool closed = false;
    int removed = 0;
    QList<std::function<void()>> listeners;
};

// A bound replica that answers nothing; only its presence matters here.
class IdleReplica final : public corvel::workflows::SyncReplica {
public:
    ReplicaLinkResult<Binding> binding() override { return Binding{}; }
    QCoro::Task<ReplicaLinkResult<JsonObject>> handle(QString, JsonObject,
                                                      std::function<bool()>) override {
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("idle"));
    }
};

// The phone's side of the mesh: it answers "mesh_exchange" from its own peer
// directory and every other command with {"command": the command}, counting each.
struct PhoneMesh {
    std::shared_ptr<PeerDirectory> directory;
    std::shared_ptr<QHash<QString, int>> seen = std::make_shared<QHash<QString, int>>();

    SessionReplicaLink::Hooks hooks(const std::shared_ptr<SessionClock>& clock,
                                    const QString& device) const {
        SessionReplicaLink::Hooks hooks;
        hooks.control = [directory = directory, seen = seen](QString peer, QString command,
                                                             JsonObject payload) {
            return answer(directory, seen, std::move(peer), std::move(command), std::move(payload));
        };
        hooks.readiness = []() -> QCoro::Task<ReplicaLinkResult<bool>> { co_return true; };
        hooks.replica = [] { return std::shared_ptr<corvel::workflows::SyncReplica>(); };
        hooks.localDevice = device;
        hooks.clock = clock;
        return hooks;
    }
    static QCoro::Task<ReplicaLinkResult<JsonObject>> answer(
        std::shared_ptr<PeerDirectory> directory, std::shared_ptr<QHash<QString, int>> seen,
        QString peer, QString command, JsonObject payload) {
        ++(*seen)[command];
        if (command == u"mesh_exchange") {
            if (!directory->receive(peer, payload)) {
                co_return corvel::workflows::replicaSyncFailure(QStringLiteral("bad_directory"));
            }
            co_return *directory->snapshot();
        }
        co_return JsonObject{{"command", command}};
    }
};

QCoro::Task<void> holdPhoneSession(std::shared_ptr<QList<std::shared_ptr<SessionReplicaLink>>> held,
                                   PhoneMesh mesh, std::shared_ptr<SessionClock> clock,
                                   std::shared_ptr<AuthenticatedSession> session) {
    const QString device = session->localDevice();
    held->append(SessionReplicaLink::create(session, mesh.hooks(clock, device)));
    co_await session->done();
}

PeerDirectory::StorageFactory memoryVaults(
    std::shared_ptr<QHash<QString, std::shared_ptr<testing::MemoryGroupStorage>>> vaults) {
    return [vaults](const QString& vault, const QString&)
               -> trust::TrustResult<std::shared_ptr<corvel::workflows::GroupStorage>> {
        auto& storage = (*vaults)[vault];
        if (!storage) {
            storage = std::make_shared<testing::MemoryGroupStorage>();
        }
        return storage;
    };
}

// The runtime of this desktop over real TLS on loopback, and the owner's phone
// scripted with its own key: a session server, a connector and a peer directory
// of its own.
struct RuntimeFixture {
    testing::SessionPeers peers;
    std::shared_ptr<testing::ManualSessionClock> clock =
        std::make_shared<testing::ManualSessionClock>();
    platform::EngineMessenger host;
    std::shared_ptr<int> identities = std::make_shared<int>(0);
    std::shared_ptr<std::optional<SessionEvent>> identityGate =
        std::make_shared<std::optional<SessionEvent>>();
    std::shared_ptr<QHash<QString, std::shared_ptr<testing::MemoryGroupStorage>>> vaults =
        std::make_shared<QHash<QString, std::shared_ptr<testing::MemoryGroupStorage>>>();
    std::shared_ptr<QStringList> localHosts =
        std::make_shared<QStringList>(QStringList{"127.0.0.1"});
    std::shared_ptr<CountingCoordinator> coordinator = std::make_shared<CountingCoordinator>();
    std::shared_ptr<WorkspaceDatasetRuntime> dataset = std::make_shared<WorkspaceDatasetRuntime>();
    std::shared_ptr<int> groupsMade = std::make_shared<int>(0);
    std::shared_ptr<NamedGroup> group = std::make_shared<NamedGroup>();
    std::shared_ptr<SessionRuntime> runtime;

    PhoneMesh phoneMesh;
    std::shared_ptr<QList<std::shared_ptr<SessionReplicaLink>>> phoneLinks =
        std::make_shared<QList<std::shared_ptr<SessionReplicaLink>>>();
    std::shared_ptr<SessionServer> phoneServer;
    std::shared_ptr<SessionConnector> phoneConnector;
    QString phone = peers.group.peer.device;

    explicit RuntimeFixture(bool withGroup = true) {
        const QStringList phoneOffers = SessionRuntime::offeredCapabilities();
        const auto certificate = testing::makeTestCertificate();
        answerSessionIdentities(host, certificate, identities);
        dataset->setCoordinator(coordinator);

        SessionRuntime::Options options;
        options.port = 0;
        options.clock = clock;
        options.admission = std::make_shared<SessionAdmission>(clock);
        options.identity = [source = SessionRuntime::hostIdentity(host.appSide()),
                            gate = identityGate] { return gatedIdentity(source, gate); };
        options.storage = memoryVaults(vaults);
        options.discovery.hostName = [] { return QString(); };
        options.discovery.interfaceAddresses =
            [hosts = localHosts]() -> QCoro::Task<trust::TrustResult<QList<QStringList>>> {
            co_return QList<QStringList>{*hosts};
        };
        options.discovery.lookupIPv4 = [](QString) -> QCoro::Task<trust::TrustResult<QStringList>> {
            co_return QStringList{"127.0.0.1"};
        };
        options.random = [] { return 0.5; };
        if (withGroup) {
            options.peerGroup = [made = groupsMade,
                                 held = group](corvel::workflows::PeerGroupParts parts) {
                ++*made;
                EXPECT_TRUE(parts.exchange && parts.identity && parts.stage && parts.storage);
                return std::static_pointer_cast<corvel::workflows::PeerGroupSlot>(held);
            };
        }
        runtime = SessionRuntime::create(peers.desktopRepository(), true, dataset, {}, options);

        phoneMesh.directory = std::make_shared<PeerDirectory>(
            peers.peerRepository,
            memoryVaults(
                std::make_shared<QHash<QString, std::shared_ptr<testing::MemoryGroupStorage>>>()));
        phoneServer = SessionServer::create(
            peers.peerRepository, phoneOffers, {},
            [held = phoneLinks, mesh = phoneMesh,
             clock = clock](std::shared_ptr<AuthenticatedSession> session) {
                return holdPhoneSession(held, mesh, clock, std::move(session));
            },
            testing::kPhoneCapabilities, {0, clock, std::make_shared<SessionAdmission>(clock)});
        phoneServer->start(testing::testSessionIdentity(testing::makeTestCertificate())).value();
        phoneConnector = SessionConnector::create(peers.peerRepository, phoneOffers,
                                                  testing::kPhoneCapabilities, {clock, {}});
    }
    ~RuntimeFixture() {
        phoneConnector->close();
        awaitTask(runtime->close());
        awaitTask(phoneServer->close());
    }

    static QCoro::Task<std::expected<pairing::SessionIdentity, pairing::SessionIdentityFailure>>
    gatedIdentity(SessionRuntime::IdentitySource source,
                  std::shared_ptr<std::optional<SessionEvent>> gate) {
        if (gate->has_value()) {
            const SessionEvent held = **gate;
            co_await held;
        }
        co_return co_await source();
    }

    void start() {
        awaitTask(runtime->start());
        ASSERT_TRUE(runtime->listeningPort().has_value());
    }
    PairingEndpoint phoneEndpoint() const {
        return PairingEndpoint::create(u"127.0.0.1", phoneServer->port()).value();
    }
    // The phone's session to the runtime's listener and its link.
    std::shared_ptr<SessionReplicaLink> phoneDials() {
        auto connected = awaitTask(
            phoneConnector->connect(peers.group.desktop.device,
                                    {{QStringLiteral("127.0.0.1"), *runtime->listeningPort()}}));
        if (!connected) {
            ADD_FAILURE() << connected.error().code.toStdString();
            return nullptr;
        }
        auto link = SessionReplicaLink::create(connected->session, phoneMesh.hooks(clock, phone));
        phoneLinks->append(link);
        return link;
    }
    int seen(const char* command) const { return phoneMesh.seen->value(command); }
};

JsonObject meshBody(const QString& command, JsonObject payload = {}) {
    return JsonObject{{"command", command}, {"payload", payload}};
}

TEST(SessionRuntime, OpensSessionsBothWaysAndAnswersMeshRequests) {
    RuntimeFixture fixture;
    fixture.start();
    EXPECT_FALSE(fixture.runtime->startError().has_value());
    EXPECT_FALSE(fixture.runtime->starting());

    // The phone dials in: its connection check is answered by the runtime.
    auto incoming = fixture.phoneDials();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(spinUntil([&] { return fixture.runtime->incomingAndOutgoing() == 1; }));
    const auto checked = awaitTask(
        incoming->request("mesh_request", meshBody("connection_check", {{"nonce", hex64('a')}})));
    ASSERT_TRUE(checked.has_value()) << checked.error().code.toStdString();
    EXPECT_EQ(trust::canonicalObject(trust::canonicalObject(*checked, "body"), "payload"),
              (JsonObject{{"nonce", hex64('a')}, {"records_synced", false}}));
    // A new session with the mesh exchanges directories once.
    ASSERT_TRUE(spinUntil([&] { return fixture.seen("mesh_exchange") == 1; }));
    EXPECT_EQ(fixture.runtime->recoveries(), 1);

    // The runtime dials out once a route is set; both sessions count.
    ASSERT_TRUE(fixture.runtime->setRoute(fixture.phone, fixture.phoneEndpoint()).has_value());
    ASSERT_TRUE(spinUntil([&] { return fixture.runtime->incomingAndOutgoing() == 2; }));
    EXPECT_EQ(fixture.runtime->recoveries(), 2);
    EXPECT_TRUE(fixture.runtime->isConnected(fixture.phone));
    const auto answered = awaitTask(fixture.runtime->exchange(
        fixture.phone, QStringLiteral("record_sync_progress"), JsonObject{{"done", "1"}}));
    ASSERT_TRUE(answered.has_value()) << answered.error().code.toStdString();
    EXPECT_EQ(*answered, (JsonObject{{"command", "record_sync_progress"}}));
    EXPECT_EQ(fixture.seen("record_sync_progress"), 1);
    const auto blobLink = awaitTask(fixture.runtime->blobNetwork()->connect(fixture.phone));
    ASSERT_TRUE(blobLink.has_value()) << blobLink.error().code.toStdString();
    EXPECT_EQ(blobLink->link->peer(), fixture.phone);

    // Refused commands reach the phone as error replies; the session stays.
    EXPECT_EQ(runtimeCode(awaitTask(incoming->request("mesh_request", meshBody("group_vote")))),
              "remote_rejected");
    EXPECT_TRUE(incoming->live());
}

TEST(SessionRuntime, RoutesEveryIncomingCommandToItsOwner) {
    RuntimeFixture fixture;
    const QString phone = fixture.phone;
    struct Case {
        const char* name;
        QString command;
        JsonObject payload;
        bool replicaBound;
        bool fullSyncBound;
        QString expected;  // the answer's only value, or the failure code
    };
    const Case cases[] = {
        {"connection check", "connection_check", {{"nonce", hex64('b')}}, false, false, "ok"},
        {"check with an extra key",
         "connection_check",
         {{"nonce", hex64('b')}, {"x", "1"}},
         false,
         false,
         "unknown_or_missing_field"},
        {"check with an upper-case nonce",
         "connection_check",
         {{"nonce", hex64('B')}},
         false,
         false,
         "invalid_digest"},
        {"full sync without a handler",
         "full_sync_progress",
         {},
         false,
         false,
         "initial_sync_required"},
        {"full sync with a handler", "full_sync_progress", {}, false, true, "handler"},
        {"receipt with a handler", "record_delivery_receipt", {}, false, true, "handler"},
        {"group command without a replica",
         "group_vote",
         {},
         false,
         false,
         "initial_sync_required"},
        {"group command with a replica", "group_vote", {}, true, false, "group_vote"},
        {"dataset status", "dataset_status", {}, false, false, "dataset_status"},
        {"dataset adopt", "dataset_adopt", {}, true, false, "dataset_adopt"},
        {"other dataset command", "dataset_prepare", {}, false, false, "dataset_prepare"},
        {"initial command", "initial_begin", {}, true, true, "initial_sync_required"},
        {"unknown command", "anything", {}, true, true, "initial_sync_required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.runtime->setReplica(c.replicaBound ? std::make_shared<IdleReplica>() : nullptr);
        if (c.fullSyncBound) {
            fixture.runtime->setFullSyncControl(
                [](QString, QString, JsonObject) -> QCoro::Task<ReplicaLinkResult<JsonObject>> {
                    co_return JsonObject{{"by", "handler"}};
                });
        } else {
            fixture.runtime->setFullSyncControl({});
        }
        const auto answer = awaitTask(fixture.runtime->route(phone, c.command, c.payload));
        if (!answer) {
            EXPECT_EQ(answer.error().code, c.expected);
            continue;
        }
        if (c.command == u"connection_check") {
            EXPECT_EQ(*answer,
                      (JsonObject{{"nonce", c.payload.value("nonce")}, {"records_synced", false}}));
            continue;
        }
        ASSERT_EQ(answer->size(), 1);
        const corvel::base::JsonValue only = answer->value(answer->keys().front());
        ASSERT_NE(only.toString(), nullptr);
        EXPECT_EQ(*only.toString(), c.expected);
    }
    EXPECT_EQ(*fixture.groupsMade, 1);
}

TEST(SessionRuntime, FiveThousandRequestsThroughConnectCompleteOverSuccessiveSessions) {
    RuntimeFixture fixture;
    fixture.start();
    ASSERT_TRUE(fixture.runtime->setRoute(fixture.phone, fixture.phoneEndpoint()).has_value());
    const auto state = [&] { return fixture.runtime->reconnect()->peers().value(0).state; };
    ASSERT_TRUE(spinUntil([&] { return state() == PeerConnectionState::connected; }));

    int failedOnce = 0;
    for (int index = 0; index < 5'000; ++index) {
        const JsonObject body =
            meshBody("record_sync_progress", {{"index", QString::number(index)}});
        auto opened = awaitTask(fixture.runtime->connect(fixture.phone));
        ASSERT_TRUE(opened.has_value()) << opened.error().code.toStdString();
        auto reply = awaitTask(opened->link->request("mesh_request", body));
        if (!reply) {
            // The session used up its request ids and ended like an expiry: the
            // request in hand is retried once on the next session.
            ASSERT_EQ(reply.error().code, "transport_closed") << index;
            ++failedOnce;
            opened = awaitTask(fixture.runtime->connect(fixture.phone));
            ASSERT_TRUE(opened.has_value()) << opened.error().code.toStdString();
            reply = awaitTask(opened->link->request("mesh_request", body));
            ASSERT_TRUE(reply.has_value()) << reply.error().code.toStdString();
            // The scheduler dials again after its back-off.
            fixture.clock->advance(1'200);
            ASSERT_TRUE(spinUntil([&] { return state() == PeerConnectionState::connected; }));
        }
        ASSERT_NE(state(), PeerConnectionState::needsAttention) << index;
    }
    EXPECT_EQ(failedOnce, 1);
    // The request that met the full set never left this desktop.
    EXPECT_EQ(fixture.seen("record_sync_progress"), 5'000);
    EXPECT_GE(fixture.phoneLinks->size(), 3);
}

TEST(SessionRuntime, StartsOneListenerOnlyWhileAdmittedAndNotClosed) {
    struct Case {
        const char* name;
        int desktopEpochs;
        bool concurrentStart;
        bool closeDuringStart;
        bool listening;
        int identities;
    };
    const Case cases[] = {
        {"admitted", 1, false, false, true, 1},
        {"not admitted", 3, false, false, false, 0},
        {"two starts at once", 1, true, false, true, 1},
        {"disposed while the identity is made", 1, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeFixture fixture;
        fixture.peers.group.enroll(c.desktopEpochs);
        *fixture.identityGate = SessionEvent();
        auto first = fixture.runtime->start();
        std::optional<QCoro::Task<void>> second;
        if (c.concurrentStart) {
            second.emplace(fixture.runtime->start());
        }
        if (c.closeDuringStart) {
            fixture.runtime->dispose();
        }
        EXPECT_EQ(fixture.runtime->starting(), c.desktopEpochs == 1);
        (*fixture.identityGate)->complete();
        awaitTask(first);
        if (second) {
            awaitTask(*second);
        }
        if (c.closeDuringStart) {
            EXPECT_TRUE(awaitTask(fixture.runtime->close()).has_value());
            // Nothing is left to fire.
            EXPECT_EQ(fixture.clock->pendingTimers(), 0u);
        }
        EXPECT_FALSE(fixture.runtime->starting());
        EXPECT_EQ(fixture.runtime->listeningPort().has_value(), c.listening);
        EXPECT_EQ(*fixture.identities, c.identities);
        EXPECT_EQ(fixture.runtime->startError().has_value(), c.desktopEpochs != 1);
        // Another start while listening or after close does nothing.
        awaitTask(fixture.runtime->start());
        EXPECT_EQ(*fixture.identities, c.identities);
    }
}

// The published endpoints of this desktop in its directory snapshot.
QStringList publishedHosts(SessionRuntime& runtime, const QString& device, quint16 port) {
    QStringList hosts;
    const auto snapshot = runtime.directory()->snapshot();
    for (const auto& hint : trust::canonicalList(*snapshot, "hints")) {
        const JsonObject payload = trust::canonicalObject(*hint.toObject(), "payload");
        if (trust::canonicalText(payload, "issuer") != device) {
            continue;
        }
        for (const auto& endpoint : trust::canonicalList(payload, "endpoints")) {
            const JsonObject wire = *endpoint.toObject();
            EXPECT_EQ(trust::canonicalText(wire, "port"), QString::number(port));
            hosts.append(trust::canonicalText(wire, "host"));
        }
    }
    return hosts;
}

TEST(SessionRuntime, PollPublishesTheSortedHostsAndRecoversWhenTheyChange) {
    RuntimeFixture fixture;
    // The discovery lists at most eight hosts; the runtime publishes them sorted.
    *fixture.localHosts = {"10.0.0.9", "10.0.0.3", "10.0.0.7", "10.0.0.1",
                           "10.0.0.5", "10.0.0.2", "10.0.0.8", "10.0.0.4"};
    fixture.start();
    const quint16 port = *fixture.runtime->listeningPort();
    EXPECT_EQ(publishedHosts(*fixture.runtime, fixture.peers.group.desktop.device, port),
              (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.7",
                           "10.0.0.8", "10.0.0.9"}));

    // A peer that cannot be reached waits for its next attempt.
    quint16 deadPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        deadPort = closed.serverPort();
    }
    ASSERT_TRUE(
        fixture.runtime
            ->setRoute(fixture.phone, PairingEndpoint::create(u"127.0.0.1", deadPort).value())
            .has_value());
    const auto peer = [&] { return fixture.runtime->reconnect()->peers().value(0); };
    ASSERT_TRUE(spinUntil([&] { return peer().failures == 1 && !peer().attempting; }));
    const auto generation = peer().generation;
    const int resumes = fixture.coordinator->resumes;

    // The same hosts: no recovery. Other hosts: every peer is due again.
    fixture.clock->advance(SessionRuntime::kPollIntervalMs);
    ASSERT_TRUE(spinUntil([&] { return fixture.coordinator->resumes > resumes; }));
    EXPECT_EQ(peer().generation, generation);
    fixture.localHosts->last() = QStringLiteral("10.0.0.6");
    fixture.clock->advance(SessionRuntime::kPollIntervalMs);
    ASSERT_TRUE(spinUntil([&] { return peer().generation > generation; }));
    EXPECT_NE(peer().state, PeerConnectionState::needsAttention);
}

TEST(SessionRuntime, ConnectSharesOneAttemptAndReusesOnlySessionsWithTheMesh) {
    QStringList withoutMesh = SessionRuntime::offeredCapabilities();
    withoutMesh.removeAll("peer_mesh_v1");
    struct Case {
        const char* name;
        std::optional<QStringList> dialsIn;  // the phone's offer when it dials in first
        qsizetype outgoing;
    };
    const Case cases[] = {
        {"no session yet", std::nullopt, 1},
        {"the phone's session has the mesh", SessionRuntime::offeredCapabilities(), 0},
        {"the phone's session lacks the mesh", withoutMesh, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeFixture fixture;
        fixture.start();
        ASSERT_TRUE(
            fixture.runtime->directory()->setManual(fixture.phone, fixture.phoneEndpoint()));
        std::shared_ptr<SessionConnector> dialer;
        std::shared_ptr<SessionReplicaLink> incoming;
        if (c.dialsIn) {
            dialer = SessionConnector::create(fixture.peers.peerRepository, *c.dialsIn,
                                              testing::kPhoneCapabilities, {fixture.clock, {}});
            auto connected =
                awaitTask(dialer->connect(fixture.peers.group.desktop.device,
                                          {{"127.0.0.1", *fixture.runtime->listeningPort()}}));
            ASSERT_TRUE(connected.has_value()) << connected.error().code.toStdString();
            incoming = SessionReplicaLink::create(
                connected->session, fixture.phoneMesh.hooks(fixture.clock, fixture.phone));
            ASSERT_TRUE(spinUntil([&] { return fixture.runtime->incomingAndOutgoing() == 1; }));
        }
        auto first = fixture.runtime->connect(fixture.phone);
        auto second = fixture.runtime->connect(fixture.phone);
        ASSERT_EQ(runtimeCode(awaitTask(first)), "ok");
        ASSERT_EQ(runtimeCode(awaitTask(second)), "ok");
        ASSERT_EQ(runtimeCode(awaitTask(fixture.runtime->connect(fixture.phone))), "ok");
        EXPECT_EQ(fixture.phoneLinks->size(), c.outgoing);
        // Only sessions that the phone or the scheduler opened count as recoveries.
        EXPECT_EQ(fixture.runtime->recoveries(), c.dialsIn ? 1 : 0);
        if (incoming) {
            incoming->close();
        }
    }
}

TEST(SessionRuntime, DirectoryIsSentAgainOnlyWhenChangedOrToANewSession) {
    RuntimeFixture fixture;
    fixture.start();
    const auto pollOnce = [&] {
        const int resumes = fixture.coordinator->resumes;
        fixture.clock->advance(SessionRuntime::kPollIntervalMs);
        ASSERT_TRUE(spinUntil([&] { return fixture.coordinator->resumes > resumes; }));
    };
    const auto delivery = [&] {
        return fixture.runtime->directory()->delivery().value(fixture.phone);
    };

    // A failing reconcile after the exchange: delivered, yet the peer waits.
    fixture.coordinator->reconcileFailure = QStringLiteral("dataset_busy");
    auto incoming = fixture.phoneDials();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(spinUntil([&] { return delivery() == "Waiting for device \u00b7 will retry"; }));
    EXPECT_EQ(fixture.seen("mesh_exchange"), 1);
    fixture.coordinator->reconcileFailure.reset();
    pollOnce();
    EXPECT_EQ(fixture.seen("mesh_exchange"), 1);

    // A new session to the peer sends the unchanged snapshot once more.
    incoming->close();
    ASSERT_TRUE(spinUntil([&] { return fixture.runtime->incomingAndOutgoing() == 0; }));
    ASSERT_TRUE(fixture.phoneDials());
    ASSERT_TRUE(spinUntil([&] { return delivery() == "Device list exchanged"; }));
    EXPECT_EQ(fixture.seen("mesh_exchange"), 2);
    pollOnce();
    EXPECT_EQ(fixture.seen("mesh_exchange"), 2);

    // A changed snapshot goes out with the next poll.
    fixture.localHosts->append("10.0.0.1");
    pollOnce();
    EXPECT_EQ(fixture.seen("mesh_exchange"), 3);
}

TEST(SessionRuntime, TrustChangeClosesEverySessionAndCloseRefusesWhatComesLater) {
    RuntimeFixture fixture;
    fixture.start();
    int notified = 0;
    fixture.runtime->addListener([&] { ++notified; });
    ASSERT_TRUE(fixture.phoneDials());
    ASSERT_TRUE(fixture.runtime->setRoute(fixture.phone, fixture.phoneEndpoint()).has_value());
    ASSERT_TRUE(spinUntil([&] { return fixture.runtime->incomingAndOutgoing() == 2; }));

    ASSERT_TRUE(fixture.peers.desktopRepository()
                    ->applyMembership(fixture.peers.group.chain(2))
                    .has_value());
    ASSERT_TRUE(spinUntil([&] { return fixture.runtime->incomingAndOutgoing() == 0; }));
    EXPECT_TRUE(fixture.runtime->listeningPort().has_value());

    auto first = fixture.runtime->close();
    auto second = fixture.runtime->close();
    EXPECT_TRUE(awaitTask(first).has_value());
    EXPECT_TRUE(awaitTask(second).has_value());
    EXPECT_FALSE(fixture.runtime->listeningPort().has_value());

    const int before = notified;
    EXPECT_EQ(runtimeCode(awaitTask(fixture.runtime->connect(fixture.phone))), "transport_closed");
    EXPECT_EQ(runtimeCode(awaitTask(fixture.runtime->exchange(fixture.phone, "x", {}))),
              "transport_closed");
    EXPECT_EQ(runtimeCode(awaitTask(fixture.runtime->group())), "enrollment_required");
    awaitTask(fixture.runtime->start());
    EXPECT_FALSE(fixture.runtime->listeningPort().has_value());
    EXPECT_EQ(notified, before);
}

TEST(SessionRuntime, CreatesOnePeerGroupInItsOwnVault) {
    struct Case {
        const char* name;
        bool withFactory;
        int desktopEpochs;
        const char* expected;
    };
    const Case cases[] = {
        {"created", true, 1, "ok"},
        {"no peer group yet", false, 1, "initial_sync_required"},
        {"not admitted", true, 3, "enrollment_required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeFixture fixture(c.withFactory);
        fixture.peers.group.enroll(c.desktopEpochs);
        auto first = fixture.runtime->group();
        auto second = fixture.runtime->group();
        const auto one = awaitTask(first);
        const auto two = awaitTask(second);
        EXPECT_EQ(runtimeCode(one), c.expected);
        EXPECT_EQ(runtimeCode(two), c.expected);
        EXPECT_EQ(*fixture.groupsMade, QString(c.expected) == "ok" ? 1 : 0);
        if (one) {
            EXPECT_EQ(one->group, fixture.runtime->peerGroup());
            int notified = 0;
            fixture.runtime->addListener([&] { ++notified; });
            fixture.group->listeners.front()();
            EXPECT_EQ(notified, 1);
            const QStringList vaults = fixture.vaults->keys();
            EXPECT_TRUE(std::any_of(vaults.begin(), vaults.end(), [](const QString& vault) {
                return vault.startsWith("group-") && vault.size() == 6 + 64;
            }));
            // The full-sync authority reaches the same group through the runtime.
            RuntimeFullSyncAuthority authority(
                [runtime = fixture.runtime] { return runtime->group(); });
            for (int call = 0; call < 2; ++call) {
                EXPECT_EQ(runtimeCode(awaitTask(authority.acquire("run", "m", {}))), "ok");
                EXPECT_EQ(runtimeCode(awaitTask(authority.verify("c", "run", "m", {}))), "ok");
            }
            awaitTask(fixture.runtime->close());
            EXPECT_TRUE(fixture.group->closed);
            EXPECT_EQ(fixture.group->removed, 1);
        }
    }
}

TEST(SessionRuntime, DatasetResumeSetsANoticeUnlessTheDatasetIsBusy) {
    RuntimeFixture fixture;
    fixture.start();
    const QString notice =
        "A backup restore is waiting to finish. Keep paired devices connected and retry sync.";
    struct Case {
        std::optional<QString> failure;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {QStringLiteral("dataset_busy"), std::nullopt},
        {QStringLiteral("dataset_incomplete"), notice},
        {QStringLiteral("dataset_busy"), notice},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.value_or("success").toStdString());
        fixture.coordinator->resumeFailure = c.failure;
        const int resumes = fixture.coordinator->resumes;
        fixture.runtime->resume();
        ASSERT_TRUE(spinUntil([&] { return fixture.coordinator->resumes > resumes; }));
        EXPECT_EQ(fixture.runtime->datasetNotice(), c.notice);
    }
}

TEST(SessionRuntime, DrainGivesUpAfterThirtyFiveSecondsOfWaiting) {
    RuntimeFixture fixture;
    fixture.coordinator->resumeGate = SessionEvent();
    fixture.start();
    auto closing = fixture.runtime->close();
    auto closed = std::make_shared<std::optional<SessionResult<void>>>();
    auto watch = testing::storeAwaitedResult(closing, closed);
    fixture.clock->advance(SessionRuntime::kShutdownWaitMs - 1);
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(closed->has_value());
    EXPECT_FALSE(fixture.runtime->listeningPort().has_value());
    fixture.clock->advance(1);
    ASSERT_TRUE(spinUntil([&] { return closed->has_value(); }));
    ASSERT_FALSE(closed->value().has_value());
    EXPECT_EQ(closed->value().error().code, "session_shutdown_pending");
    fixture.coordinator->resumeGate->complete();
}

}  // namespace
}  // namespace brimwell::desktop::sessions
