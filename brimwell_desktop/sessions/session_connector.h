#pragma once

#include "brimwell_desktop/sessions/connection_health.h"
#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "brimwell_desktop/sessions/session_replay_guard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace brimwell::desktop::trust {
class TrustRepository;
}

namespace brimwell::desktop::sessions {

class AuthenticatedSession;
class SessionFrames;

// Where a paired device was last seen: a host (name or IPv4 literal) and a port.
struct SessionRoute {
    QString host;
    quint16 port = 0;

    friend bool operator==(const SessionRoute&, const SessionRoute&) = default;
};

// The addresses of a route, as texts (IPv4 or IPv6), in the order to try them.
struct ResolvedAddresses {
    QStringList addresses;
};
using RouteResolver =
    std::function<QCoro::Task<SessionResult<ResolvedAddresses>>(const SessionRoute& route)>;

// An established session handed over by the connector.
struct ConnectedSession {
    std::shared_ptr<AuthenticatedSession> session;
};

// The client side of sessions: tries the routes of a paired device one address
// at a time (TLS 1.3, then the client side of the handshake) and returns the
// first authenticated session, or in a health check the peer's signed status.
class SessionConnector : public std::enable_shared_from_this<SessionConnector> {
public:
    static constexpr qsizetype kMaxRoutes = 8;
    static constexpr qsizetype kMaxAddressesPerRoute = 8;
    static constexpr std::int64_t kConnectTimeoutMs = 5'000;
    static constexpr std::int64_t kHealthCheckTimeoutMs = 12'000;

    struct Options {
        std::shared_ptr<SessionClock> clock = systemSessionClock();
        // Empty: IPv4 literals as they are, names through the system's look-up.
        RouteResolver resolve;
    };

    // The capabilities offered and required when none are given.
    static QStringList defaultCapabilities();

    static std::shared_ptr<SessionConnector> create(
        std::shared_ptr<trust::TrustRepository> repository,
        std::optional<QStringList> capabilities = std::nullopt,
        std::optional<QStringList> required = std::nullopt);
    static std::shared_ptr<SessionConnector> create(
        std::shared_ptr<trust::TrustRepository> repository, std::optional<QStringList> capabilities,
        std::optional<QStringList> required, Options options);
    ~SessionConnector();
    SessionConnector(const SessionConnector&) = delete;
    SessionConnector& operator=(const SessionConnector&) = delete;

    QCoro::Task<SessionResult<ConnectedSession>> connect(QString peer, QList<SessionRoute> routes);
    // The peer's health, within 12 seconds; closes the connector afterwards.
    QCoro::Task<SessionResult<ConnectionHealth>> checkHealth(QString peer,
                                                             QList<SessionRoute> routes);
    // Cancels connection attempts and closes handshakes in progress; sessions
    // already returned stay open. Final.
    void close();
    bool isClosed() const { return closed_; }

private:
    struct Attempt;

    SessionConnector(std::shared_ptr<trust::TrustRepository> repository, QStringList capabilities,
                     QStringList required, Options options);
    QCoro::Task<SessionResult<ConnectedSession>> run(QString peer, QList<SessionRoute> routes,
                                                     bool healthOnly);
    QCoro::Task<SessionResult<ConnectedSession>> attempt(QString peer, QString publicKey,
                                                         QString address, quint16 port,
                                                         bool healthOnly);
    QCoro::Task<SessionResult<ConnectedSession>> handshake(std::shared_ptr<SessionFrames> frames,
                                                           QString peer, QString publicKey,
                                                           bool healthOnly);
    struct OpenedTls;
    QCoro::Task<SessionResult<OpenedTls>> openTls(QString address, quint16 port);

    std::shared_ptr<trust::TrustRepository> repository_;
    QStringList capabilities_;
    QStringList required_;
    Options options_;
    SessionReplayGuard replayGuard_;
    bool closed_ = false;
    std::unordered_set<std::shared_ptr<SessionFrames>> open_;
    std::unordered_set<std::shared_ptr<Attempt>> attempts_;
    std::optional<ConnectionHealth> lastHealth_;
};

}  // namespace brimwell::desktop::sessions
