#include "brimwell_desktop/sessions/session_connector.h"

#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_codec.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/wire/capabilities.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>

#include <utility>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

namespace detail {

// The wait for one host look-up.
struct ConnectorLookup {
    SessionEvent done;
    QStringList addresses;
    bool failed = false;
};

}  // namespace detail

namespace {

constexpr char kConnectorMeshCapability[] = "peer_mesh_v1";

bool connectorUsableAddress(const QString& text) {
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    const quint32 first = address.toIPv4Address() >> 24;
    return first >= 1 && first <= 223;
}

QCoro::Task<SessionResult<ResolvedAddresses>> connectorResolve(SessionRoute route) {
    const QHostAddress literal(route.host);
    if (!literal.isNull()) {
        co_return ResolvedAddresses{{literal.toString()}};
    }
    auto lookup = std::make_shared<detail::ConnectorLookup>();
    QHostInfo::lookupHost(route.host, QCoreApplication::instance(),
                          [lookup](const QHostInfo& info) {
                              lookup->failed = info.error() != QHostInfo::NoError;
                              for (const QHostAddress& address : info.addresses()) {
                                  lookup->addresses.append(address.toString());
                              }
                              lookup->done.complete();
                          });
    co_await lookup->done;
    if (lookup->failed) {
        co_return sessionFailure("unresolved_route");
    }
    co_return ResolvedAddresses{lookup->addresses};
}

void connectorDiscard(std::unique_ptr<QSslSocket>& socket) {
    socket->abort();
    socket.release()->deleteLater();
}

bool connectorExactKeys(const CanonicalMap& map, const QStringList& keys) {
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

const QStringList kConnectorAnswerKeys{QStringLiteral("body"), QStringLiteral("signature")};
const QStringList kConnectorAnswerBodyKeys{QStringLiteral("request"), QStringLiteral("status")};

}  // namespace

// One TCP and TLS connection attempt that can be cancelled at any point.
struct SessionConnector::Attempt {
    QSslSocket* socket = nullptr;
    SessionEvent done;
    bool cancelled = false;
    bool timedOut = false;
    std::optional<SessionFailure> error;

    void cancel() {
        if (cancelled) {
            return;
        }
        cancelled = true;
        done.complete();
    }
};

struct SessionConnector::OpenedTls {
    std::shared_ptr<SessionFrames> frames;
};

QStringList SessionConnector::defaultCapabilities() {
    return {QStringLiteral("canonical_v1"),    QStringLiteral("membership_v1"),
            QStringLiteral("causal_units_v1"), QStringLiteral("full_manifest_v1"),
            QStringLiteral("blob_sha256_v1"),  QStringLiteral("schema61_content1")};
}

std::shared_ptr<SessionConnector> SessionConnector::create(
    std::shared_ptr<trust::TrustRepository> repository, std::optional<QStringList> capabilities,
    std::optional<QStringList> required) {
    return create(std::move(repository), std::move(capabilities), std::move(required), Options{});
}

std::shared_ptr<SessionConnector> SessionConnector::create(
    std::shared_ptr<trust::TrustRepository> repository, std::optional<QStringList> capabilities,
    std::optional<QStringList> required, Options options) {
    if (!options.resolve) {
        options.resolve = &connectorResolve;
    }
    return std::shared_ptr<SessionConnector>(
        new SessionConnector(std::move(repository), capabilities.value_or(defaultCapabilities()),
                             required.value_or(defaultCapabilities()), std::move(options)));
}

SessionConnector::SessionConnector(std::shared_ptr<trust::TrustRepository> repository,
                                   QStringList capabilities, QStringList required, Options options)
    : repository_(std::move(repository)),
      capabilities_(std::move(capabilities)),
      required_(std::move(required)),
      options_(std::move(options)),
      replayGuard_(options_.clock) {}

SessionConnector::~SessionConnector() {
    close();
}

void SessionConnector::close() {
    closed_ = true;
    for (const auto& attempt : std::exchange(attempts_, {})) {
        attempt->cancel();
    }
    for (const auto& frames : std::exchange(open_, {})) {
        frames->close();
    }
}

QCoro::Task<SessionResult<ConnectedSession>> SessionConnector::connect(QString peer,
                                                                       QList<SessionRoute> routes) {
    const auto self = shared_from_this();
    co_return co_await run(std::move(peer), std::move(routes), false);
}

QCoro::Task<SessionResult<ConnectionHealth>> SessionConnector::checkHealth(
    QString peer, QList<SessionRoute> routes) {
    const auto self = shared_from_this();
    const std::weak_ptr<SessionConnector> weak = self;
    const auto timedOut = std::make_shared<bool>(false);
    const std::function<void()> expire = [weak, timedOut] {
        *timedOut = true;
        if (auto connector = weak.lock()) {
            connector->close();
        }
    };
    auto limit = options_.clock->start(kHealthCheckTimeoutMs, expire);
    auto result = co_await run(std::move(peer), std::move(routes), true);
    limit.reset();
    close();
    if (*timedOut) {
        co_return sessionFailure(SessionFailure::Kind::timeout,
                                 QStringLiteral("Connection health check timed out"));
    }
    BRIMWELL_SESSION_CO_TRY(result);
    if (!lastHealth_) {
        co_return sessionFailure("invalid_health");
    }
    co_return *lastHealth_;
}

QCoro::Task<SessionResult<ConnectedSession>> SessionConnector::run(QString peer,
                                                                   QList<SessionRoute> routes,
                                                                   bool healthOnly) {
    if (closed_) {
        co_return sessionFailure("connector_closed");
    }
    if (routes.isEmpty() || routes.size() > kMaxRoutes) {
        co_return sessionFailure("invalid_route");
    }
    auto snapshot = repository_->snapshot();
    BRIMWELL_SESSION_CO_TRY(snapshot);
    const CanonicalMap* member =
        snapshot->membership ? snapshot->membership->member(peer) : nullptr;
    if (!member) {
        co_return sessionFailure("peer_not_trusted");
    }
    const QString publicKey = trust::canonicalText(*member, "public_key");
    BRIMWELL_SESSION_CO_TRY(repository_->requirePeer(peer, publicKey));

    for (const SessionRoute& route : routes) {
        auto resolved = co_await options_.resolve(route);
        if (!resolved) {
            continue;
        }
        QStringList usable;
        for (const QString& address : resolved->addresses) {
            if (connectorUsableAddress(address) && usable.size() < kMaxAddressesPerRoute) {
                usable.append(address);
            }
        }
        for (const QString& address : usable) {
            if (closed_) {
                co_return sessionFailure("connector_closed");
            }
            auto result = co_await attempt(peer, publicKey, address, route.port, healthOnly);
            if (result) {
                co_return result;
            }
            const SessionFailure& error = result.error();
            switch (error.kind) {
                case SessionFailure::Kind::socket:
                case SessionFailure::Kind::timeout:
                    continue;
                case SessionFailure::Kind::tlsHandshake:
                    co_return sessionFailure("tls_rejected");
                case SessionFailure::Kind::trust:
                    if (error.code == u"unreachable") {
                        continue;
                    }
                    co_return result;
                default:
                    co_return sessionFailure("protocol_rejected");
            }
        }
    }
    co_return sessionFailure("unreachable");
}

QCoro::Task<SessionResult<SessionConnector::OpenedTls>> SessionConnector::openTls(QString address,
                                                                                  quint16 port) {
    auto attempt = std::make_shared<Attempt>();
    attempts_.insert(attempt);
    auto socket = std::make_unique<QSslSocket>();
    attempt->socket = socket.get();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_3OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setCaCertificates({});
    config.setAllowedNextProtocols({QByteArray(kSessionWire)});
    socket->setSslConfiguration(config);
    QObject::connect(socket.get(), &QSslSocket::encrypted, socket.get(),
                     [attempt] { attempt->done.complete(); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, socket.get(),
                     [attempt](QAbstractSocket::SocketError error) {
                         if (!attempt->error) {
                             const bool tls = error == QAbstractSocket::SslHandshakeFailedError ||
                                              error == QAbstractSocket::SslInternalError ||
                                              error == QAbstractSocket::SslInvalidUserDataError;
                             attempt->error =
                                 SessionFailure{tls ? SessionFailure::Kind::tlsHandshake
                                                    : SessionFailure::Kind::socket,
                                                attempt->socket->errorString()};
                         }
                         attempt->done.complete();
                     });
    const std::function<void()> expire = [attempt] {
        attempt->timedOut = true;
        attempt->done.complete();
    };
    auto limit = options_.clock->start(kConnectTimeoutMs, expire);
    socket->connectToHostEncrypted(address, port);
    co_await attempt->done;
    limit.reset();
    attempts_.erase(attempt);
    socket->disconnect();
    if (attempt->cancelled || closed_) {
        connectorDiscard(socket);
        co_return sessionFailure("connector_closed");
    }
    if (attempt->error) {
        connectorDiscard(socket);
        co_return sessionFailure(*attempt->error);
    }
    if (attempt->timedOut || !socket->isEncrypted()) {
        connectorDiscard(socket);
        co_return sessionFailure(SessionFailure::Kind::timeout,
                                 QStringLiteral("TLS connection timed out"));
    }
    auto frames = SessionFrames::create(std::move(socket), options_.clock);
    open_.insert(frames);
    co_return OpenedTls{std::move(frames)};
}

QCoro::Task<SessionResult<ConnectedSession>> SessionConnector::attempt(
    QString peer, QString publicKey, QString address, quint16 port, bool healthOnly) {
    auto opened = co_await openTls(address, port);
    BRIMWELL_SESSION_CO_TRY(opened);
    const std::shared_ptr<SessionFrames> frames = opened->frames;
    auto result = co_await handshake(frames, peer, publicKey, healthOnly);
    if (!result || !result->session) {
        frames->close();
    }
    open_.erase(frames);
    co_return result;
}

QCoro::Task<SessionResult<ConnectedSession>> SessionConnector::handshake(
    std::shared_ptr<SessionFrames> frames, QString peer, QString publicKey, bool healthOnly) {
    if (closed_) {
        co_return sessionFailure("connector_closed");
    }
    if (frames->peerCertificate().isEmpty()) {
        co_return sessionFailure("missing_tls_certificate");
    }
    if (frames->selectedProtocol() != QLatin1StringView(kSessionWire)) {
        co_return sessionFailure("wrong_tls_protocol");
    }
    auto snapshot = repository_->snapshot();
    BRIMWELL_SESSION_CO_TRY(snapshot);
    const QString nonce = sessionNonce();
    CanonicalMap probe{{"wire", kSessionWire}, {"client_nonce", nonce}};
    BRIMWELL_SESSION_CO_TRY(co_await frames->write(std::move(probe)));
    auto signedProof = co_await frames->read(std::nullopt, kProofLimit);
    BRIMWELL_SESSION_CO_TRY(signedProof);
    BRIMWELL_SESSION_CO_TRY(
        co_await verifyEndpointProof(repository_, *snapshot, peer, publicKey, *signedProof, nonce,
                                     certificatePin(frames->peerCertificate())));
    if (closed_) {
        co_return sessionFailure("connector_closed");
    }
    const CanonicalMap proof = trust::canonicalObject(*signedProof, "proof");
    auto binding = sessionBinding(proof);
    BRIMWELL_SESSION_CO_TRY(binding);

    if (healthOnly) {
        const CanonicalMap body{{"device", snapshot->identity.device}, {"tls_binding", *binding}};
        auto signature = repository_->signIdentityProof(QStringLiteral("connection_health"), body);
        BRIMWELL_SESSION_CO_TRY(signature);
        CanonicalMap request{
            {"kind", "connection_health"}, {"body", body}, {"signature", *signature}};
        BRIMWELL_SESSION_CO_TRY(co_await frames->write(std::move(request)));
        auto answer = co_await frames->read(std::nullopt, kProofLimit);
        BRIMWELL_SESSION_CO_TRY(answer);
        const CanonicalMap answerBody = trust::canonicalObject(*answer, "body");
        if (!connectorExactKeys(*answer, kConnectorAnswerKeys) ||
            !answer->value(QStringLiteral("body")).isObject() ||
            !connectorExactKeys(answerBody, kConnectorAnswerBodyKeys)) {
            co_return sessionFailure(SessionFailure::Kind::protocol,
                                     QStringLiteral("unknown_or_missing_field"));
        }
        const auto requestDigest = corvel::sync::contentDigest(u"connection_health", body);
        auto verified =
            repository_->verifyPeer(peer, publicKey, QStringLiteral("connection_health"),
                                    answerBody, trust::canonicalText(*answer, "signature"));
        if (!requestDigest || trust::canonicalText(answerBody, "request") != *requestDigest ||
            !verified || !*verified) {
            co_return sessionFailure("invalid_health");
        }
        const CanonicalValue status = answerBody.value(QStringLiteral("status"));
        if (!status.isObject()) {
            co_return sessionFailure("invalid_health");
        }
        auto health = ConnectionHealth::fromWire(*status.toObject());
        BRIMWELL_SESSION_CO_TRY(health);
        lastHealth_ = *health;
        if (closed_) {
            co_return sessionFailure("connector_closed");
        }
        co_return ConnectedSession{};
    }

    const QString request = trust::randomTrustId();
    auto hello =
        co_await makeHello(repository_, *snapshot, proof, capabilities_, nonce, request, required_);
    BRIMWELL_SESSION_CO_TRY(hello);
    CanonicalMap outgoing = hello->envelope();
    if (capabilities_.contains(QLatin1StringView(kConnectorMeshCapability))) {
        CanonicalList chain;
        for (const QByteArray& element : snapshot->membership->chain()) {
            auto decoded = corvel::sync::decodeCanonical(element);
            BRIMWELL_SESSION_CO_TRY(decoded);
            chain.append(*decoded);
        }
        outgoing.insert(QStringLiteral("kind"), QStringLiteral("mesh_introduction"));
        outgoing.insert(QStringLiteral("body"),
                        CanonicalMap{{"chain", chain}, {"hello", hello->envelope()}});
    }
    BRIMWELL_SESSION_CO_TRY(co_await frames->write(std::move(outgoing)));
    auto answer = co_await frames->read(std::nullopt, kHelloLimit);
    BRIMWELL_SESSION_CO_TRY(answer);
    if (answer->size() == 1 &&
        trust::canonicalText(*answer, "rejected") == u"authentication_or_compatibility") {
        co_return sessionFailure("authentication_or_compatibility");
    }
    auto serverHello = co_await verifyHello(repository_, *snapshot, peer, publicKey, *answer, proof,
                                            std::nullopt, request);
    BRIMWELL_SESSION_CO_TRY(serverHello);
    BRIMWELL_SESSION_CO_TRY(
        replayGuard_.accept(peer, trust::canonicalText(serverHello->body(), "nonce")));
    auto capabilities = corvel::sync::negotiateCapabilities(hello->body(), serverHello->body());
    BRIMWELL_SESSION_CO_TRY(capabilities);
    auto session = AuthenticatedSession::create(
        {*capabilities, frames, request, trust::canonicalText(proof, "session"), *snapshot, peer,
         publicKey, trust::canonicalText(serverHello->body(), "membership_hash"), repository_,
         options_.clock});
    auto authorized = co_await session->authorize(true);
    if (!authorized || closed_) {
        session->close();
        co_return authorized ? sessionFailure("connector_closed")
                             : std::unexpected(std::move(authorized).error());
    }
    co_return ConnectedSession{std::move(session)};
}

}  // namespace brimwell::desktop::sessions
