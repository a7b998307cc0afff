#pragma once

#include "corvel_base/json/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <memory>

namespace corvel::workflows {

// Why a replica request failed: a sync failure of the link or of the peer's
// answer, a trust failure of the session below, or a protocol format failure
// of a message. Callers compare the code.
struct ReplicaLinkFailure {
    enum class Kind { sync, trust, protocol };
    Kind kind = Kind::sync;
    QString code;

    friend bool operator==(const ReplicaLinkFailure&, const ReplicaLinkFailure&) = default;
};

template <typename T>
using ReplicaLinkResult = std::expected<T, ReplicaLinkFailure>;

inline std::unexpected<ReplicaLinkFailure> replicaSyncFailure(QString code) {
    return std::unexpected(ReplicaLinkFailure{ReplicaLinkFailure::Kind::sync, std::move(code)});
}

// A request/response channel to one paired device.
class ReplicaLink {
public:
    virtual ~ReplicaLink() = default;

    // The remote device id.
    virtual QString peer() const = 0;
    // Sends a request of the kind and answers the whole message that replied
    // (every envelope key; callers test "kind" and read "body").
    virtual QCoro::Task<ReplicaLinkResult<base::JsonObject>> request(QString kind,
                                                                     base::JsonObject body) = 0;
    // This user is done with the link.
    virtual void close() = 0;
};

// A link that can also carry record delivery receipts bound to the session and
// request that carry them.
class ReplicaReceiptLink : public ReplicaLink {
public:
    // Builds the checkpoint from the correlation {"session", "request"}.
    using ReceiptBuilder =
        std::function<ReplicaLinkResult<base::JsonObject>(const base::JsonObject& correlation)>;

    virtual bool supportsRecordReceipts() const = 0;
    // The payload of the peer's answer to the receipt.
    virtual QCoro::Task<ReplicaLinkResult<base::JsonObject>> sendReceipt(ReceiptBuilder build) = 0;
};

// A link handed out by a network; a struct so that coroutine results stay plain values.
struct OpenedReplicaLink {
    std::shared_ptr<ReplicaLink> link;
};

// Opens links to paired devices (the blob transfer fetches through it).
class ReplicaNetwork {
public:
    virtual ~ReplicaNetwork() = default;

    virtual QCoro::Task<ReplicaLinkResult<OpenedReplicaLink>> connect(QString peer) = 0;
};

}  // namespace corvel::workflows
