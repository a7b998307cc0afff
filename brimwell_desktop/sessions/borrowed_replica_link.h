#pragma once

#include "corvel_workflows/sync_replica/replica_link.h"

#include <memory>

namespace brimwell::desktop::sessions {

class SessionReplicaLink;

// A session link lent to one user, who may close it without closing the session.
class BorrowedReplicaLink final : public corvel::workflows::ReplicaReceiptLink {
public:
    explicit BorrowedReplicaLink(std::shared_ptr<SessionReplicaLink> link);

    QString peer() const override;
    QCoro::Task<corvel::workflows::ReplicaLinkResult<corvel::base::JsonObject>> request(
        QString kind, corvel::base::JsonObject body) override;
    bool supportsRecordReceipts() const override;
    QCoro::Task<corvel::workflows::ReplicaLinkResult<corvel::base::JsonObject>> sendReceipt(
        ReceiptBuilder build) override;
    void close() override { detached_ = true; }

private:
    std::shared_ptr<SessionReplicaLink> link_;
    bool detached_ = false;
};

}  // namespace brimwell::desktop::sessions
