#pragma once

#include "corvel_base/json/json.h"
#include "corvel_workflows/sync_replica/replica_link.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvel::workflows {

// The replica endpoint of the open workspace: answers the replica and blob
// requests of paired devices. The session runtime holds one in a slot that the
// foreground record sync fills while a workspace is open.
class SyncReplica {
public:
    // Whose sync store the replica serves.
    struct Binding {
        QString device;
        QString environment;
    };

    virtual ~SyncReplica() = default;

    // The binding of the open workspace ("replica_binding_identity_changed"
    // when it is not the first one seen).
    virtual ReplicaLinkResult<Binding> binding() = 0;
    // The reply to one message of the peer, run through the store's gate for
    // incoming requests; `live` reports whether the peer's session still runs.
    virtual QCoro::Task<ReplicaLinkResult<base::JsonObject>> handle(QString peer,
                                                                    base::JsonObject message,
                                                                    std::function<bool()> live) = 0;
};

}  // namespace corvel::workflows
