#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace corvel::sync {

// The kinds of message that "brimwell-sync/1" carries; each names the wire type of its body.
enum class MessageKind {
    meshIntroduction,
    meshRequest,
    meshResponse,
    replicaRestore,
    replicaProbe,
    replicaPush,
    replicaPull,
    replicaBatch,
    replicaCapture,
    replicaPageRequest,
    replicaPage,
    replicaEvidence,
    replicaRepair,
    replicaVerify,
    replicaClose,
    replicaOk,
    clockCalibration,
    enrollRequest,
    enrollChallenge,
    enrollConfirm,
    enrollAck,
    hello,
    membershipUpdate,
    operations,
    checkpoint,
    manifestRequest,
    manifestPage,
    reconcileAck,
    blobOffer,
    blobOfferRequest,
    blobChunkRequest,
    blobChunk,
    blobAck,
    error,
};

inline constexpr std::size_t kMessageKindCount = 34;

// Every kind, in the order of the enumeration.
const std::array<MessageKind, kMessageKindCount>& allMessageKinds();

// The kind's text on the wire, e.g. "replica_page_request".
QString messageKindName(MessageKind kind);

// nullopt for a text that names no kind.
std::optional<MessageKind> parseMessageKind(QStringView name);

}  // namespace corvel::sync
