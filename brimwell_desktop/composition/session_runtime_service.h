#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/composition/service_outcome.h"
#include "brimwell_desktop/composition/sync_center_source.h"

#include <QList>
#include <QPair>

#include <optional>

namespace brimwell::desktop {

// The TLS sessions, the peer directory and the peer group of the desktop.
class SessionRuntimeService : public ChangeNotifier {
public:
    // Starts, or starts again after the application came back, what should run.
    virtual void resume() {}
    virtual bool starting() const = 0;
    // Incoming and outgoing sessions connected now.
    virtual int connectedSessions() const { return 0; }
    // The peer group's status, or none while there is no peer group.
    virtual std::optional<GroupStatus> groupStatus() const = 0;
    // The routes (host, port) the peer directory knows for a device.
    virtual QList<QPair<QString, int>> routes(const QString& device) const = 0;
    virtual QFuture<ServiceOutcome> requireDataset(const QString& datasetId) = 0;
    virtual QFuture<ServiceOutcome> close() = 0;
    virtual void dispose() = 0;
};

// Delivery of signed retirement requests to the owner's phone.
class RetirementDeliveryService {
public:
    virtual ~RetirementDeliveryService() = default;
    virtual void start() {}
    // Retirement requests that wait for the phone's confirmation.
    virtual int waiting() const { return 0; }
    virtual bool delivering() const { return false; }
    virtual void retry() {}
    virtual void dispose() = 0;
};

}  // namespace brimwell::desktop
