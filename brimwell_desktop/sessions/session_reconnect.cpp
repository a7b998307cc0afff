#include "brimwell_desktop/sessions/session_reconnect.h"

#include "brimwell_desktop/sessions/authenticated_session.h"
#include "corvel_base/crypto/secure_random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brimwell::desktop::sessions {

struct SessionReconnect::Status : PeerConnectionStatus {};

SessionReconnect::RandomSource SessionReconnect::secureRandom() {
    return [] {
        const QByteArray bytes = corvel::base::secureRandomBytes(sizeof(std::uint64_t));
        std::uint64_t value = 0;
        std::memcpy(&value, bytes.constData(), sizeof(value));
        // 53 random bits: every value is exact as a double and below 1.
        return static_cast<double>(value >> 11) / static_cast<double>(std::uint64_t{1} << 53);
    };
}

std::shared_ptr<SessionReconnect> SessionReconnect::create(ConnectFunction connect,
                                                           std::shared_ptr<SessionClock> clock,
                                                           RandomSource random) {
    return std::shared_ptr<SessionReconnect>(
        new SessionReconnect(std::move(connect), std::move(clock), std::move(random)));
}

SessionReconnect::SessionReconnect(ConnectFunction connect, std::shared_ptr<SessionClock> clock,
                                   RandomSource random)
    : connect_(std::move(connect)), clock_(std::move(clock)), random_(std::move(random)) {}

SessionReconnect::~SessionReconnect() = default;

trust::TrustResult<void> SessionReconnect::setRoutes(
    const QString& device, const QList<pairing::PairingEndpoint>& routes) {
    if (disposed_) {
        return {};
    }
    if (routes.isEmpty() || routes.size() > kMaxRoutes) {
        return trust::trustFailure("invalid_route");
    }
    remove(device);
    auto status = std::make_shared<Status>();
    status->device = device;
    status->routes = routes;
    statuses_.append(std::move(status));
    tick();
    return {};
}

void SessionReconnect::remove(const QString& device) {
    const auto found = std::find_if(statuses_.begin(), statuses_.end(),
                                    [&](const auto& status) { return status->device == device; });
    if (found == statuses_.end()) {
        return;
    }
    const std::shared_ptr<Status> status = *found;
    statuses_.erase(found);
    ++status->generation;
    if (status->session) {
        status->session->close();
    }
    if (!disposed_) {
        changed();
    }
}

void SessionReconnect::recover(bool manual) {
    if (disposed_) {
        return;
    }
    for (const auto& status : statuses_) {
        if (status->state == PeerConnectionState::needsAttention && !manual) {
            continue;
        }
        ++status->generation;
        if (status->session && !status->session->isClosed()) {
            status->session->close();
        }
        status->session.reset();
        status->state = PeerConnectionState::waiting;
        status->nextAttemptMs = clock_->elapsedMs();
    }
    tick();
}

void SessionReconnect::tick() {
    if (disposed_) {
        return;
    }
    // An attempt may finish at once and change the list while it is walked.
    const QList<std::shared_ptr<Status>> statuses = statuses_;
    for (const auto& status : statuses) {
        if (disposed_) {
            return;
        }
        if (holds(status) && !status->attempting && status->state == PeerConnectionState::waiting &&
            clock_->elapsedMs() >= status->nextAttemptMs) {
            attempt(status);
        }
    }
}

QList<PeerConnectionStatus> SessionReconnect::peers() const {
    QList<PeerConnectionStatus> copies;
    for (const auto& status : statuses_) {
        copies.append(*status);
    }
    return copies;
}

void SessionReconnect::dispose() {
    disposed_ = true;
    const QList<std::shared_ptr<Status>> statuses = std::move(statuses_);
    statuses_.clear();
    for (const auto& status : statuses) {
        ++status->generation;
        if (status->session && !status->session->isClosed()) {
            status->session->close();
        }
    }
    listeners_.clear();
}

int SessionReconnect::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void SessionReconnect::removeListener(int id) {
    listeners_.erase(id);
}

bool SessionReconnect::holds(const std::shared_ptr<Status>& status) const {
    return statuses_.contains(status);
}

bool SessionReconnect::current(const std::shared_ptr<Status>& status,
                               std::uint64_t generation) const {
    return !disposed_ && holds(status) && status->generation == generation;
}

void SessionReconnect::retry(Status& status) {
    status.failures = std::min(status.failures + 1, kMaxFailures);
    const double base = std::ldexp(1'000.0, status.failures - 1);
    const double r = std::clamp(random_(), 0.0, 1.0);
    const double factor = 0.8 + 0.4 * r;
    const std::int64_t delay =
        std::clamp<std::int64_t>(std::llround(base * factor), kMinDelayMs, kMaxDelayMs);
    status.nextAttemptMs = clock_->elapsedMs() + delay;
    status.state = PeerConnectionState::waiting;
}

QCoro::Task<void> SessionReconnect::attempt(std::shared_ptr<Status> status) {
    const auto self = shared_from_this();
    status->attempting = true;
    const std::uint64_t generation = status->generation;
    status->state = PeerConnectionState::connecting;
    changed();

    auto outcome = co_await connect_(status->device, status->routes);
    std::optional<QString> failure;
    if (outcome) {
        std::shared_ptr<AuthenticatedSession> session = std::move(outcome->session);
        if (!current(status, generation)) {
            if (session) {
                session->close();
            }
        } else if (!session || session->isClosed() || session->failureCode().has_value()) {
            if (session) {
                session->close();
            }
            failure = QStringLiteral("unreachable");
        } else {
            status->session = session;
            status->state = PeerConnectionState::connected;
            status->failures = 0;
            watchSession(status, generation, std::move(session));
        }
    } else if (current(status, generation)) {
        failure =
            outcome.error().isTrust() ? outcome.error().code : QStringLiteral("protocol_rejected");
    }
    if (failure) {
        if (*failure == u"unreachable") {
            retry(*status);
        } else {
            status->state = PeerConnectionState::needsAttention;
        }
    }

    status->attempting = false;
    if (!disposed_ && holds(status)) {
        changed();
        if (status->generation != generation) {
            tick();
        }
    }
}

QCoro::Task<void> SessionReconnect::watchSession(std::shared_ptr<Status> status,
                                                 std::uint64_t generation,
                                                 std::shared_ptr<AuthenticatedSession> session) {
    const std::weak_ptr<SessionReconnect> weak = weak_from_this();
    co_await session->done();
    const auto self = weak.lock();
    if (!self || !current(status, generation) || status->session != session) {
        co_return;
    }
    status->session.reset();
    const std::optional<QString> code = session->failureCode();
    if (!code || *code == u"unreachable" || *code == u"session_closed") {
        retry(*status);
    } else {
        status->state = PeerConnectionState::needsAttention;
    }
    changed();
}

void SessionReconnect::changed() {
    if (disposed_) {
        return;
    }
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (listeners_.contains(id)) {
            listener();
        }
    }
}

}  // namespace brimwell::desktop::sessions
