#pragma once

#include "brimwell_desktop/pairing/pairing_endpoint.h"
#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_connector.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "brimwell_desktop/trust/trust_failure.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace brimwell::desktop::sessions {

class AuthenticatedSession;

enum class PeerConnectionState { waiting, connecting, connected, needsAttention };

// One peer's outgoing connection as the scheduler sees it.
struct PeerConnectionStatus {
    QString device;
    // 1 to 8 endpoints in dialling order.
    QList<pairing::PairingEndpoint> routes;
    PeerConnectionState state = PeerConnectionState::waiting;
    // On the scheduler's clock; a new status is due at once.
    std::int64_t nextAttemptMs = 0;
    // Consecutive failures counted for the back-off, 0 to 7.
    int failures = 0;
    // Grows whenever the status is reset, removed or disposed: an attempt's
    // outcome counts only while its generation is unchanged.
    std::uint64_t generation = 0;
    bool attempting = false;
    // Present while connected.
    std::shared_ptr<AuthenticatedSession> session;
};

// Keeps one outgoing session per approved peer: attempts with a capped,
// jittered exponential back-off after failures that a retry may cure
// ("unreachable", a closed session), `needsAttention` after any other, and
// outcomes of attempts overtaken by a newer decision dropped (their sessions
// closed). It dials only through the connect function it was given; someone
// calls `tick` once a second.
class SessionReconnect : public std::enable_shared_from_this<SessionReconnect> {
public:
    static constexpr qsizetype kMaxRoutes = 8;
    static constexpr int kMaxFailures = 7;
    static constexpr std::int64_t kMinDelayMs = 1'000;
    static constexpr std::int64_t kMaxDelayMs = 60'000;

    using ConnectFunction = std::function<QCoro::Task<SessionResult<ConnectedSession>>(
        QString device, QList<pairing::PairingEndpoint> routes)>;
    // A number in [0, 1).
    using RandomSource = std::function<double()>;
    using Listener = std::function<void()>;

    // A source of secure random numbers in [0, 1).
    static RandomSource secureRandom();

    static std::shared_ptr<SessionReconnect> create(
        ConnectFunction connect, std::shared_ptr<SessionClock> clock = systemSessionClock(),
        RandomSource random = secureRandom());
    ~SessionReconnect();
    SessionReconnect(const SessionReconnect&) = delete;
    SessionReconnect& operator=(const SessionReconnect&) = delete;

    // A fresh status for the peer with these routes, attempted at once;
    // "invalid_route" for none or more than 8.
    trust::TrustResult<void> setRoutes(const QString& device,
                                       const QList<pairing::PairingEndpoint>& routes);
    // Forgets the peer and closes its session.
    void remove(const QString& device);
    // Every peer due at once; those that need attention only when `manual`.
    void recover(bool manual = false);
    // Starts every attempt that is due.
    void tick();
    // The statuses in the order the peers were set.
    QList<PeerConnectionStatus> peers() const;
    // Closes every session and forgets every peer; final.
    void dispose();
    bool isDisposed() const { return disposed_; }

    int addListener(Listener listener);
    void removeListener(int id);

private:
    struct Status;

    SessionReconnect(ConnectFunction connect, std::shared_ptr<SessionClock> clock,
                     RandomSource random);
    QCoro::Task<void> attempt(std::shared_ptr<Status> status);
    QCoro::Task<void> watchSession(std::shared_ptr<Status> status, std::uint64_t generation,
                                   std::shared_ptr<AuthenticatedSession> session);
    void retry(Status& status);
    bool current(const std::shared_ptr<Status>& status, std::uint64_t generation) const;
    bool holds(const std::shared_ptr<Status>& status) const;
    void changed();

    ConnectFunction connect_;
    std::shared_ptr<SessionClock> clock_;
    RandomSource random_;
    QList<std::shared_ptr<Status>> statuses_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
    bool disposed_ = false;
};

}  // namespace brimwell::desktop::sessions
