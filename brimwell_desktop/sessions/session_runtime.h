#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/pairing/native_endpoint_discovery.h"
#include "brimwell_desktop/pairing/pairing_endpoint.h"
#include "brimwell_desktop/pairing/session_identity.h"
#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/sessions/peer_directory.h"
#include "brimwell_desktop/sessions/runtime_full_sync_authority.h"
#include "brimwell_desktop/sessions/session_admission.h"
#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "brimwell_desktop/sessions/session_reconnect.h"
#include "brimwell_desktop/sessions/session_server.h"
#include "corvel_workflows/sync_replica/peer_group_slot.h"
#include "corvel_workflows/sync_replica/replica_link.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace corvel::workflows {
class SyncReplica;
}
namespace brimwell::desktop::trust {
class TrustRepository;
}

namespace brimwell::desktop::sessions {

class AuthenticatedSession;
class SessionConnector;
class SessionReplicaLink;
class WorkspaceDatasetRuntime;

// A session link as the runtime hands it on; a struct so that coroutine results
// stay plain values.
struct RuntimeLink {
    std::shared_ptr<SessionReplicaLink> link;
};

// The one long-lived owner of the desktop's device sessions: the listener for
// incoming sessions, the connector for outgoing ones, the reconnect scheduler,
// the peer directory and one replica link per authenticated session. Lends
// links to the sync layers, answers the peers' mesh commands by handing each
// to its owner, keeps peer directories in step over the mesh, owns the peer
// group and shuts all of it down in a fixed order. Everything runs on the main
// event loop. Listeners hear of every change until the runtime is closed.
class SessionRuntime final : public ChangeNotifier,
                             public std::enable_shared_from_this<SessionRuntime> {
public:
    static constexpr std::int64_t kPollIntervalMs = 15'000;
    static constexpr std::int64_t kTickIntervalMs = 1'000;
    static constexpr std::int64_t kShutdownWaitMs = 35'000;
    static constexpr qsizetype kMaxPublishedHosts = 8;

    template <typename T>
    using Result = corvel::workflows::ReplicaLinkResult<T>;
    using IdentitySource = std::function<
        QCoro::Task<std::expected<pairing::SessionIdentity, pairing::SessionIdentityFailure>>()>;
    using ControlHandler = std::function<QCoro::Task<Result<corvel::base::JsonObject>>(
        QString peer, QString command, corvel::base::JsonObject payload)>;

    struct Options {
        // The session listener's port; 0 lets the system choose.
        quint16 port = SessionServer::kDefaultPort;
        std::shared_ptr<SessionClock> clock = systemSessionClock();
        std::shared_ptr<SessionAdmission> admission = SessionAdmission::process();
        // A fresh certificate and key for each listener.
        IdentitySource identity;
        // The keychain vaults of the peer directory and of the peer group.
        PeerDirectory::StorageFactory storage;
        pairing::EndpointDiscoveryPlatform discovery = pairing::EndpointDiscoveryPlatform::system();
        SessionReconnect::RandomSource random = SessionReconnect::secureRandom();
        // Builds the peer group; without one, `group` fails "initial_sync_required".
        corvel::workflows::PeerGroupFactory peerGroup;
    };

    // The host's session identities over its "tls.v1" channel.
    static IdentitySource hostIdentity(platform::MessengerEndpoint host);
    // Offered in every hello, and the part every peer must offer.
    static QStringList offeredCapabilities();
    static QStringList requiredCapabilities();

    // Starts nothing.
    static std::shared_ptr<SessionRuntime> create(
        std::shared_ptr<trust::TrustRepository> repository, bool hostIdentityReady,
        std::shared_ptr<WorkspaceDatasetRuntime> dataset, SessionServer::HealthProvider health,
        Options options);
    ~SessionRuntime();
    SessionRuntime(const SessionRuntime&) = delete;
    SessionRuntime& operator=(const SessionRuntime&) = delete;

    // At start, when the application is active again and after a recovery.
    void resume();
    // Starts the listener unless one runs or starts; a failure only sets `startError`.
    QCoro::Task<void> start();

    // A link to the peer for the sync coordinator, once the dataset is reconciled
    // with it and ready.
    QCoro::Task<Result<corvel::workflows::OpenedReplicaLink>> connect(QString peer);
    // One mesh call: the peer's "mesh_response" payload.
    QCoro::Task<Result<corvel::base::JsonObject>> exchange(QString peer, QString command,
                                                           corvel::base::JsonObject payload);
    // The peer group, created on the first call; later calls share its outcome.
    QCoro::Task<Result<RuntimePeerGroup>> group();
    // Links to peers for the blob transfer: `connect` of this runtime.
    std::shared_ptr<corvel::workflows::ReplicaNetwork> blobNetwork();

    bool isConnected(const QString& peer) const;
    int incomingAndOutgoing() const;
    std::optional<quint16> listeningPort() const;

    // Manual endpoints typed on the session page.
    trust::CheckedTrustResult<void> setRoute(const QString& peer,
                                             const pairing::PairingEndpoint& endpoint);
    trust::CheckedTrustResult<void> stopRoute(const QString& peer);

    // Runs once: drains the network, then closes the peer group.
    QCoro::Task<SessionResult<void>> close();
    // Runs once: refuses everything new, closes every session and the listener
    // and waits (at most 35 seconds) for what still runs.
    QCoro::Task<SessionResult<void>> drainNetwork();
    // Closes without waiting; no listener hears anything afterwards.
    void dispose();

    // Slots of the foreground record sync.
    void setReplica(std::shared_ptr<corvel::workflows::SyncReplica> replica) {
        replica_ = std::move(replica);
    }
    const std::shared_ptr<corvel::workflows::SyncReplica>& replica() const { return replica_; }
    void setFullSyncControl(ControlHandler handler) { fullSyncControl_ = std::move(handler); }

    bool starting() const { return starting_; }
    bool closed() const { return closed_; }
    const std::optional<QString>& startError() const { return startError_; }
    const std::optional<QString>& datasetNotice() const { return datasetNotice_; }
    int recoveries() const { return recoveries_; }
    const std::shared_ptr<corvel::workflows::PeerGroupSlot>& peerGroup() const {
        return peerGroup_;
    }
    const std::shared_ptr<SessionReconnect>& reconnect() const { return reconnect_; }
    const std::shared_ptr<PeerDirectory>& directory() const { return directory_; }

    // What the control routing answers to an incoming mesh command of the peer.
    QCoro::Task<Result<corvel::base::JsonObject>> route(QString peer, QString command,
                                                        corvel::base::JsonObject payload);

private:
    struct Entry {
        std::shared_ptr<AuthenticatedSession> session;
        std::shared_ptr<SessionReplicaLink> link;
    };
    struct PendingConnect;
    class Busy;

    SessionRuntime(std::shared_ptr<trust::TrustRepository> repository, bool hostIdentityReady,
                   std::shared_ptr<WorkspaceDatasetRuntime> dataset,
                   SessionServer::HealthProvider health, Options options);
    void initialize();
    void notify();
    // Something the drain waits for has ended.
    void settled();

    std::shared_ptr<SessionReplicaLink> attach(std::shared_ptr<AuthenticatedSession> session,
                                               bool recovery);
    QCoro::Task<void> watchLink(std::shared_ptr<AuthenticatedSession> session,
                                std::shared_ptr<SessionReplicaLink> link);
    QCoro::Task<void> serveSession(std::shared_ptr<AuthenticatedSession> session);
    QCoro::Task<SessionResult<ConnectedSession>> reconnectSession(
        QString peer, QList<pairing::PairingEndpoint> routes);
    QCoro::Task<Result<RuntimeLink>> linkTo(QString peer);
    QCoro::Task<Result<RuntimeLink>> openLink(QString peer);

    QCoro::Task<void> refreshTrust();
    QCoro::Task<void> poll();
    QCoro::Task<void> directoryExchange(QString peer);
    QCoro::Task<void> datasetResume();
    void routeRefresh();
    void armPoll();
    void armTick();
    Result<RuntimePeerGroup> groupNow();
    Result<RuntimePeerGroup> createGroup();

    QCoro::Task<void> closeServer(std::shared_ptr<SessionServer> server);
    QCoro::Task<void> runClose();
    QCoro::Task<void> runDrain();
    bool idle() const;

    std::shared_ptr<trust::TrustRepository> repository_;
    bool hostIdentityReady_ = false;
    SessionServer::HealthProvider health_;
    std::shared_ptr<corvel::workflows::SyncReplica> replica_;
    std::shared_ptr<WorkspaceDatasetRuntime> dataset_;
    Options options_;
    pairing::NativeEndpointDiscovery discovery_;
    std::shared_ptr<PeerDirectory> directory_;
    std::shared_ptr<SessionConnector> connector_;
    std::shared_ptr<SessionReconnect> reconnect_;
    std::vector<Entry> sessions_;
    QHash<QString, std::shared_ptr<PendingConnect>> connecting_;
    QSet<QString> exchanging_;
    QHash<QString, QString> delivered_;
    std::shared_ptr<SessionServer> server_;
    std::set<std::shared_ptr<SessionServer>> closingServers_;
    std::optional<Result<RuntimePeerGroup>> group_;
    std::shared_ptr<corvel::workflows::PeerGroupSlot> peerGroup_;
    std::optional<int> groupListener_;
    std::unique_ptr<SessionTimer> pollTimer_;
    std::unique_ptr<SessionTimer> tickTimer_;
    bool closed_ = false;
    bool starting_ = false;
    bool polling_ = false;
    int busy_ = 0;
    std::optional<QString> lastHostsKey_;
    std::optional<QString> startError_;
    std::optional<QString> datasetNotice_;
    int recoveries_ = 0;
    std::shared_ptr<corvel::workflows::ReplicaNetwork> blobNetwork_;
    ControlHandler fullSyncControl_;
    std::optional<int> trustListener_;
    std::optional<int> directoryListener_;
    std::optional<int> reconnectListener_;
    // Woken whenever something the drain waits for ends.
    std::optional<SessionEvent> wake_;
    bool closeStarted_ = false;
    bool drainStarted_ = false;
    SessionEvent closeDone_;
    SessionEvent drainDone_;
    SessionResult<void> closeResult_;
    SessionResult<void> drainResult_;
};

}  // namespace brimwell::desktop::sessions
