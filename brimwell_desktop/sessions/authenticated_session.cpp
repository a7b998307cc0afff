#include "brimwell_desktop/sessions/authenticated_session.h"

#include "brimwell_desktop/sessions/session_codec.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/wire/message_kind.h"

#include <utility>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using corvel::sync::WireMessage;

namespace {

// Closes the session once its frames close; holds only a weak reference, so a
// session that goes away first closes its frames and ends this wait.
QCoro::Task<void> closeSessionWithFrames(std::weak_ptr<AuthenticatedSession> weak,
                                         SessionEvent closed) {
    co_await closed;
    if (auto session = weak.lock()) {
        session->close();
    }
}

}  // namespace

std::shared_ptr<AuthenticatedSession> AuthenticatedSession::create(Parameters parameters) {
    std::shared_ptr<AuthenticatedSession> session(new AuthenticatedSession(std::move(parameters)));
    session->start();
    return session;
}

AuthenticatedSession::AuthenticatedSession(Parameters parameters)
    : parameters_(std::move(parameters)),
      capabilities_(parameters_.capabilities.begin(), parameters_.capabilities.end()) {
    received_.insert(parameters_.helloRequest);
    sent_.insert(parameters_.helloRequest);
}

AuthenticatedSession::~AuthenticatedSession() {
    close();
}

void AuthenticatedSession::start() {
    const std::weak_ptr<AuthenticatedSession> weak = weak_from_this();
    listener_ = parameters_.repository->addListener([weak] {
        if (auto session = weak.lock()) {
            session->trustChanged();
        }
    });
    expiry_ = parameters_.clock->start(kLifetimeMs, [weak] {
        if (auto session = weak.lock()) {
            session->close();
        }
    });
    closeSessionWithFrames(weak, parameters_.frames->closed());
}

std::optional<QString> AuthenticatedSession::failureCode() const {
    if (failureCode_) {
        return failureCode_;
    }
    if (const auto& failure = parameters_.frames->failure()) {
        return failure->code;
    }
    return std::nullopt;
}

QString AuthenticatedSession::environment() const {
    return parameters_.snapshot.membership ? parameters_.snapshot.membership->environment()
                                           : QString();
}

bool AuthenticatedSession::membershipMatches() const {
    return parameters_.snapshot.membership &&
           parameters_.snapshot.membership->digest() == parameters_.peerMembershipHash;
}

SessionEvent AuthenticatedSession::done() const {
    return parameters_.frames->closed();
}

bool AuthenticatedSession::framesFailed() const {
    return parameters_.frames->failure().has_value();
}

AuthenticatedSession::KindClass AuthenticatedSession::kindClass(const QString& kind) const {
    if (!corvel::sync::parseMessageKind(kind) || kind == u"hello" || kind == u"mesh_introduction" ||
        kind.startsWith(u"enroll_")) {
        return KindClass::refused;
    }
    if (kind == u"membership_update" || kind == u"error" ||
        ((kind == u"mesh_request" || kind == u"mesh_response") &&
         capabilities_.contains(QStringLiteral("peer_mesh_v1")))) {
        return KindClass::control;
    }
    return KindClass::data;
}

void AuthenticatedSession::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (listener_) {
        parameters_.repository->removeListener(*std::exchange(listener_, std::nullopt));
    }
    expiry_.reset();
    parameters_.frames->close();
}

void AuthenticatedSession::trustChanged() {
    if (!failureCode_) {
        failureCode_ = QStringLiteral("trust_changed");
    }
    close();
}

void AuthenticatedSession::reject(const SessionFailure& error) {
    if (!failureCode_) {
        if (const auto& failure = parameters_.frames->failure()) {
            failureCode_ = failure->code;
        } else {
            failureCode_ = error.isTrust() ? error.code : QStringLiteral("protocol_rejected");
        }
    }
    close();
}

SessionFailure AuthenticatedSession::deny(const QString& code) {
    const std::optional<QString> current = failureCode();
    if (!current || *current == u"unreachable" || *current == u"session_closed") {
        failureCode_ = code;
    }
    if (!failureCode_) {
        failureCode_ = current.value_or(code);
    }
    close();
    return SessionFailure{SessionFailure::Kind::trust, *failureCode_};
}

QCoro::Task<SessionResult<void>> AuthenticatedSession::authorize(bool controlOnly) {
    const auto self = shared_from_this();
    if (closed_ || framesFailed()) {
        co_return sessionFailure("session_closed");
    }
    auto snapshot = parameters_.repository->snapshot();
    if (!snapshot) {
        co_return std::unexpected(deny(snapshot.error().code));
    }
    const trust::TrustSnapshot& held = parameters_.snapshot;
    if (snapshot->identity.device != held.identity.device) {
        co_return std::unexpected(deny(QStringLiteral("trust_changed")));
    }
    if (!snapshot->membership || !held.membership ||
        snapshot->membership->digest() != held.membership->digest()) {
        co_return std::unexpected(deny(QStringLiteral("trust_changed")));
    }
    const CanonicalMap* member = snapshot->membership->member(parameters_.peerDevice);
    if (!snapshot->locallyAdmitted() || !member ||
        trust::canonicalText(*member, "state") != u"active" ||
        trust::canonicalText(*member, "public_key") != parameters_.peerPublicKey) {
        co_return std::unexpected(deny(QStringLiteral("peer_not_trusted")));
    }
    if (closed_ || framesFailed()) {
        co_return std::unexpected(SessionFailure{
            SessionFailure::Kind::trust, failureCode().value_or(QStringLiteral("session_closed"))});
    }
    if (!controlOnly && !membershipMatches()) {
        co_return sessionFailure("membership_outdated");
    }
    co_return {};
}

SessionResult<void> AuthenticatedSession::takeRequest(QSet<QString>& ids, const QString& request) {
    if (ids.contains(request)) {
        return sessionFailure("replay");
    }
    if (ids.size() >= kRequestCapacity) {
        // A long transfer used up the ids of this session: end it as its expiry
        // would, so the peers simply connect again.
        close();
        return sessionFailure("transport_closed");
    }
    ids.insert(request);
    return {};
}

QCoro::Task<SessionResult<void>> AuthenticatedSession::send(QString kind, CanonicalMap body,
                                                            QString request) {
    const auto self = shared_from_this();
    const KindClass kinds = kindClass(kind);
    if (kinds == KindClass::refused) {
        co_return sessionFailure("invalid_session_kind");
    }
    CanonicalMap envelope{{"wire", kSessionWire},
                          {"channel", kSessionChannel},
                          {"environment", environment()},
                          {"sender", parameters_.snapshot.identity.device},
                          {"session", parameters_.session},
                          {"request", request},
                          {"kind", kind},
                          {"body", std::move(body)}};
    auto prepared = co_await prepareSessionMessage(std::move(envelope));
    BRIMWELL_SESSION_CO_TRY(prepared);
    auto sent = co_await sendGuarded(kinds == KindClass::control, request, prepared->envelope());
    if (!sent) {
        reject(sent.error());
        co_return std::unexpected(std::move(sent).error());
    }
    co_return {};
}

QCoro::Task<SessionResult<void>> AuthenticatedSession::sendGuarded(bool control, QString request,
                                                                   CanonicalMap message) {
    BRIMWELL_SESSION_CO_TRY(co_await authorize(control));
    BRIMWELL_SESSION_CO_TRY(takeRequest(sent_, request));
    BRIMWELL_SESSION_CO_TRY(co_await parameters_.frames->write(std::move(message)));
    co_return {};
}

QCoro::Task<SessionResult<WireMessage>> AuthenticatedSession::receive() {
    const auto self = shared_from_this();
    auto received = co_await receiveGuarded();
    if (!received) {
        reject(received.error());
    }
    co_return received;
}

QCoro::Task<SessionResult<WireMessage>> AuthenticatedSession::receiveGuarded() {
    BRIMWELL_SESSION_CO_TRY(co_await authorize(true));
    auto frame = co_await parameters_.frames->read(kLifetimeMs);
    BRIMWELL_SESSION_CO_TRY(frame);
    auto message = co_await prepareSessionMessage(std::move(*frame));
    BRIMWELL_SESSION_CO_TRY(message);
    const KindClass kinds = kindClass(message->kindName());
    if (kinds == KindClass::refused) {
        co_return sessionFailure("invalid_session_kind");
    }
    if (message->environment() != environment() ||
        message->channel() != QLatin1StringView(kSessionChannel) ||
        message->sender() != parameters_.peerDevice || message->session() != parameters_.session) {
        co_return sessionFailure("wrong_session_scope");
    }
    BRIMWELL_SESSION_CO_TRY(co_await authorize(kinds == KindClass::control));
    BRIMWELL_SESSION_CO_TRY(takeRequest(received_, message->request()));
    if (message->kind() == corvel::sync::MessageKind::membershipUpdate) {
        auto digest = corvel::sync::contentDigest(u"session_membership", message->envelope());
        BRIMWELL_SESSION_CO_TRY(digest);
        pendingMemberships_.insert(*digest);
    }
    co_return std::move(*message);
}

QCoro::Task<SessionResult<void>> AuthenticatedSession::receiveMembership(WireMessage message) {
    const auto self = shared_from_this();
    auto prepared = co_await prepareSessionMessage(message.envelope());
    BRIMWELL_SESSION_CO_TRY(prepared);
    auto applied = co_await applyGuarded(std::move(*prepared));
    if (!applied) {
        reject(applied.error());
    }
    co_return applied;
}

QCoro::Task<SessionResult<void>> AuthenticatedSession::applyGuarded(WireMessage message) {
    const auto digest = corvel::sync::contentDigest(u"session_membership", message.envelope());
    if (message.kind() != corvel::sync::MessageKind::membershipUpdate ||
        message.session() != parameters_.session || message.sender() != parameters_.peerDevice ||
        message.environment() != environment() ||
        message.channel() != QLatin1StringView(kSessionChannel) || !digest ||
        !pendingMemberships_.remove(*digest)) {
        co_return sessionFailure("invalid_membership_message");
    }
    BRIMWELL_SESSION_CO_TRY(co_await authorize(true));
    const CanonicalValue entry = message.body().value(QStringLiteral("membership"));
    auto entryBytes = corvel::sync::canonicalBytes(entry);
    BRIMWELL_SESSION_CO_TRY(entryBytes);
    auto current = parameters_.repository->snapshot();
    BRIMWELL_SESSION_CO_TRY(current);
    if (!current->membership) {
        co_return sessionFailure("enrollment_required");
    }
    const CanonicalMap* entryMap = entry.toObject();
    const auto entryDigest = corvel::sync::contentDigest(
        u"membership", entryMap ? entryMap->value(QStringLiteral("record")) : CanonicalValue());
    if (entryDigest && *entryDigest == current->membership->digest()) {
        co_return {};
    }
    QList<QByteArray> chain = current->membership->chain();
    chain.append(*entryBytes);
    BRIMWELL_SESSION_CO_TRY(parameters_.repository->applyMembership(chain));
    co_return {};
}

}  // namespace brimwell::desktop::sessions
