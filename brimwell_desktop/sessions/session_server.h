#pragma once

#include "brimwell_desktop/sessions/connection_health.h"
#include "brimwell_desktop/sessions/session_admission.h"
#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "brimwell_desktop/sessions/session_replay_guard.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

class QSslServer;
class QSslSocket;

namespace brimwell::desktop::pairing {
class SessionIdentity;
}
namespace brimwell::desktop::trust {
class TrustRepository;
}

namespace brimwell::desktop::sessions {

class AuthenticatedSession;
class SessionFrames;

// The desktop's listener for sessions with its paired devices: TLS 1.3 only,
// ALPN "brimwell-sync/1", every IPv4 interface. Each admitted connection runs
// the server side of the handshake, then either gets a signed health answer and
// is closed, or becomes an authenticated session handed to the session handler
// and kept until the handler is done with it. Every connection that fails before
// a session exists gets the same short rejection. Admission is bounded per
// server (32 open connections, 4 handshakes) and per process (see
// SessionAdmission); a refused connection is destroyed without a byte.
class SessionServer : public std::enable_shared_from_this<SessionServer> {
public:
    static constexpr quint16 kDefaultPort = 42'817;
    static constexpr int kListenBacklog = 8;
    static constexpr int kMaxOpenConnections = 32;
    static constexpr int kMaxHandshakes = 4;

    // The health of a device as this desktop reports it, or none for the default.
    using HealthProvider =
        std::function<QCoro::Task<std::optional<ConnectionHealth>>(const QString& device)>;
    // Completes when the runtime has finished with the session.
    using SessionHandler = std::function<QCoro::Task<void>(std::shared_ptr<AuthenticatedSession>)>;

    struct Options {
        // The TCP port; 0 lets the system choose (tests run servers side by side).
        quint16 port = kDefaultPort;
        std::shared_ptr<SessionClock> clock = systemSessionClock();
        std::shared_ptr<SessionAdmission> admission = SessionAdmission::process();
    };

    static std::shared_ptr<SessionServer> create(std::shared_ptr<trust::TrustRepository> repository,
                                                 QStringList offered, HealthProvider health,
                                                 SessionHandler handler, QStringList required,
                                                 Options options);
    ~SessionServer();
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    // Listens with the identity's certificate; the identity's private key is
    // wiped once loaded, whatever the outcome. "invalid_state" on a server that
    // listens or was closed, "enrollment_required" before the desktop is
    // admitted, "listen_failed" when the port cannot be bound.
    SessionResult<void> start(pairing::SessionIdentity identity);
    // Closes the listener and every connection; completes once every
    // connection's handling has ended. Every call waits for the same closing.
    QCoro::Task<void> close();

    // The port listened on (0 before start).
    quint16 port() const;
    int openConnections() const { return static_cast<int>(open_.size()); }

private:
    struct Handling;

    SessionServer(std::shared_ptr<trust::TrustRepository> repository, QStringList offered,
                  HealthProvider health, SessionHandler handler, QStringList required,
                  Options options);
    void admitPending();
    void admit(std::unique_ptr<QSslSocket> socket);
    QCoro::Task<void> runAccept(std::shared_ptr<SessionFrames> frames);
    QCoro::Task<void> accept(std::shared_ptr<Handling> handling);
    QCoro::Task<SessionResult<bool>> handshake(std::shared_ptr<Handling> handling);
    QCoro::Task<SessionResult<void>> answerHealth(std::shared_ptr<Handling> handling,
                                                  corvel::sync::CanonicalMap request);
    QCoro::Task<SessionResult<corvel::sync::CanonicalMap>> introduce(
        std::shared_ptr<Handling> handling, corvel::sync::CanonicalMap introduction);
    void endHandshake(Handling& handling);
    void closeNow();

    std::shared_ptr<trust::TrustRepository> repository_;
    QStringList offered_;
    QStringList required_;
    HealthProvider health_;
    SessionHandler handler_;
    Options options_;
    SessionReplayGuard replayGuard_;
    QString certificatePin_;
    std::unique_ptr<QSslServer> listener_;
    std::unordered_set<std::shared_ptr<SessionFrames>> open_;
    int runningAccepts_ = 0;
    int handshakes_ = 0;
    SessionEvent drained_;
    bool closed_ = false;
    bool started_ = false;
};

}  // namespace brimwell::desktop::sessions
