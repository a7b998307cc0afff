#include "brimwell_desktop/sessions/session_runtime.h"

#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/borrowed_replica_link.h"
#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_replica_link.h"
#include "brimwell_desktop/sessions/workspace_dataset_runtime.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/repository_sync_proof_signer.h"
#include "brimwell_desktop/trust/trust_group_identity.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace brimwell::desktop::sessions {

using corvel::base::JsonObject;
using corvel::base::JsonValue;
using corvel::sync::CanonicalList;
using corvel::workflows::OpenedReplicaLink;
using corvel::workflows::ReplicaLinkFailure;

namespace {

constexpr char kRuntimeMeshCapability[] = "peer_mesh_v1";
constexpr char kRuntimeStartError[] =
    "Could not start secure connections. Check saved pairing and whether the port is already in "
    "use.";
constexpr char kRuntimeDatasetNotice[] =
    "A backup restore is waiting to finish. Keep paired devices connected and retry sync.";

std::unexpected<ReplicaLinkFailure> runtimeSyncFailure(const char* code) {
    return corvel::workflows::replicaSyncFailure(QString::fromLatin1(code));
}

std::unexpected<ReplicaLinkFailure> runtimeTrustFailure(QString code) {
    return std::unexpected(ReplicaLinkFailure{ReplicaLinkFailure::Kind::trust, std::move(code)});
}

std::unexpected<ReplicaLinkFailure> runtimeProtocolFailure(QString code) {
    return std::unexpected(ReplicaLinkFailure{ReplicaLinkFailure::Kind::protocol, std::move(code)});
}

std::unexpected<ReplicaLinkFailure> runtimeFromChecked(const trust::CheckedTrustFailure& failure) {
    return std::unexpected(ReplicaLinkFailure{trust::isProtocolFailure(failure)
                                                  ? ReplicaLinkFailure::Kind::protocol
                                                  : ReplicaLinkFailure::Kind::trust,
                                              trust::failureCode(failure)});
}

std::unexpected<ReplicaLinkFailure> runtimeFromSession(const SessionFailure& failure) {
    switch (failure.kind) {
        case SessionFailure::Kind::trust:
            return runtimeTrustFailure(failure.code);
        case SessionFailure::Kind::protocol:
            return runtimeProtocolFailure(failure.code);
        default:
            return std::unexpected(
                ReplicaLinkFailure{ReplicaLinkFailure::Kind::sync, failure.code});
    }
}

QList<SessionRoute> runtimeSessionRoutes(const QList<pairing::PairingEndpoint>& endpoints) {
    QList<SessionRoute> routes;
    for (const pairing::PairingEndpoint& endpoint : endpoints) {
        routes.append(SessionRoute{endpoint.host(), endpoint.port()});
    }
    return routes;
}

// The digest that tells whether a peer's routes changed.
std::optional<QString> runtimeRoutesDigest(const QList<pairing::PairingEndpoint>& endpoints) {
    CanonicalList list;
    for (const pairing::PairingEndpoint& endpoint : endpoints) {
        list.append(endpoint.toWire());
    }
    auto digest = corvel::sync::contentDigest(u"routes", list);
    if (!digest) {
        return std::nullopt;
    }
    return *digest;
}

// Peer addresses through the endpoint discovery: IPv4 only, each once.
RouteResolver runtimeResolver(pairing::NativeEndpointDiscovery discovery) {
    return [discovery = std::move(discovery)](
               const SessionRoute& route) -> QCoro::Task<SessionResult<ResolvedAddresses>> {
        auto endpoint = pairing::PairingEndpoint::create(route.host, route.port);
        if (!endpoint) {
            return [](corvel::sync::ProtocolFormatError failure)
                       -> QCoro::Task<SessionResult<ResolvedAddresses>> {
                co_return sessionFailure(std::move(failure));
            }(endpoint.error());
        }
        return
            [](pairing::NativeEndpointDiscovery held,
               pairing::PairingEndpoint target) -> QCoro::Task<SessionResult<ResolvedAddresses>> {
                auto resolved = co_await held.resolve(std::move(target));
                if (!resolved) {
                    co_return sessionFailure(std::move(resolved).error());
                }
                co_return ResolvedAddresses{*resolved};
            }(discovery, *endpoint);
    };
}

// The blob transfer's view of the runtime.
class RuntimeBlobNetwork final : public corvel::workflows::ReplicaNetwork {
public:
    explicit RuntimeBlobNetwork(std::weak_ptr<SessionRuntime> runtime)
        : runtime_(std::move(runtime)) {}

    QCoro::Task<corvel::workflows::ReplicaLinkResult<OpenedReplicaLink>> connect(
        QString peer) override {
        const auto runtime = runtime_.lock();
        if (!runtime) {
            co_return runtimeSyncFailure("transport_closed");
        }
        co_return co_await runtime->connect(std::move(peer));
    }

private:
    std::weak_ptr<SessionRuntime> runtime_;
};

}  // namespace

// An outgoing connect that later callers for the same peer wait for.
struct SessionRuntime::PendingConnect {
    SessionEvent done;
    std::optional<Result<RuntimeLink>> result;
};

// Counts an operation the drain must wait for, for as long as it lives.
class SessionRuntime::Busy {
public:
    explicit Busy(SessionRuntime& runtime) : runtime_(runtime) { ++runtime_.busy_; }
    ~Busy() {
        --runtime_.busy_;
        runtime_.settled();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    SessionRuntime& runtime_;
};

SessionRuntime::IdentitySource SessionRuntime::hostIdentity(platform::MessengerEndpoint host) {
    return [host] { return pairing::SessionIdentity::create(host); };
}

QStringList SessionRuntime::offeredCapabilities() {
    return {QStringLiteral("canonical_v1"),       QStringLiteral("membership_v1"),
            QStringLiteral("causal_units_v1"),    QStringLiteral("full_manifest_v1"),
            QStringLiteral("blob_sha256_v1"),     QStringLiteral("schema61_content1"),
            QStringLiteral("atomic_mutation_v1"), QStringLiteral("peer_mesh_v1"),
            QStringLiteral("initial_sync_v1"),    QStringLiteral("initial_batch_v1"),
            QStringLiteral("initial_history_v2"), QStringLiteral("replication_v1"),
            QStringLiteral("record_receipt_v1"),  QStringLiteral("blob_transfer_v1"),
            QStringLiteral("dataset_restore_v1")};
}

QStringList SessionRuntime::requiredCapabilities() {
    return offeredCapabilities().mid(0, 7);
}

std::shared_ptr<SessionRuntime> SessionRuntime::create(
    std::shared_ptr<trust::TrustRepository> repository, bool hostIdentityReady,
    std::shared_ptr<WorkspaceDatasetRuntime> dataset, SessionServer::HealthProvider health,
    Options options) {
    auto runtime = std::shared_ptr<SessionRuntime>(
        new SessionRuntime(std::move(repository), hostIdentityReady, std::move(dataset),
                           std::move(health), std::move(options)));
    runtime->initialize();
    return runtime;
}

SessionRuntime::SessionRuntime(std::shared_ptr<trust::TrustRepository> repository,
                               bool hostIdentityReady,
                               std::shared_ptr<WorkspaceDatasetRuntime> dataset,
                               SessionServer::HealthProvider health, Options options)
    : repository_(std::move(repository)),
      hostIdentityReady_(hostIdentityReady),
      health_(std::move(health)),
      dataset_(std::move(dataset)),
      options_(std::move(options)),
      discovery_(options_.discovery) {}

SessionRuntime::~SessionRuntime() {
    pollTimer_.reset();
    tickTimer_.reset();
    if (trustListener_) {
        repository_->removeListener(*trustListener_);
    }
}

void SessionRuntime::initialize() {
    const std::weak_ptr<SessionRuntime> weak = weak_from_this();
    directory_ = std::make_shared<PeerDirectory>(repository_, options_.storage);
    connector_ = SessionConnector::create(
        repository_, offeredCapabilities(), requiredCapabilities(),
        SessionConnector::Options{options_.clock, runtimeResolver(discovery_)});
    reconnect_ = SessionReconnect::create(
        [weak](QString peer, QList<pairing::PairingEndpoint> routes)
            -> QCoro::Task<SessionResult<ConnectedSession>> {
            if (const auto self = weak.lock()) {
                return self->reconnectSession(std::move(peer), std::move(routes));
            }
            return []() -> QCoro::Task<SessionResult<ConnectedSession>> {
                co_return sessionFailure("session_closed");
            }();
        },
        options_.clock, options_.random);
    const auto tell = [weak] {
        if (const auto self = weak.lock()) {
            self->notify();
        }
    };
    reconnectListener_ = reconnect_->addListener(tell);
    directoryListener_ = directory_->addListener(tell);
    // The repository tells its listeners in the middle of its write: the
    // refresh reads the new state on a later turn of the event loop.
    trustListener_ = repository_->addListener([weak] {
        QObject* const loop = QCoreApplication::instance();
        if (!loop) {
            return;
        }
        QMetaObject::invokeMethod(
            loop,
            [weak] {
                if (const auto self = weak.lock(); self && !self->closed_) {
                    self->refreshTrust();
                }
            },
            Qt::QueuedConnection);
    });
}

void SessionRuntime::notify() {
    if (!closed_) {
        notifyListeners();
    }
}

void SessionRuntime::settled() {
    if (wake_) {
        std::exchange(wake_, std::nullopt)->complete();
    }
}

// ---- start, resume, trust refresh ----

QCoro::Task<void> SessionRuntime::start() {
    const auto self = shared_from_this();
    if (closed_ || starting_ || server_) {
        co_return;
    }
    starting_ = true;
    startError_.reset();
    notify();

    std::shared_ptr<SessionServer> created;
    bool failed = true;
    do {
        auto snapshot = repository_->snapshot();
        if (!snapshot || !snapshot->locallyAdmitted() || !options_.identity) {
            break;
        }
        auto identity = co_await options_.identity();
        if (!identity) {
            break;
        }
        if (closed_) {
            identity->wipePrivateKey();
            failed = false;
            break;
        }
        const std::weak_ptr<SessionRuntime> weak = weak_from_this();
        created = SessionServer::create(
            repository_, offeredCapabilities(), health_,
            [weak](std::shared_ptr<AuthenticatedSession> session) -> QCoro::Task<void> {
                if (const auto runtime = weak.lock()) {
                    return runtime->serveSession(std::move(session));
                }
                session->close();
                return []() -> QCoro::Task<void> { co_return; }();
            },
            requiredCapabilities(),
            SessionServer::Options{options_.port, options_.clock, options_.admission});
        // The server wipes the key once loaded, whatever the outcome.
        if (!created->start(std::move(*identity))) {
            break;
        }
        if (closed_) {
            co_await closeServer(std::exchange(created, nullptr));
            failed = false;
            break;
        }
        server_ = std::exchange(created, nullptr);
        armPoll();
        if (!tickTimer_) {
            armTick();
        }
        co_await poll();
        datasetResume();
        failed = false;
    } while (false);

    if (failed) {
        if (created) {
            co_await closeServer(std::exchange(created, nullptr));
        }
        startError_ = QString::fromLatin1(kRuntimeStartError);
    }
    starting_ = false;
    settled();
    notify();
}

void SessionRuntime::resume() {
    if (closed_) {
        return;
    }
    if (hostIdentityReady_) {
        refreshTrust();
    }
    reconnect_->recover();
    if (server_) {
        poll();
    }
    datasetResume();
}

QCoro::Task<void> SessionRuntime::refreshTrust() {
    const auto self = shared_from_this();
    const auto snapshot = repository_->snapshot();
    if (closed_ || !snapshot) {
        co_return;
    }
    if (!snapshot->locallyAdmitted()) {
        if (auto old = std::exchange(server_, nullptr)) {
            co_await closeServer(std::move(old));
        }
        notify();
        co_return;
    }
    if (hostIdentityReady_) {
        co_await start();
    }
}

// ---- timers and the network poll ----

void SessionRuntime::armPoll() {
    const std::weak_ptr<SessionRuntime> weak = weak_from_this();
    pollTimer_ = options_.clock->start(kPollIntervalMs, [weak] {
        if (const auto self = weak.lock(); self && !self->closed_) {
            self->armPoll();
            self->poll();
        }
    });
}

void SessionRuntime::armTick() {
    const std::weak_ptr<SessionRuntime> weak = weak_from_this();
    tickTimer_ = options_.clock->start(kTickIntervalMs, [weak] {
        if (const auto self = weak.lock(); self && !self->closed_) {
            self->armTick();
            self->reconnect_->tick();
        }
    });
}

QCoro::Task<void> SessionRuntime::poll() {
    const auto self = shared_from_this();
    if (closed_ || polling_) {
        co_return;
    }
    polling_ = true;
    auto hosts = co_await discovery_.localHosts();
    do {
        if (closed_ || !hosts) {
            break;
        }
        QStringList sorted = *hosts;
        std::sort(sorted.begin(), sorted.end());
        const QString key = sorted.join(u'|');
        if (lastHostsKey_ && *lastHostsKey_ != key && !closed_) {
            reconnect_->recover();
        }
        lastHostsKey_ = key;
        if (server_ && !sorted.isEmpty()) {
            QList<pairing::PairingEndpoint> endpoints;
            bool valid = true;
            for (const QString& host : sorted.mid(0, kMaxPublishedHosts)) {
                auto endpoint = pairing::PairingEndpoint::create(host, server_->port());
                if (!endpoint) {
                    valid = false;
                    break;
                }
                endpoints.append(*endpoint);
            }
            if (!valid || !directory_->publish(endpoints)) {
                break;
            }
        }
        QStringList peers;
        for (const Entry& entry : sessions_) {
            if (entry.link->live() && !peers.contains(entry.session->peerDevice())) {
                peers.append(entry.session->peerDevice());
            }
        }
        std::vector<QCoro::Task<void>> exchanges;
        for (const QString& peer : peers) {
            exchanges.push_back(directoryExchange(peer));
        }
        for (auto& running : exchanges) {
            co_await running;
        }
        datasetResume();
    } while (false);
    polling_ = false;
    settled();
}

QCoro::Task<void> SessionRuntime::datasetResume() {
    const auto self = shared_from_this();
    if (closed_) {
        co_return;
    }
    const Busy busy(*this);
    const auto resumed = co_await dataset_->resume();
    if (resumed) {
        if (!closed_ && datasetNotice_) {
            datasetNotice_.reset();
            notify();
        }
    } else if (!(resumed.error().kind == ReplicaLinkFailure::Kind::sync &&
                 resumed.error().code == u"dataset_busy") &&
               !closed_) {
        datasetNotice_ = QString::fromLatin1(kRuntimeDatasetNotice);
        notify();
    }
}

// ---- sessions and links ----

std::shared_ptr<SessionReplicaLink> SessionRuntime::attach(
    std::shared_ptr<AuthenticatedSession> session, bool recovery) {
    if (closed_) {
        session->close();
        return nullptr;
    }
    const std::weak_ptr<SessionRuntime> weak = weak_from_this();
    SessionReplicaLink::Hooks hooks;
    hooks.readiness = [dataset = dataset_] { return dataset->requireReady(); };
    hooks.control = [weak](QString peer, QString command,
                           JsonObject payload) -> QCoro::Task<Result<JsonObject>> {
        if (const auto self = weak.lock()) {
            return self->route(std::move(peer), std::move(command), std::move(payload));
        }
        return []() -> QCoro::Task<Result<JsonObject>> {
            co_return runtimeSyncFailure("transport_closed");
        }();
    };
    hooks.replica = [weak]() -> std::shared_ptr<corvel::workflows::SyncReplica> {
        const auto self = weak.lock();
        return self ? self->replica_ : nullptr;
    };
    hooks.localDevice = session->localDevice();
    hooks.clock = options_.clock;
    auto link = SessionReplicaLink::create(session, std::move(hooks));
    sessions_.push_back(Entry{session, link});
    if (recovery) {
        ++recoveries_;
    }
    const QString peer = session->peerDevice();
    delivered_.remove(peer);
    notify();
    watchLink(session, link);
    if (session->capabilities().contains(QLatin1StringView(kRuntimeMeshCapability))) {
        directoryExchange(peer);
    }
    return link;
}

QCoro::Task<void> SessionRuntime::watchLink(std::shared_ptr<AuthenticatedSession> session,
                                            std::shared_ptr<SessionReplicaLink> link) {
    const std::weak_ptr<SessionRuntime> weak = weak_from_this();
    const SessionEvent drained = link->drained();
    link.reset();
    co_await drained;
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    std::erase_if(sessions_, [&](const Entry& entry) { return entry.session == session; });
    notify();
}

QCoro::Task<void> SessionRuntime::serveSession(std::shared_ptr<AuthenticatedSession> session) {
    if (!attach(session, true)) {
        co_return;
    }
    co_await session->done();
}

QCoro::Task<SessionResult<ConnectedSession>> SessionRuntime::reconnectSession(
    QString peer, QList<pairing::PairingEndpoint> routes) {
    const auto self = shared_from_this();
    auto opened = co_await connector_->connect(std::move(peer), runtimeSessionRoutes(routes));
    if (!opened) {
        co_return sessionFailure(std::move(opened).error());
    }
    std::shared_ptr<AuthenticatedSession> session = opened->session;
    if (!attach(session, true)) {
        co_return sessionFailure("session_closed");
    }
    co_return ConnectedSession{std::move(session)};
}

QCoro::Task<SessionRuntime::Result<RuntimeLink>> SessionRuntime::linkTo(QString peer) {
    const auto self = shared_from_this();
    if (closed_) {
        co_return runtimeSyncFailure("transport_closed");
    }
    for (const Entry& entry : sessions_) {
        if (entry.session->peerDevice() == peer && entry.link->live() &&
            entry.session->capabilities().contains(QLatin1StringView(kRuntimeMeshCapability))) {
            co_return RuntimeLink{entry.link};
        }
    }
    if (const auto found = connecting_.constFind(peer); found != connecting_.constEnd()) {
        const std::shared_ptr<PendingConnect> pending = found.value();
        co_await pending->done;
        co_return *pending->result;
    }
    const auto pending = std::make_shared<PendingConnect>();
    connecting_.insert(peer, pending);
    auto opened = co_await openLink(peer);
    if (const auto found = connecting_.constFind(peer);
        found != connecting_.constEnd() && found.value() == pending) {
        connecting_.remove(peer);
    }
    pending->result = opened;
    pending->done.complete();
    settled();
    co_return opened;
}

QCoro::Task<SessionRuntime::Result<RuntimeLink>> SessionRuntime::openLink(QString peer) {
    auto routes = directory_->routes(peer);
    if (!routes) {
        co_return runtimeFromChecked(routes.error());
    }
    auto opened = co_await connector_->connect(peer, runtimeSessionRoutes(*routes));
    if (!opened) {
        co_return runtimeFromSession(opened.error());
    }
    auto link = attach(opened->session, false);
    if (!link) {
        co_return runtimeTrustFailure(QStringLiteral("session_closed"));
    }
    co_return RuntimeLink{std::move(link)};
}

QCoro::Task<SessionRuntime::Result<OpenedReplicaLink>> SessionRuntime::connect(QString peer) {
    const auto self = shared_from_this();
    if (closed_) {
        co_return runtimeSyncFailure("transport_closed");
    }
    const Busy busy(*this);
    const auto dataset = dataset_;
    const auto reconciled = co_await dataset->reconcile(peer);
    if (!reconciled) {
        co_return std::unexpected(reconciled.error());
    }
    if (closed_) {
        co_return runtimeSyncFailure("transport_closed");
    }
    const auto ready = co_await dataset->requireReady();
    if (!ready) {
        co_return std::unexpected(ready.error());
    }
    auto link = co_await linkTo(std::move(peer));
    if (!link) {
        co_return std::unexpected(link.error());
    }
    co_return OpenedReplicaLink{std::make_shared<BorrowedReplicaLink>(link->link)};
}

bool SessionRuntime::isConnected(const QString& peer) const {
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const Entry& entry) {
        return entry.session->peerDevice() == peer && entry.link->live();
    });
}

int SessionRuntime::incomingAndOutgoing() const {
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                          [](const Entry& entry) { return entry.link->live(); }));
}

std::optional<quint16> SessionRuntime::listeningPort() const {
    if (!server_) {
        return std::nullopt;
    }
    return server_->port();
}

std::shared_ptr<corvel::workflows::ReplicaNetwork> SessionRuntime::blobNetwork() {
    if (!blobNetwork_) {
        blobNetwork_ = std::make_shared<RuntimeBlobNetwork>(weak_from_this());
    }
    return blobNetwork_;
}

// ---- mesh exchange ----

QCoro::Task<SessionRuntime::Result<JsonObject>> SessionRuntime::exchange(QString peer,
                                                                         QString command,
                                                                         JsonObject payload) {
    const auto self = shared_from_this();
    auto link = co_await linkTo(std::move(peer));
    if (!link) {
        co_return std::unexpected(link.error());
    }
    const std::shared_ptr<SessionReplicaLink> held = link->link;
    const JsonObject body{{"command", command}, {"payload", payload}};
    auto reply = co_await held->request(QStringLiteral("mesh_request"), body);
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    if (reply->value(QStringLiteral("kind")) != JsonValue(QStringLiteral("mesh_response"))) {
        co_return runtimeSyncFailure("unexpected_reply");
    }
    const JsonValue replyBody = reply->value(QStringLiteral("body"));
    const JsonObject* bodyMap = replyBody.toObject();
    const JsonValue answered = bodyMap ? bodyMap->value(QStringLiteral("payload")) : JsonValue();
    if (!answered.toObject()) {
        co_return runtimeProtocolFailure(QStringLiteral("expected_object"));
    }
    co_return *answered.toObject();
}

QCoro::Task<void> SessionRuntime::directoryExchange(QString peer) {
    const auto self = shared_from_this();
    if (closed_ || exchanging_.contains(peer)) {
        co_return;
    }
    exchanging_.insert(peer);
    bool failed = true;
    do {
        auto snapshot = directory_->snapshot();
        if (!snapshot) {
            break;
        }
        const auto digest = corvel::sync::contentDigest(u"directory_delivery", *snapshot);
        if (!digest) {
            break;
        }
        if (delivered_.value(peer) == *digest) {
            failed = false;
            break;
        }
        auto reply = co_await exchange(peer, QStringLiteral("mesh_exchange"), *snapshot);
        if (!reply || !directory_->receive(peer, *reply) || !directory_->acknowledge(peer)) {
            break;
        }
        delivered_.insert(peer, *digest);
        const auto dataset = dataset_;
        const auto reconciled = co_await dataset->reconcile(peer);
        if (!reconciled) {
            break;
        }
        if (datasetNotice_) {
            datasetNotice_.reset();
            notify();
        }
        failed = false;
    } while (false);
    if (failed) {
        directory_->unavailable(peer);
    }
    exchanging_.remove(peer);
    settled();
}

QCoro::Task<SessionRuntime::Result<JsonObject>> SessionRuntime::route(QString peer, QString command,
                                                                      JsonObject payload) {
    const auto self = shared_from_this();
    if (command == u"connection_check") {
        if (auto keys = corvel::sync::exactKeys(payload, u"nonce"); !keys) {
            co_return runtimeProtocolFailure(keys.error().code);
        }
        const JsonValue nonce = payload.value(QStringLiteral("nonce"));
        if (auto hex = corvel::sync::hexDigest(nonce); !hex) {
            co_return runtimeProtocolFailure(hex.error().code);
        }
        co_return JsonObject{{"nonce", nonce}, {"records_synced", false}};
    }
    if (command.startsWith(u"full_sync_") || command == u"record_sync_progress" ||
        command == u"record_delivery_receipt") {
        const ControlHandler handler = fullSyncControl_;
        if (!handler) {
            co_return runtimeSyncFailure("initial_sync_required");
        }
        co_return co_await handler(std::move(peer), std::move(command), std::move(payload));
    }
    const bool groupCommand = command.startsWith(u"group_") && replica_;
    const bool datasetCoordination = command == u"dataset_item" || command == u"dataset_blob" ||
                                     command == u"dataset_status" || command == u"dataset_adopt";
    if (command == u"mesh_exchange") {
        if (auto received = directory_->receive(peer, payload); !received) {
            co_return runtimeFromChecked(received.error());
        }
        auto snapshot = directory_->snapshot();
        if (!snapshot) {
            co_return runtimeFromChecked(snapshot.error());
        }
        co_return *snapshot;
    }
    if (datasetCoordination) {
        const auto dataset = dataset_;
        co_return co_await dataset->handle(std::move(peer), std::move(command), std::move(payload));
    }
    if (groupCommand || command.startsWith(u"dataset_")) {
        const auto held = groupNow();
        if (!held) {
            co_return std::unexpected(held.error());
        }
        const auto peerGroup = held->group;
        co_return co_await peerGroup->handle(std::move(peer), std::move(command),
                                             std::move(payload));
    }
    co_return runtimeSyncFailure("initial_sync_required");
}

// ---- peer group ----

QCoro::Task<SessionRuntime::Result<RuntimePeerGroup>> SessionRuntime::group() {
    const auto self = shared_from_this();
    co_return groupNow();
}

SessionRuntime::Result<RuntimePeerGroup> SessionRuntime::groupNow() {
    // Creation needs no waiting: a second caller finds the first one's outcome.
    if (!group_) {
        group_ = createGroup();
    }
    return *group_;
}

SessionRuntime::Result<RuntimePeerGroup> SessionRuntime::createGroup() {
    auto snapshot = repository_->snapshot();
    if (closed_ || !snapshot || !snapshot->locallyAdmitted()) {
        return runtimeTrustFailure(QStringLiteral("enrollment_required"));
    }
    const QString device = snapshot->identity.device;
    const auto key = corvel::sync::contentDigest(
        u"peer_group",
        JsonObject{{"device", device}, {"environment", snapshot->membership->environment()}});
    if (!key) {
        return runtimeProtocolFailure(key.error().code);
    }
    if (!options_.peerGroup) {
        return runtimeSyncFailure("initial_sync_required");
    }
    auto storage = options_.storage(QStringLiteral("group-") + *key, device);
    if (!storage) {
        return runtimeTrustFailure(storage.error().code);
    }
    const std::weak_ptr<SessionRuntime> weak = weak_from_this();
    corvel::workflows::PeerGroupParts parts;
    parts.exchange = [weak](QString peer, QString command,
                            JsonObject payload) -> QCoro::Task<Result<JsonObject>> {
        if (const auto self = weak.lock()) {
            return self->exchange(std::move(peer), std::move(command), std::move(payload));
        }
        return []() -> QCoro::Task<Result<JsonObject>> {
            co_return runtimeSyncFailure("transport_closed");
        }();
    };
    parts.identity = std::make_shared<trust::TrustGroupIdentity>(
        repository_, std::make_shared<trust::RepositorySyncProofSigner>(repository_));
    parts.stage = [dataset = dataset_](JsonObject proposal) {
        return dataset->stage(std::move(proposal));
    };
    parts.storage = std::move(*storage);
    auto created = options_.peerGroup(std::move(parts));
    if (!created) {
        return runtimeSyncFailure("initial_sync_required");
    }
    peerGroup_ = created;
    groupListener_ = created->addListener([weak] {
        if (const auto self = weak.lock()) {
            self->notify();
        }
    });
    notify();
    return RuntimePeerGroup{std::move(created)};
}

// ---- manual routes ----

trust::CheckedTrustResult<void> SessionRuntime::setRoute(const QString& peer,
                                                         const pairing::PairingEndpoint& endpoint) {
    BRIMWELL_TRUST_TRY(directory_->setManual(peer, endpoint));
    if (!closed_) {
        if (!tickTimer_) {
            armTick();
        }
        routeRefresh();
    }
    return {};
}

trust::CheckedTrustResult<void> SessionRuntime::stopRoute(const QString& peer) {
    BRIMWELL_TRUST_TRY(directory_->stop(peer));
    reconnect_->remove(peer);
    return {};
}

void SessionRuntime::routeRefresh() {
    const auto snapshot = repository_->snapshot();
    if (closed_ || !snapshot) {
        return;
    }
    const QList<corvel::sync::CanonicalMap> trusted = snapshot->trustedPeers();
    QSet<QString> devices;
    for (const auto& member : trusted) {
        devices.insert(trust::canonicalText(member, "device"));
    }
    for (const PeerConnectionStatus& status : reconnect_->peers()) {
        if (!devices.contains(status.device)) {
            reconnect_->remove(status.device);
        }
    }
    for (const auto& member : trusted) {
        const QString device = trust::canonicalText(member, "device");
        const auto routes = directory_->routes(device);
        if (closed_) {
            return;
        }
        if (!routes || routes->isEmpty()) {
            reconnect_->remove(device);
            continue;
        }
        const auto wanted = runtimeRoutesDigest(*routes);
        bool same = false;
        for (const PeerConnectionStatus& status : reconnect_->peers()) {
            if (status.device == device) {
                same = wanted && runtimeRoutesDigest(status.routes) == wanted;
            }
        }
        if (!same) {
            reconnect_->setRoutes(device, routes->mid(0, SessionReconnect::kMaxRoutes));
        }
    }
}

// ---- close and drain ----

QCoro::Task<void> SessionRuntime::closeServer(std::shared_ptr<SessionServer> server) {
    const auto self = shared_from_this();
    closingServers_.insert(server);
    co_await server->close();
    closingServers_.erase(server);
    settled();
}

bool SessionRuntime::idle() const {
    return !starting_ && !polling_ && busy_ == 0 && exchanging_.isEmpty() && connecting_.isEmpty();
}

QCoro::Task<SessionResult<void>> SessionRuntime::close() {
    const auto self = shared_from_this();
    if (!closeStarted_) {
        closeStarted_ = true;
        runClose();
    }
    const SessionEvent done = closeDone_;
    co_await done;
    co_return closeResult_;
}

QCoro::Task<SessionResult<void>> SessionRuntime::drainNetwork() {
    const auto self = shared_from_this();
    if (!drainStarted_) {
        drainStarted_ = true;
        runDrain();
    }
    const SessionEvent done = drainDone_;
    co_await done;
    co_return drainResult_;
}

QCoro::Task<void> SessionRuntime::runClose() {
    const auto self = shared_from_this();
    closeResult_ = co_await drainNetwork();
    if (groupListener_ && peerGroup_) {
        peerGroup_->removeListener(*std::exchange(groupListener_, std::nullopt));
    }
    if (const auto held = peerGroup_) {
        co_await held->close();
    }
    closeDone_.complete();
}

QCoro::Task<void> SessionRuntime::runDrain() {
    const auto self = shared_from_this();
    closed_ = true;
    pollTimer_.reset();
    tickTimer_.reset();
    if (trustListener_) {
        repository_->removeListener(*std::exchange(trustListener_, std::nullopt));
    }
    if (directoryListener_) {
        directory_->removeListener(*std::exchange(directoryListener_, std::nullopt));
    }
    directory_->dispose();
    if (reconnectListener_) {
        reconnect_->removeListener(*std::exchange(reconnectListener_, std::nullopt));
    }
    reconnect_->dispose();
    connector_->close();

    std::vector<SessionEvent> drained;
    const std::vector<Entry> entries = sessions_;
    for (const Entry& entry : entries) {
        entry.link->close();
        drained.push_back(entry.link->drained());
    }
    if (auto old = std::exchange(server_, nullptr)) {
        closeServer(std::move(old));
    }
    for (const SessionEvent& event : drained) {
        co_await event;
    }

    // Wait for whatever of the runtime still runs, each end waking the check.
    const std::int64_t deadline = options_.clock->elapsedMs() + kShutdownWaitMs;
    while (!idle() || !closingServers_.empty()) {
        const std::int64_t now = options_.clock->elapsedMs();
        if (now >= deadline) {
            drainResult_ = sessionFailure("session_shutdown_pending");
            break;
        }
        const SessionEvent wake;
        wake_ = wake;
        const auto timer = options_.clock->start(deadline - now, [wake] { wake.complete(); });
        co_await wake;
    }
    drainDone_.complete();
}

void SessionRuntime::dispose() {
    close();
    removeAllListeners();
}

}  // namespace brimwell::desktop::sessions
