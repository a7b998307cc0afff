#include "brimwell_desktop/sessions/session_server.h"

#include "brimwell_desktop/pairing/session_identity.h"
#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_codec.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/wire/capabilities.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <utility>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using corvel::sync::WireMessage;

namespace {

constexpr char kServerMeshCapability[] = "peer_mesh_v1";
constexpr qsizetype kServerRejectionDrainLimit = 128;

const QStringList kServerRetirementKeys{QStringLiteral("kind"), QStringLiteral("request")};
const QStringList kServerHealthKeys{QStringLiteral("kind"), QStringLiteral("body"),
                                    QStringLiteral("signature")};
const QStringList kServerHealthBodyKeys{QStringLiteral("device"), QStringLiteral("tls_binding")};

bool serverHasExactKeys(const CanonicalMap& map, const QStringList& keys) {
    if (map.size() != keys.size()) {
        return false;
    }
    for (const QString& key : keys) {
        if (!map.contains(key)) {
            return false;
        }
    }
    return true;
}

bool serverIsHex64(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// This desktop runs on Linux; a provider that knows nothing reports just that.
ConnectionHealth serverDefaultHealth() {
    ConnectionHealth health;
    health.platform = QStringLiteral("linux");
    return health;
}

void serverDestroySocket(std::unique_ptr<QSslSocket> socket) {
    socket->disconnect();
    socket->abort();
    socket.release()->deleteLater();
}

}  // namespace

// One connection from admission until its handling ends.
struct SessionServer::Handling {
    std::shared_ptr<SessionFrames> frames;
    trust::TrustSnapshot snapshot;
    CanonicalMap proof;
    QString clientNonce;
    std::shared_ptr<AuthenticatedSession> session;
    bool inHandshake = true;
};

std::shared_ptr<SessionServer> SessionServer::create(
    std::shared_ptr<trust::TrustRepository> repository, QStringList offered, HealthProvider health,
    SessionHandler handler, QStringList required, Options options) {
    return std::shared_ptr<SessionServer>(
        new SessionServer(std::move(repository), std::move(offered), std::move(health),
                          std::move(handler), std::move(required), std::move(options)));
}

SessionServer::SessionServer(std::shared_ptr<trust::TrustRepository> repository,
                             QStringList offered, HealthProvider health, SessionHandler handler,
                             QStringList required, Options options)
    : repository_(std::move(repository)),
      offered_(std::move(offered)),
      required_(std::move(required)),
      health_(std::move(health)),
      handler_(std::move(handler)),
      options_(std::move(options)),
      replayGuard_(options_.clock) {}

SessionServer::~SessionServer() {
    closeNow();
}

quint16 SessionServer::port() const {
    return listener_ ? listener_->serverPort() : 0;
}

SessionResult<void> SessionServer::start(pairing::SessionIdentity identity) {
    const QByteArray certificate = identity.certificate();
    QSslKey key(identity.privateKey(), QSsl::Ec, QSsl::Pem);
    identity.wipePrivateKey();
    if (closed_ || started_) {
        return sessionFailure("invalid_state");
    }
    auto snapshot = repository_->snapshot();
    if (!snapshot || !snapshot->locallyAdmitted()) {
        return sessionFailure("enrollment_required");
    }
    certificatePin_ = certificatePin(identity.der());

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_3OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setCaCertificates({});
    config.setLocalCertificateChain(QSslCertificate::fromData(certificate, QSsl::Pem));
    config.setPrivateKey(key);
    config.setAllowedNextProtocols({QByteArray(kSessionWire)});

    auto listener = std::make_unique<QSslServer>();
    listener->setSslConfiguration(config);
    listener->setListenBacklogSize(kListenBacklog);
    if (!listener->listen(QHostAddress::AnyIPv4, options_.port)) {
        return sessionFailure(SessionFailure::Kind::socket, listener->errorString());
    }
    const std::weak_ptr<SessionServer> weak = weak_from_this();
    QObject::connect(listener.get(), &QTcpServer::pendingConnectionAvailable, listener.get(),
                     [weak] {
                         if (auto self = weak.lock()) {
                             self->admitPending();
                         }
                     });
    // A failed TLS handshake of one connection is that connection's affair; an
    // error of the listening socket itself ends the server.
    QObject::connect(listener.get(), &QTcpServer::acceptError, listener.get(), [weak] {
        if (auto self = weak.lock()) {
            self->closeNow();
        }
    });
    listener_ = std::move(listener);
    started_ = true;
    return {};
}

void SessionServer::admitPending() {
    while (listener_ && listener_->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(listener_->nextPendingConnection());
        if (!socket) {
            continue;
        }
        socket->setParent(nullptr);
        admit(std::unique_ptr<QSslSocket>(socket));
    }
}

void SessionServer::admit(std::unique_ptr<QSslSocket> socket) {
    const bool processRoom = options_.admission->hasRoom();
    const bool admitted =
        processRoom && !closed_ && open_.size() < static_cast<std::size_t>(kMaxOpenConnections) &&
        handshakes_ < kMaxHandshakes &&
        socket->sslConfiguration().nextNegotiatedProtocol() == QByteArray(kSessionWire);
    if (!admitted) {
        serverDestroySocket(std::move(socket));
        return;
    }
    options_.admission->admit();
    ++handshakes_;
    ++runningAccepts_;
    auto frames = SessionFrames::create(std::move(socket), options_.clock);
    open_.insert(frames);
    runAccept(std::move(frames));
}

QCoro::Task<void> SessionServer::runAccept(std::shared_ptr<SessionFrames> frames) {
    const auto self = shared_from_this();
    auto handling = std::make_shared<Handling>();
    handling->frames = std::move(frames);
    co_await accept(handling);
    --runningAccepts_;
    if (closed_ && runningAccepts_ == 0) {
        drained_.complete();
    }
}

void SessionServer::endHandshake(Handling& handling) {
    if (!handling.inHandshake) {
        return;
    }
    handling.inHandshake = false;
    --handshakes_;
    options_.admission->handshakeEnded();
}

QCoro::Task<void> SessionServer::accept(std::shared_ptr<Handling> handling) {
    const std::shared_ptr<SessionFrames> frames = handling->frames;
    const auto outcome = co_await handshake(handling);
    if (!outcome) {
        // Every refusal looks the same to the peer; the extra read gives it time
        // to take the rejection before the connection goes.
        if (!frames->failure()) {
            const CanonicalMap rejection{{"rejected", "authentication_or_compatibility"}};
            if (co_await frames->write(rejection)) {
                co_await frames->read(std::nullopt, kServerRejectionDrainLimit);
            }
        }
    } else if (*outcome) {
        endHandshake(*handling);
        const auto session = handling->session;
        if (!session->isClosed() && !frames->failure() && !closed_) {
            co_await handler_(session);
        }
    }
    if (handling->session) {
        handling->session->close();
    }
    frames->close();
    endHandshake(*handling);
    open_.erase(frames);
}

QCoro::Task<SessionResult<bool>> SessionServer::handshake(std::shared_ptr<Handling> handling) {
    const std::shared_ptr<SessionFrames> frames = handling->frames;
    auto snapshot = repository_->snapshot();
    if (!snapshot || closed_ || !snapshot->locallyAdmitted()) {
        co_return sessionFailure("peer_not_trusted");
    }
    handling->snapshot = *snapshot;

    auto probe = co_await frames->read(std::nullopt, kProbeLimit);
    BRIMWELL_SESSION_CO_TRY(probe);
    BRIMWELL_SESSION_CO_TRY(corvel::sync::validateWireType(u"session_probe", *probe));
    if (trust::canonicalText(*probe, "wire") != QLatin1StringView(kSessionWire)) {
        co_return sessionFailure("wrong_wire");
    }
    handling->clientNonce = trust::canonicalText(*probe, "client_nonce");
    handling->proof =
        endpointProofValue(snapshot->membership->environment(), handling->clientNonce,
                           certificatePin_, snapshot->identity.device, trust::randomTrustId());
    auto proofSignature =
        repository_->signIdentityProof(QStringLiteral("session_endpoint"), handling->proof);
    BRIMWELL_SESSION_CO_TRY(proofSignature);
    // (Maps are built before a co_await: GCC 12 cannot keep an initializer
    // list's array alive across a suspension.)
    CanonicalMap signedProof{{"proof", handling->proof}, {"signature", *proofSignature}};
    BRIMWELL_SESSION_CO_TRY(co_await frames->write(std::move(signedProof)));

    auto message = co_await frames->read(std::nullopt,
                                         offered_.contains(QLatin1StringView(kServerMeshCapability))
                                             ? kMeshIntroductionLimit
                                             : kHelloLimit);
    BRIMWELL_SESSION_CO_TRY(message);
    const QString kind = trust::canonicalText(*message, "kind");
    if (kind == u"connection_health") {
        BRIMWELL_SESSION_CO_TRY(co_await answerHealth(handling, *message));
        co_return false;
    }
    if (kind == u"desktop_retirement") {
        if (!serverHasExactKeys(*message, kServerRetirementKeys)) {
            co_return sessionFailure(SessionFailure::Kind::protocol,
                                     QStringLiteral("unknown_or_missing_field"));
        }
        co_return sessionFailure("incompatible");
    }
    auto decoded = co_await prepareSessionMessage(*message);
    BRIMWELL_SESSION_CO_TRY(decoded);
    CanonicalMap hello = *message;
    if (decoded->kind() == corvel::sync::MessageKind::meshIntroduction) {
        auto inner = co_await introduce(handling, *message);
        BRIMWELL_SESSION_CO_TRY(inner);
        hello = std::move(*inner);
        auto fresh = repository_->snapshot();
        BRIMWELL_SESSION_CO_TRY(fresh);
        handling->snapshot = *fresh;
    }

    const trust::TrustSnapshot& current = handling->snapshot;
    const QString sender = trust::canonicalText(hello, "sender");
    const CanonicalMap* member = current.membership ? current.membership->member(sender) : nullptr;
    if (!member) {
        co_return sessionFailure("peer_not_trusted");
    }
    const QString publicKey = trust::canonicalText(*member, "public_key");
    auto clientHello = co_await verifyHello(repository_, current, sender, publicKey, hello,
                                            handling->proof, handling->clientNonce);
    BRIMWELL_SESSION_CO_TRY(clientHello);
    BRIMWELL_SESSION_CO_TRY(
        replayGuard_.accept(sender, trust::canonicalText(clientHello->body(), "nonce")));
    auto serverHello = co_await makeHello(repository_, current, handling->proof, offered_,
                                          sessionNonce(), clientHello->request(), required_);
    BRIMWELL_SESSION_CO_TRY(serverHello);
    auto capabilities =
        corvel::sync::negotiateCapabilities(serverHello->body(), clientHello->body());
    BRIMWELL_SESSION_CO_TRY(capabilities);
    handling->session = AuthenticatedSession::create(
        {*capabilities, frames, clientHello->request(),
         trust::canonicalText(handling->proof, "session"), current, sender, publicKey,
         trust::canonicalText(clientHello->body(), "membership_hash"), repository_,
         options_.clock});
    BRIMWELL_SESSION_CO_TRY(co_await handling->session->authorize(true));
    BRIMWELL_SESSION_CO_TRY(co_await frames->write(serverHello->envelope()));
    co_return true;
}

QCoro::Task<SessionResult<void>> SessionServer::answerHealth(std::shared_ptr<Handling> handling,
                                                             CanonicalMap request) {
    const CanonicalMap body = trust::canonicalObject(request, "body");
    if (!serverHasExactKeys(request, kServerHealthKeys) ||
        !request.value(QStringLiteral("body")).isObject() ||
        !serverHasExactKeys(body, kServerHealthBodyKeys)) {
        co_return sessionFailure(SessionFailure::Kind::protocol,
                                 QStringLiteral("unknown_or_missing_field"));
    }
    const QString device = trust::canonicalText(body, "device");
    if (!serverIsHex64(device)) {
        co_return sessionFailure(SessionFailure::Kind::protocol, QStringLiteral("invalid_digest"));
    }
    const trust::TrustSnapshot& snapshot = handling->snapshot;
    const CanonicalMap* member = snapshot.membership->member(device);
    const auto binding = sessionBinding(handling->proof);
    if (!member || !binding || trust::canonicalText(body, "tls_binding") != *binding) {
        co_return sessionFailure("peer_not_trusted");
    }
    const QString publicKey = trust::canonicalText(*member, "public_key");
    auto verified = repository_->verifyPeer(device, publicKey, QStringLiteral("connection_health"),
                                            body, trust::canonicalText(request, "signature"));
    if (!verified || !*verified) {
        co_return sessionFailure("peer_not_trusted");
    }
    std::optional<ConnectionHealth> status;
    if (health_) {
        status = co_await health_(device);
    }
    const ConnectionHealth reported = status ? *status : serverDefaultHealth();
    BRIMWELL_SESSION_CO_TRY(repository_->requirePeer(device, publicKey));
    if (closed_) {
        co_return sessionFailure("server_closed");
    }
    auto requestDigest = corvel::sync::contentDigest(u"connection_health", body);
    BRIMWELL_SESSION_CO_TRY(requestDigest);
    const CanonicalMap answer{{"request", *requestDigest}, {"status", reported.toWire()}};
    auto signature = repository_->signIdentityProof(QStringLiteral("connection_health"), answer);
    BRIMWELL_SESSION_CO_TRY(signature);
    CanonicalMap signedAnswer{{"body", answer}, {"signature", *signature}};
    BRIMWELL_SESSION_CO_TRY(co_await handling->frames->write(std::move(signedAnswer)));
    co_return {};
}

QCoro::Task<SessionResult<CanonicalMap>> SessionServer::introduce(
    std::shared_ptr<Handling> handling, CanonicalMap introduction) {
    if (!offered_.contains(QLatin1StringView(kServerMeshCapability))) {
        co_return sessionFailure("incompatible");
    }
    const CanonicalMap body = trust::canonicalObject(introduction, "body");
    QList<QByteArray> received;
    for (const CanonicalValue& entry : trust::canonicalList(body, "chain")) {
        auto bytes = corvel::sync::canonicalBytes(entry);
        BRIMWELL_SESSION_CO_TRY(bytes);
        received.append(*bytes);
    }
    const QList<QByteArray> local = handling->snapshot.membership->chain();
    const bool behind = !received.isEmpty() && received.size() < local.size() &&
                        std::equal(received.begin(), received.end(), local.begin());
    std::optional<trust::VerifiedMembership> preview;
    QString peerDigest;
    if (behind) {
        const CanonicalValue last = trust::canonicalList(body, "chain").constLast();
        const CanonicalMap* lastMap = last.toObject();
        auto digest = corvel::sync::contentDigest(
            u"membership", lastMap ? lastMap->value(QStringLiteral("record")) : CanonicalValue());
        BRIMWELL_SESSION_CO_TRY(digest);
        peerDigest = *digest;
    } else {
        auto previewed = repository_->previewMembership(received);
        BRIMWELL_SESSION_CO_TRY(previewed);
        peerDigest = previewed->digest();
        preview.emplace(std::move(*previewed));
    }
    const trust::VerifiedMembership& chosen = preview ? *preview : *handling->snapshot.membership;

    const CanonicalValue helloValue = body.value(QStringLiteral("hello"));
    const CanonicalMap hello = helloValue.toObject() ? *helloValue.toObject() : CanonicalMap{};
    auto decoded = co_await prepareSessionMessage(hello);
    BRIMWELL_SESSION_CO_TRY(decoded);
    const WireMessage& inner = *decoded;
    const CanonicalMap* member = chosen.member(inner.sender());
    const auto binding = sessionBinding(handling->proof);
    const bool matches =
        member && trust::canonicalText(*member, "state") == u"active" &&
        inner.kindName() == u"hello" &&
        inner.sender() == trust::canonicalText(introduction, "sender") &&
        inner.request() == trust::canonicalText(introduction, "request") &&
        inner.environment() == trust::canonicalText(introduction, "environment") &&
        inner.channel() == trust::canonicalText(introduction, "channel") &&
        inner.session() == trust::canonicalText(introduction, "session") &&
        inner.environment() == handling->snapshot.membership->environment() &&
        inner.channel() == QLatin1StringView(kSessionChannel) &&
        inner.session() == trust::canonicalText(handling->proof, "session") &&
        trust::canonicalText(inner.body(), "nonce") == handling->clientNonce && binding &&
        trust::canonicalText(inner.body(), "tls_binding") == *binding &&
        trust::canonicalText(inner.body(), "membership_hash") == peerDigest &&
        repository_->crypto()->verify(trust::canonicalText(*member, "public_key"), u"hello",
                                      unsignedHello(inner.envelope()),
                                      trust::canonicalText(inner.body(), "signature"));
    if (!matches) {
        co_return sessionFailure("hello_not_authenticated");
    }
    if (!behind) {
        BRIMWELL_SESSION_CO_TRY(repository_->applyMembership(received));
    }
    co_return inner.envelope();
}

void SessionServer::closeNow() {
    if (closed_) {
        return;
    }
    closed_ = true;
    const auto open = open_;
    for (const auto& frames : open) {
        frames->close();
    }
    if (listener_) {
        listener_->disconnect();
        listener_->close();
        listener_.release()->deleteLater();
    }
    if (runningAccepts_ == 0) {
        drained_.complete();
    }
}

QCoro::Task<void> SessionServer::close() {
    const auto self = shared_from_this();
    closeNow();
    co_await drained_;
}

}  // namespace brimwell::desktop::sessions
