#pragma once

#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_failure.h"
#include "corvel_workflows/sync_replica/replica_link.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvel::sync {
class WireMessage;
}
namespace corvel::workflows {
class SyncReplica;
}

namespace brimwell::desktop::sessions {

class AuthenticatedSession;

// One authenticated session as a request/response channel: requests of this
// desktop wait for the peer's matching reply (at most 16 at a time, each with
// a reply time-out that closes the session), and the peer's requests (at most
// 4 at a time) are answered through the replica slot or the control routing.
// Every frame of the link is written in the order it was queued. Once the
// session ends and every answer is written, the link has drained.
class SessionReplicaLink final : public corvel::workflows::ReplicaReceiptLink,
                                 public std::enable_shared_from_this<SessionReplicaLink> {
public:
    static constexpr qsizetype kMaxOutstanding = 16;
    static constexpr int kMaxActive = 4;
    static constexpr std::int64_t kDefaultTimeoutMs = 10'000;
    static constexpr std::int64_t kTransferTimeoutMs = 30'000;
    static constexpr std::int64_t kDatasetTimeoutMs = 120'000;

    using Failure = corvel::workflows::ReplicaLinkFailure;
    template <typename T>
    using Result = corvel::workflows::ReplicaLinkResult<T>;
    using ReplicaHook = std::function<std::shared_ptr<corvel::workflows::SyncReplica>()>;
    using ControlHook = std::function<QCoro::Task<Result<corvel::base::JsonObject>>(
        QString peer, QString command, corvel::base::JsonObject payload)>;
    using ReadinessHook = std::function<QCoro::Task<Result<bool>>()>;

    struct Hooks {
        ReplicaHook replica;
        ControlHook control;
        ReadinessHook readiness;
        // The device the session was authenticated as.
        QString localDevice;
        std::shared_ptr<SessionClock> clock = systemSessionClock();
    };

    // Starts reading at once.
    static std::shared_ptr<SessionReplicaLink> create(std::shared_ptr<AuthenticatedSession> session,
                                                      Hooks hooks);
    ~SessionReplicaLink() override;

    QString peer() const override;
    QCoro::Task<Result<corvel::base::JsonObject>> request(QString kind,
                                                          corvel::base::JsonObject body) override;
    bool supportsRecordReceipts() const override;
    QCoro::Task<Result<corvel::base::JsonObject>> sendReceipt(ReceiptBuilder build) override;
    // Closes the session; the link then drains.
    void close() override;

    // Completes once the link reads no more, answers nothing and wrote every frame.
    SessionEvent drained() const { return drained_; }
    const std::shared_ptr<AuthenticatedSession>& session() const { return session_; }
    // The session is open and its frames have not failed.
    bool live() const;

private:
    struct Pending;
    struct Reply {
        QString kind;
        corvel::base::JsonObject body;
    };

    SessionReplicaLink(std::shared_ptr<AuthenticatedSession> session, Hooks hooks);
    bool has(const char* capability) const;
    Result<corvel::base::JsonObject> sendingGates(const QString& kind,
                                                  corvel::base::JsonObject body) const;
    QCoro::Task<Result<corvel::base::JsonObject>> send(
        QString kind, corvel::base::JsonObject body,
        std::function<Result<corvel::base::JsonObject>(const QString& request)> build);
    QCoro::Task<SessionResult<void>> enqueue(QString kind, corvel::base::JsonObject body,
                                             QString request);
    QCoro::Task<void> readLoop();
    QCoro::Task<void> answer(corvel::sync::WireMessage message);
    QCoro::Task<Result<Reply>> reply(corvel::sync::WireMessage message);
    QCoro::Task<Result<Reply>> dispatch(corvel::sync::WireMessage message);
    QCoro::Task<void> completeDrain();
    void settle(const QString& request, Result<corvel::base::JsonObject> result);
    Failure closedFailure() const;
    void drainCheck();

    std::shared_ptr<AuthenticatedSession> session_;
    Hooks hooks_;
    QHash<QString, std::shared_ptr<Pending>> outstanding_;
    SessionEvent sendTail_;
    int active_ = 0;
    bool reading_ = true;
    bool drainedFlag_ = false;
    SessionEvent drained_;
};

}  // namespace brimwell::desktop::sessions
