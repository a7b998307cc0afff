#include "brimwell_desktop/sessions/session_replica_link.h"

#include "brimwell_desktop/sessions/authenticated_session.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_message.h"
#include "corvel_workflows/sync_replica/sync_replica.h"

#include <QStringList>

namespace brimwell::desktop::sessions {

using corvel::base::JsonObject;
using corvel::base::JsonValue;
using corvel::sync::WireMessage;
using Failure = corvel::workflows::ReplicaLinkFailure;

namespace {

std::unexpected<Failure> linkFailure(const char* code) {
    return corvel::workflows::replicaSyncFailure(QString::fromLatin1(code));
}

std::unexpected<Failure> linkProtocolFailure(QString code) {
    return std::unexpected(Failure{Failure::Kind::protocol, std::move(code)});
}

Failure linkFromSession(const SessionFailure& failure) {
    switch (failure.kind) {
        case SessionFailure::Kind::trust:
            return {Failure::Kind::trust, failure.code};
        case SessionFailure::Kind::protocol:
            return {Failure::Kind::protocol, failure.code};
        default:
            return {Failure::Kind::sync, failure.code};
    }
}

// What the session records when the read loop gives up: trust codes as they
// are, anything else as a protocol rejection.
SessionFailure linkToSession(const Failure& failure) {
    return {failure.kind == Failure::Kind::trust ? SessionFailure::Kind::trust
                                                 : SessionFailure::Kind::protocol,
            failure.code};
}

const QStringList& linkRequestKinds() {
    static const QStringList kinds{"mesh_request",       "replica_probe",   "blob_offer_request",
                                   "blob_chunk_request", "replica_restore", "replica_push",
                                   "replica_pull",       "replica_capture", "replica_page_request",
                                   "replica_evidence",   "replica_repair",  "replica_verify",
                                   "replica_close"};
    return kinds;
}

std::int64_t linkTimeoutMs(const QString& kind, const JsonObject& body) {
    if (kind == u"mesh_request") {
        const QString command = trust::canonicalText(body, "command");
        if (command == u"dataset_accept" || command == u"dataset_adopt") {
            return SessionReplicaLink::kDatasetTimeoutMs;
        }
    }
    static const QStringList transfers{"replica_push",     "replica_restore", "replica_capture",
                                       "replica_evidence", "replica_repair",  "replica_verify"};
    return transfers.contains(kind) ? SessionReplicaLink::kTransferTimeoutMs
                                    : SessionReplicaLink::kDefaultTimeoutMs;
}

// The real body of a receipt, built once its request id is known.
std::function<SessionReplicaLink::Result<JsonObject>(const QString&)> linkReceiptBody(
    corvel::workflows::ReplicaReceiptLink::ReceiptBuilder build, QString session) {
    return [build = std::move(build), session = std::move(session)](
               const QString& request) -> SessionReplicaLink::Result<JsonObject> {
        auto checkpoint = build(JsonObject{{"request", request}, {"session", session}});
        if (!checkpoint) {
            return std::unexpected(checkpoint.error());
        }
        return JsonObject{{"command", "record_delivery_receipt"},
                          {"payload", JsonObject{{"checkpoint", *checkpoint}}}};
    };
}

std::function<bool()> linkLiveProbe(std::weak_ptr<SessionReplicaLink> weak) {
    return [weak] {
        const auto link = weak.lock();
        return link && link->live();
    };
}

}  // namespace

struct SessionReplicaLink::Pending {
    std::optional<Result<JsonObject>> result;
    SessionEvent done;
    std::unique_ptr<SessionTimer> timer;
};

std::shared_ptr<SessionReplicaLink> SessionReplicaLink::create(
    std::shared_ptr<AuthenticatedSession> session, Hooks hooks) {
    auto link = std::shared_ptr<SessionReplicaLink>(
        new SessionReplicaLink(std::move(session), std::move(hooks)));
    link->readLoop();
    return link;
}

SessionReplicaLink::SessionReplicaLink(std::shared_ptr<AuthenticatedSession> session, Hooks hooks)
    : session_(std::move(session)), hooks_(std::move(hooks)) {
    sendTail_.complete();
}

SessionReplicaLink::~SessionReplicaLink() = default;

QString SessionReplicaLink::peer() const {
    return session_->peerDevice();
}

bool SessionReplicaLink::live() const {
    return !session_->isClosed() && !session_->frames()->failure().has_value();
}

bool SessionReplicaLink::has(const char* capability) const {
    return session_->capabilities().contains(QString::fromLatin1(capability));
}

bool SessionReplicaLink::supportsRecordReceipts() const {
    return has("record_receipt_v1");
}

void SessionReplicaLink::close() {
    session_->close();
}

Failure SessionReplicaLink::closedFailure() const {
    const std::optional<QString> code = session_->failureCode();
    if (!code || *code == u"unreachable" || *code == u"session_closed") {
        return {Failure::Kind::sync, QStringLiteral("transport_closed")};
    }
    return {Failure::Kind::sync, QStringLiteral("session_rejected")};
}

SessionReplicaLink::Result<JsonObject> SessionReplicaLink::sendingGates(const QString& kind,
                                                                        JsonObject body) const {
    if (kind.startsWith(u"replica_") && !has("replication_v1")) {
        return linkFailure("replication_not_negotiated");
    }
    if (kind == u"mesh_request") {
        const QString command = trust::canonicalText(body, "command");
        if (command.startsWith(u"initial_") &&
            !(has("initial_sync_v1") && has("initial_batch_v1"))) {
            return linkFailure("initial_update_required");
        }
        if (command == u"initial_begin" && has("initial_history_v2")) {
            body.insert(QStringLiteral("command"), QStringLiteral("initial_begin_v2"));
        } else if (command == u"initial_begin_v2" && !has("initial_history_v2")) {
            return linkFailure("initial_update_required");
        }
        if (command.startsWith(u"dataset_") && !has("dataset_restore_v1")) {
            return linkFailure("dataset_update_required");
        }
        if (!has("peer_mesh_v1")) {
            return linkFailure("mesh_not_negotiated");
        }
    }
    if (kind.startsWith(u"blob_") && !has("blob_transfer_v1")) {
        return linkFailure("blob_transfer_not_negotiated");
    }
    return body;
}

QCoro::Task<SessionReplicaLink::Result<JsonObject>> SessionReplicaLink::request(QString kind,
                                                                                JsonObject body) {
    const auto self = shared_from_this();
    co_return co_await send(std::move(kind), std::move(body), {});
}

QCoro::Task<SessionReplicaLink::Result<JsonObject>> SessionReplicaLink::sendReceipt(
    ReceiptBuilder build) {
    const auto self = shared_from_this();
    if (!supportsRecordReceipts()) {
        co_return linkFailure("receipt_not_negotiated");
    }
    const JsonObject placeholder{{"command", "record_delivery_receipt"}, {"payload", JsonObject{}}};
    const QString session = session_->sessionId();
    auto reply = co_await send(QStringLiteral("mesh_request"), placeholder,
                               linkReceiptBody(std::move(build), session));
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    if (trust::canonicalText(*reply, "kind") != u"mesh_response") {
        co_return linkFailure("unexpected_reply");
    }
    const JsonValue replyBody = reply->value(QStringLiteral("body"));
    const JsonObject* bodyMap = replyBody.toObject();
    const JsonValue payload = bodyMap ? bodyMap->value(QStringLiteral("payload")) : JsonValue();
    if (!payload.toObject()) {
        co_return linkProtocolFailure(QStringLiteral("expected_object"));
    }
    co_return *payload.toObject();
}

QCoro::Task<SessionReplicaLink::Result<JsonObject>> SessionReplicaLink::send(
    QString kind, JsonObject body,
    std::function<Result<JsonObject>(const QString& request)> build) {
    auto gated = sendingGates(kind, std::move(body));
    if (!gated) {
        co_return std::unexpected(gated.error());
    }
    if (!live()) {
        co_return std::unexpected(closedFailure());
    }
    if (outstanding_.size() >= kMaxOutstanding) {
        co_return linkFailure("unavailable");
    }
    const QString request = trust::randomTrustId();
    auto pending = std::make_shared<Pending>();
    outstanding_.insert(request, pending);
    const std::weak_ptr<SessionReplicaLink> weak = weak_from_this();
    pending->timer = hooks_.clock->start(linkTimeoutMs(kind, *gated), [weak, request, kind] {
        if (auto link = weak.lock()) {
            link->settle(request, corvel::workflows::replicaSyncFailure(u"timeout_"_qs + kind));
            link->close();
        }
    });

    Result<JsonObject> outcome = JsonObject{};
    JsonObject frame = std::move(*gated);
    if (build) {
        auto built = build(request);
        if (built) {
            frame = std::move(*built);
        } else {
            outcome = std::unexpected(built.error());
        }
    }
    if (outcome) {
        auto written = co_await enqueue(kind, std::move(frame), request);
        if (!written) {
            outcome = std::unexpected(linkFromSession(written.error()));
        } else {
            co_await pending->done;
            outcome = *pending->result;
        }
    }
    if (!outcome && outcome.error().kind == Failure::Kind::trust && !live()) {
        outcome = std::unexpected(closedFailure());
    }
    // The reply timer goes with the request, however it ended: a late expiry
    // must not close a link that others still use.
    pending->timer.reset();
    outstanding_.remove(request);
    co_return outcome;
}

QCoro::Task<SessionResult<void>> SessionReplicaLink::enqueue(QString kind, JsonObject body,
                                                             QString request) {
    const auto self = shared_from_this();
    const SessionEvent previous = sendTail_;
    const SessionEvent mine;
    sendTail_ = mine;
    co_await previous;
    auto written = co_await session_->send(std::move(kind), std::move(body), std::move(request));
    mine.complete();
    co_return written;
}

void SessionReplicaLink::settle(const QString& request, Result<JsonObject> result) {
    const auto found = outstanding_.constFind(request);
    if (found == outstanding_.constEnd() || found.value()->result) {
        return;
    }
    const std::shared_ptr<Pending> pending = found.value();
    pending->result = std::move(result);
    pending->timer.reset();
    pending->done.complete();
}

QCoro::Task<void> SessionReplicaLink::readLoop() {
    const auto self = shared_from_this();
    std::optional<Failure> failure;
    while (!failure) {
        auto message = co_await session_->receive();
        if (!message) {
            failure = linkFromSession(message.error());
            break;
        }
        if (!live()) {
            failure = Failure{Failure::Kind::sync, QStringLiteral("transport_closed")};
            break;
        }
        const QString request = message->request();
        const QString kind = message->kindName();
        if (const auto found = outstanding_.constFind(request); found != outstanding_.constEnd()) {
            if (found.value()->result) {
                failure = Failure{Failure::Kind::sync, QStringLiteral("duplicate_reply")};
                break;
            }
            if (kind != u"error") {
                settle(request, message->envelope());
                continue;
            }
            const JsonObject& body = message->body();
            if (trust::canonicalText(body, "related_request") != request) {
                failure = Failure{Failure::Kind::sync, QStringLiteral("unexpected_reply")};
                break;
            }
            const QString code = trust::canonicalText(body, "code");
            const bool retryable = body.value(QStringLiteral("retryable")) == JsonValue(true);
            const char* mapped = code == u"incompatible"          ? "initial_update_required"
                                 : (code == u"busy" && retryable) ? "remote_busy"
                                                                  : "remote_rejected";
            settle(request, linkFailure(mapped));
            continue;
        }
        if (kind == u"membership_update") {
            auto applied = co_await session_->receiveMembership(*message);
            if (!applied) {
                failure = linkFromSession(applied.error());
            }
            continue;
        }
        if (!linkRequestKinds().contains(kind)) {
            failure = Failure{Failure::Kind::sync, QStringLiteral("unexpected_reply")};
        } else if (active_ >= kMaxActive) {
            failure = Failure{Failure::Kind::sync, QStringLiteral("request_capacity")};
        } else {
            ++active_;
            answer(*message);
        }
    }
    session_->reject(linkToSession(*failure));
    const Failure closed = closedFailure();
    for (const QString& request : outstanding_.keys()) {
        settle(request, std::unexpected(closed));
    }
    reading_ = false;
    drainCheck();
}

QCoro::Task<void> SessionReplicaLink::answer(WireMessage message) {
    const auto self = shared_from_this();
    auto built = co_await reply(message);
    std::optional<Failure> failure;
    if (built) {
        auto written = co_await enqueue(built->kind, built->body, message.request());
        if (!written) {
            failure = linkFromSession(written.error());
        }
    } else {
        failure = built.error();
    }
    if (failure) {
        const QString& code = failure->code;
        const bool sync = failure->kind == Failure::Kind::sync;
        QString errorCode = QStringLiteral("retry_later");
        bool retryable = false;
        if (sync &&
            (code == u"initial_update_required" || code == u"initial_schema_incompatible")) {
            errorCode = QStringLiteral("incompatible");
        } else if (sync && (code == u"replica_busy" || code == u"pending_local_unsealed")) {
            errorCode = QStringLiteral("busy");
            retryable = true;
        }
        const JsonObject errorBody{
            {"code", errorCode}, {"retryable", retryable}, {"related_request", message.request()}};
        auto written = co_await enqueue(QStringLiteral("error"), errorBody, message.request());
        if (!written) {
            close();
        }
    }
    --active_;
    drainCheck();
}

QCoro::Task<SessionReplicaLink::Result<SessionReplicaLink::Reply>> SessionReplicaLink::reply(
    WireMessage message) {
    if (!live()) {
        co_return linkFailure("transport_closed");
    }
    const QString kind = message.kindName();
    if (kind.startsWith(u"blob_") && !has("blob_transfer_v1")) {
        co_return linkFailure("blob_transfer_not_negotiated");
    }
    if (kind != u"mesh_request") {
        if (!has("replication_v1")) {
            co_return linkFailure("replication_not_negotiated");
        }
        auto ready = co_await hooks_.readiness();
        if (!ready) {
            co_return std::unexpected(ready.error());
        }
        co_return co_await dispatch(std::move(message));
    }
    if (!has("peer_mesh_v1")) {
        co_return linkFailure("mesh_not_negotiated");
    }
    const JsonObject& body = message.body();
    const QString command = trust::canonicalText(body, "command");
    if (command.startsWith(u"initial_") && !(has("initial_sync_v1") && has("initial_batch_v1"))) {
        co_return linkFailure("initial_update_required");
    }
    if (command == u"initial_begin_v2" && !has("initial_history_v2")) {
        co_return linkFailure("initial_update_required");
    }
    if (command.startsWith(u"dataset_") && !has("dataset_restore_v1")) {
        co_return linkFailure("dataset_update_required");
    }
    const JsonObject payload = trust::canonicalObject(body, "payload");
    if (command == u"record_delivery_receipt") {
        if (!has("record_receipt_v1")) {
            co_return linkFailure("receipt_not_negotiated");
        }
        if (auto keys = corvel::sync::exactKeys(payload, u"checkpoint"); !keys) {
            co_return linkProtocolFailure(keys.error().code);
        }
        const JsonObject checkpoint = trust::canonicalObject(payload, "checkpoint");
        if (trust::canonicalText(checkpoint, "session") != message.session() ||
            trust::canonicalText(checkpoint, "request") != message.request()) {
            co_return linkFailure("receipt_correlation");
        }
    }
    auto result = co_await hooks_.control(peer(), command, payload);
    if (!result) {
        co_return std::unexpected(result.error());
    }
    co_return Reply{QStringLiteral("mesh_response"), JsonObject{{"payload", *result}}};
}

QCoro::Task<SessionReplicaLink::Result<SessionReplicaLink::Reply>> SessionReplicaLink::dispatch(
    WireMessage message) {
    if (!live()) {
        co_return linkFailure("transport_closed");
    }
    const std::shared_ptr<corvel::workflows::SyncReplica> replica =
        hooks_.replica ? hooks_.replica() : nullptr;
    if (!replica) {
        co_return linkFailure("initial_sync_required");
    }
    const auto binding = replica->binding();
    if (!binding) {
        co_return std::unexpected(binding.error());
    }
    if (binding->device != hooks_.localDevice || binding->environment != session_->environment()) {
        co_return linkFailure("wrong_replica");
    }
    auto answered =
        co_await replica->handle(peer(), message.envelope(), linkLiveProbe(weak_from_this()));
    if (!answered) {
        co_return std::unexpected(answered.error());
    }
    co_return Reply{trust::canonicalText(*answered, "kind"),
                    trust::canonicalObject(*answered, "body")};
}

void SessionReplicaLink::drainCheck() {
    if (reading_ || active_ > 0 || drainedFlag_) {
        return;
    }
    drainedFlag_ = true;
    completeDrain();
}

QCoro::Task<void> SessionReplicaLink::completeDrain() {
    const auto self = shared_from_this();
    const SessionEvent tail = sendTail_;
    co_await tail;
    drained_.complete();
}

}  // namespace brimwell::desktop::sessions
