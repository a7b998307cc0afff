#pragma once

#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "brimwell_desktop/trust/trust_snapshot.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/wire/wire_message.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace brimwell::desktop::trust {
class TrustRepository;
}

namespace brimwell::desktop::sessions {

class SessionFrames;

// What remains of a successful handshake: one framed connection to one peer,
// tied to the trust state of the handshake. Before every send and receive it
// checks that the local trust is unchanged and that the peer is still an active
// member with the same key; it carries data only while both sides hold the same
// membership, lets control messages through meanwhile, and never repeats a
// request id in either direction. It ends after 600 seconds, on any trust
// change and when its frames close, and keeps its first failure code.
class AuthenticatedSession : public std::enable_shared_from_this<AuthenticatedSession> {
public:
    static constexpr std::int64_t kLifetimeMs = 600'000;
    // Request ids per direction, the hello's included.
    static constexpr qsizetype kRequestCapacity = 4'096;

    struct Parameters {
        QStringList capabilities;
        std::shared_ptr<SessionFrames> frames;
        QString helloRequest;
        QString session;
        trust::TrustSnapshot snapshot;
        QString peerDevice;
        QString peerPublicKey;
        QString peerMembershipHash;
        std::shared_ptr<trust::TrustRepository> repository;
        std::shared_ptr<SessionClock> clock;
    };
    static std::shared_ptr<AuthenticatedSession> create(Parameters parameters);
    ~AuthenticatedSession();
    AuthenticatedSession(const AuthenticatedSession&) = delete;
    AuthenticatedSession& operator=(const AuthenticatedSession&) = delete;

    // Completes while the trust of the handshake still holds; a denial closes
    // the session. Data ("controlOnly" false) also needs equal memberships
    // ("membership_outdated", which leaves the session open).
    QCoro::Task<SessionResult<void>> authorize(bool controlOnly = false);
    // Sends a message of this session; completes once it is written.
    QCoro::Task<SessionResult<void>> send(QString kind, corvel::sync::CanonicalMap body,
                                          QString request);
    // The next valid message of the peer.
    QCoro::Task<SessionResult<corvel::sync::WireMessage>> receive();
    // Applies a "membership_update" that receive() returned on this session, or
    // finds it current.
    QCoro::Task<SessionResult<void>> receiveMembership(corvel::sync::WireMessage message);
    // Records the error's code (unless a code is recorded) and closes.
    void reject(const SessionFailure& error);
    void close();

    // The session's own first failure code, else its frames', else none.
    std::optional<QString> failureCode() const;
    QString environment() const;
    bool membershipMatches() const;
    SessionEvent done() const;
    bool isClosed() const { return closed_; }

    const QString& peerDevice() const { return parameters_.peerDevice; }
    // The device this side was authenticated as.
    const QString& localDevice() const { return parameters_.snapshot.identity.device; }
    const QString& sessionId() const { return parameters_.session; }
    const QString& peerMembershipHash() const { return parameters_.peerMembershipHash; }
    const QSet<QString>& capabilities() const { return capabilities_; }
    const std::shared_ptr<SessionFrames>& frames() const { return parameters_.frames; }

private:
    enum class KindClass { refused, control, data };

    explicit AuthenticatedSession(Parameters parameters);
    void start();
    KindClass kindClass(const QString& kind) const;
    SessionFailure deny(const QString& code);
    bool framesFailed() const;
    void trustChanged();
    QCoro::Task<SessionResult<void>> sendGuarded(bool control, QString request,
                                                 corvel::sync::CanonicalMap message);
    QCoro::Task<SessionResult<corvel::sync::WireMessage>> receiveGuarded();
    QCoro::Task<SessionResult<void>> applyGuarded(corvel::sync::WireMessage message);
    // Takes a request id for one direction: "replay" for a repeat, and for a full
    // set the end of the session, as at its expiry.
    SessionResult<void> takeRequest(QSet<QString>& ids, const QString& request);

    Parameters parameters_;
    QSet<QString> capabilities_;
    QSet<QString> received_;
    QSet<QString> sent_;
    QSet<QString> pendingMemberships_;
    std::unique_ptr<SessionTimer> expiry_;
    bool closed_ = false;
    std::optional<QString> failureCode_;
    std::optional<int> listener_;
};

}  // namespace brimwell::desktop::sessions
