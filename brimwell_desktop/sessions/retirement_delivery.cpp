#include "brimwell_desktop/sessions/retirement_delivery.h"

#include "brimwell_desktop/pairing/pairing_endpoint.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/sessions/session_handshake.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/desktop_retirement.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

namespace {

constexpr char kRetirementWire[] = "brimwell-sync/1";

void retirementDiscard(std::unique_ptr<QSslSocket>& socket) {
    socket->abort();
    socket.release()->deleteLater();
}

}  // namespace

// One send: live until its deadline or its end.
struct RetirementDelivery::Exchange {
    bool live = true;
};

struct RetirementDelivery::Tls {
    QSslSocket* socket = nullptr;
    bool failed = false;
    bool timedOut = false;
    SessionEvent done;
};

struct RetirementDelivery::Outcome {
    std::optional<SessionResult<CanonicalMap>> result;
    SessionEvent done;
};

std::shared_ptr<RetirementDelivery> RetirementDelivery::create(
    std::shared_ptr<trust::TrustRepository> repository) {
    return create(std::move(repository), Options{});
}

std::shared_ptr<RetirementDelivery> RetirementDelivery::create(
    std::shared_ptr<trust::TrustRepository> repository, Options options) {
    if (!options.discovery) {
        options.discovery = std::shared_ptr<const pairing::NativeEndpointDiscovery>(
            &pairing::NativeEndpointDiscovery::shared(), [](const auto*) {});
    }
    return std::shared_ptr<RetirementDelivery>(
        new RetirementDelivery(std::move(repository), std::move(options)));
}

RetirementDelivery::RetirementDelivery(std::shared_ptr<trust::TrustRepository> repository,
                                       Options options)
    : repository_(std::move(repository)), options_(std::move(options)) {}

RetirementDelivery::~RetirementDelivery() = default;

void RetirementDelivery::start() {
    if (disposed_ || timer_) {
        return;
    }
    arm();
    retry();
}

void RetirementDelivery::arm() {
    const std::weak_ptr<RetirementDelivery> weak = weak_from_this();
    timer_ = options_.clock->start(kPeriodMs, [weak] {
        if (auto delivery = weak.lock(); delivery && !delivery->disposed_) {
            delivery->arm();
            delivery->retry();
        }
    });
}

void RetirementDelivery::dispose() {
    disposed_ = true;
    timer_.reset();
    closeCurrent();
    listeners_.clear();
}

int RetirementDelivery::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void RetirementDelivery::removeListener(int id) {
    listeners_.erase(id);
}

void RetirementDelivery::closeCurrent() {
    if (auto frames = std::exchange(current_, nullptr)) {
        frames->close();
    }
}

QCoro::Task<void> RetirementDelivery::retry() {
    if (disposed_ || running_) {
        co_return;
    }
    const auto self = shared_from_this();
    running_ = true;
    const auto entries = repository_->pendingRetirements();
    if (entries) {
        pending_ = static_cast<int>(entries->size());
        for (const CanonicalMap& entry : *entries) {
            if (disposed_) {
                break;
            }
            auto outcome = std::make_shared<Outcome>();
            runSend(entry, outcome);
            const std::unique_ptr<SessionTimer> limit =
                options_.clock->start(kPassTimeoutMs, [outcome] { outcome->done.complete(); });
            co_await outcome->done;
            if (outcome->result && *outcome->result && !disposed_) {
                const auto confirmed = repository_->confirmRetirement(
                    trust::canonicalObject(entry, "request"), **outcome->result);
                if (confirmed) {
                    --pending_;
                }
            }
            closeCurrent();
        }
    }
    running_ = false;
    if (!disposed_) {
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) {
            if (listeners_.contains(id)) {
                listener();
            }
        }
    }
}

QCoro::Task<void> RetirementDelivery::runSend(CanonicalMap entry,
                                              std::shared_ptr<Outcome> outcome) {
    const auto self = shared_from_this();
    auto result = co_await send(std::move(entry));
    outcome->result = std::move(result);
    outcome->done.complete();
}

QCoro::Task<SessionResult<CanonicalMap>> RetirementDelivery::send(CanonicalMap entry) {
    const auto request = corvel::sync::object(entry.value(QStringLiteral("request")));
    BRIMWELL_SESSION_CO_TRY(request);
    BRIMWELL_SESSION_CO_TRY(trust::validateRetirement(*request));
    auto exchange = std::make_shared<Exchange>();
    const std::weak_ptr<RetirementDelivery> weak = weak_from_this();
    std::unique_ptr<SessionTimer> deadline =
        options_.clock->start(kSendDeadlineMs, [weak, exchange] {
            exchange->live = false;
            if (auto delivery = weak.lock()) {
                delivery->closeCurrent();
            }
        });
    std::optional<SessionResult<CanonicalMap>> result;
    const CanonicalList routes = trust::canonicalList(entry, "routes");
    for (const CanonicalValue& route : routes) {
        if (disposed_ || !exchange->live) {
            break;
        }
        const CanonicalMap* map = route.toObject();
        if (map == nullptr) {
            result = sessionFailure(corvel::sync::ProtocolFormatError{"expected_object"});
            break;
        }
        const auto port = corvel::sync::unsignedDecimal(map->value(QStringLiteral("port")));
        if (!port) {
            result = sessionFailure(port.error());
            break;
        }
        const auto endpoint = pairing::PairingEndpoint::create(trust::canonicalText(*map, "host"),
                                                               static_cast<std::int64_t>(*port));
        if (!endpoint) {
            result = sessionFailure(endpoint.error());
            break;
        }
        const auto addresses = co_await options_.discovery->resolve(*endpoint);
        if (!addresses || addresses->isEmpty()) {
            continue;
        }
        auto received =
            co_await attempt(exchange, addresses->first(), endpoint->port(), entry, *request);
        if (received) {
            result = std::move(received);
            break;
        }
    }
    exchange->live = false;
    deadline.reset();
    if (!result) {
        co_return sessionFailure("unreachable");
    }
    co_return std::move(*result);
}

QCoro::Task<SessionResult<CanonicalMap>> RetirementDelivery::attempt(
    std::shared_ptr<Exchange> exchange, QString address, quint16 port, CanonicalMap entry,
    CanonicalMap request) {
    if (disposed_ || !exchange->live) {
        co_return sessionFailure("connector_closed");
    }
    auto opened = co_await openTls(address, port);
    BRIMWELL_SESSION_CO_TRY(opened);
    const std::shared_ptr<SessionFrames> frames = opened->frames;
    current_ = frames;
    auto result = co_await converse(frames, exchange, std::move(entry), std::move(request));
    frames->close();
    if (current_ == frames) {
        current_.reset();
    }
    co_return result;
}

QCoro::Task<SessionResult<CanonicalMap>> RetirementDelivery::converse(
    std::shared_ptr<SessionFrames> frames, std::shared_ptr<Exchange> exchange, CanonicalMap entry,
    CanonicalMap request) {
    if (disposed_ || !exchange->live || frames->selectedProtocol() != kRetirementWire ||
        frames->peerCertificate().isEmpty()) {
        co_return sessionFailure("connector_closed");
    }
    const QString nonce = sessionNonce();
    const CanonicalMap probe{{"client_nonce", nonce}, {"wire", kRetirementWire}};
    BRIMWELL_SESSION_CO_TRY(co_await frames->write(probe));
    auto signedProof = co_await frames->read(std::nullopt, kFrameLimit);
    BRIMWELL_SESSION_CO_TRY(signedProof);
    BRIMWELL_SESSION_CO_TRY(
        corvel::sync::validateWireType(u"signed_session_endpoint", *signedProof));
    const CanonicalMap proof = trust::canonicalObject(*signedProof, "proof");
    const CanonicalMap body = trust::canonicalObject(request, "body");
    const CanonicalMap expected = endpointProofValue(
        trust::canonicalText(body, "environment"), nonce, certificatePin(frames->peerCertificate()),
        trust::canonicalText(body, "owner"), trust::canonicalText(proof, "session"));
    const auto expectedDigest = corvel::sync::contentDigest(u"session_endpoint", expected);
    const auto proofDigest = corvel::sync::contentDigest(u"session_endpoint", proof);
    const bool signedByOwner =
        trust::DeviceCrypto().verify(trust::canonicalText(entry, "owner_key"), u"session_endpoint",
                                     proof, trust::canonicalText(*signedProof, "signature"));
    if (!expectedDigest || !proofDigest || *expectedDigest != *proofDigest || !signedByOwner) {
        co_return sessionFailure("endpoint_not_authenticated");
    }
    if (disposed_ || !exchange->live) {
        co_return sessionFailure("connector_closed");
    }
    const CanonicalMap delivery{{"kind", "desktop_retirement"}, {"request", request}};
    BRIMWELL_SESSION_CO_TRY(co_await frames->write(delivery));
    auto receipt = co_await frames->read(std::nullopt, kFrameLimit);
    BRIMWELL_SESSION_CO_TRY(receipt);
    BRIMWELL_SESSION_CO_TRY(trust::verifyRetirementReceipt(
        trust::DeviceCrypto(), trust::canonicalText(entry, "owner_key"), request, *receipt));
    co_return std::move(*receipt);
}

QCoro::Task<SessionResult<RetirementDelivery::OpenedFrames>> RetirementDelivery::openTls(
    QString address, quint16 port) {
    auto tls = std::make_shared<Tls>();
    auto socket = std::make_unique<QSslSocket>();
    tls->socket = socket.get();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_3OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setCaCertificates({});
    config.setAllowedNextProtocols({QByteArray(kRetirementWire)});
    socket->setSslConfiguration(config);
    QObject::connect(socket.get(), &QSslSocket::encrypted, socket.get(),
                     [tls] { tls->done.complete(); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, socket.get(),
                     [tls](QAbstractSocket::SocketError) {
                         tls->failed = true;
                         tls->done.complete();
                     });
    const std::function<void()> expire = [tls] {
        tls->timedOut = true;
        tls->done.complete();
    };
    auto limit = options_.clock->start(kConnectTimeoutMs, expire);
    socket->connectToHostEncrypted(address, port);
    co_await tls->done;
    limit.reset();
    socket->disconnect();
    if (tls->failed || tls->timedOut || !socket->isEncrypted() || disposed_) {
        retirementDiscard(socket);
        co_return sessionFailure("unreachable");
    }
    co_return OpenedFrames{SessionFrames::create(std::move(socket), options_.clock)};
}

}  // namespace brimwell::desktop::sessions
