#include "brimwell_desktop/sessions/borrowed_replica_link.h"

#include "brimwell_desktop/sessions/session_replica_link.h"

namespace brimwell::desktop::sessions {

using corvel::base::JsonObject;
using corvel::workflows::ReplicaLinkResult;

BorrowedReplicaLink::BorrowedReplicaLink(std::shared_ptr<SessionReplicaLink> link)
    : link_(std::move(link)) {}

QString BorrowedReplicaLink::peer() const {
    return link_->peer();
}

QCoro::Task<ReplicaLinkResult<JsonObject>> BorrowedReplicaLink::request(QString kind,
                                                                        JsonObject body) {
    if (detached_) {
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("transport_closed"));
    }
    const auto link = link_;
    co_return co_await link->request(std::move(kind), std::move(body));
}

bool BorrowedReplicaLink::supportsRecordReceipts() const {
    return link_->supportsRecordReceipts();
}

QCoro::Task<ReplicaLinkResult<JsonObject>> BorrowedReplicaLink::sendReceipt(ReceiptBuilder build) {
    if (detached_) {
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("transport_closed"));
    }
    if (!supportsRecordReceipts()) {
        co_return corvel::workflows::replicaSyncFailure(QStringLiteral("receipt_not_negotiated"));
    }
    const auto link = link_;
    co_return co_await link->sendReceipt(std::move(build));
}

}  // namespace brimwell::desktop::sessions
