#include "corvel_sync_protocol/wire/message_kind.h"

#include <QHash>

namespace corvel::sync {
namespace {

struct KindName {
    MessageKind kind;
    const char* name;
};

constexpr std::array<KindName, kMessageKindCount> kKindNames{{
    {MessageKind::meshIntroduction, "mesh_introduction"},
    {MessageKind::meshRequest, "mesh_request"},
    {MessageKind::meshResponse, "mesh_response"},
    {MessageKind::replicaRestore, "replica_restore"},
    {MessageKind::replicaProbe, "replica_probe"},
    {MessageKind::replicaPush, "replica_push"},
    {MessageKind::replicaPull, "replica_pull"},
    {MessageKind::replicaBatch, "replica_batch"},
    {MessageKind::replicaCapture, "replica_capture"},
    {MessageKind::replicaPageRequest, "replica_page_request"},
    {MessageKind::replicaPage, "replica_page"},
    {MessageKind::replicaEvidence, "replica_evidence"},
    {MessageKind::replicaRepair, "replica_repair"},
    {MessageKind::replicaVerify, "replica_verify"},
    {MessageKind::replicaClose, "replica_close"},
    {MessageKind::replicaOk, "replica_ok"},
    {MessageKind::clockCalibration, "clock_calibration"},
    {MessageKind::enrollRequest, "enroll_request"},
    {MessageKind::enrollChallenge, "enroll_challenge"},
    {MessageKind::enrollConfirm, "enroll_confirm"},
    {MessageKind::enrollAck, "enroll_ack"},
    {MessageKind::hello, "hello"},
    {MessageKind::membershipUpdate, "membership_update"},
    {MessageKind::operations, "operations"},
    {MessageKind::checkpoint, "checkpoint"},
    {MessageKind::manifestRequest, "manifest_request"},
    {MessageKind::manifestPage, "manifest_page"},
    {MessageKind::reconcileAck, "reconcile_ack"},
    {MessageKind::blobOffer, "blob_offer"},
    {MessageKind::blobOfferRequest, "blob_offer_request"},
    {MessageKind::blobChunkRequest, "blob_chunk_request"},
    {MessageKind::blobChunk, "blob_chunk"},
    {MessageKind::blobAck, "blob_ack"},
    {MessageKind::error, "error"},
}};

const QHash<QString, MessageKind>& kindsByName() {
    static const QHash<QString, MessageKind> byName = [] {
        QHash<QString, MessageKind> result;
        for (const KindName& entry : kKindNames) {
            result.insert(QString::fromLatin1(entry.name), entry.kind);
        }
        return result;
    }();
    return byName;
}

}  // namespace

const std::array<MessageKind, kMessageKindCount>& allMessageKinds() {
    static const std::array<MessageKind, kMessageKindCount> kinds = [] {
        std::array<MessageKind, kMessageKindCount> result{};
        for (std::size_t i = 0; i < kKindNames.size(); ++i) {
            result[i] = kKindNames[i].kind;
        }
        return result;
    }();
    return kinds;
}

QString messageKindName(MessageKind kind) {
    return QString::fromLatin1(kKindNames[static_cast<std::size_t>(kind)].name);
}

std::optional<MessageKind> parseMessageKind(QStringView name) {
    const auto& byName = kindsByName();
    const auto it = byName.constFind(name.toString());
    if (it == byName.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

}  // namespace corvel::sync
