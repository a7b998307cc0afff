#pragma once

#include "brimwell_desktop/composition/service_outcome.h"
#include "brimwell_desktop/composition/sync_center_source.h"

#include <memory>

namespace corvel::data {
class DesktopDatabaseOwner;
}

namespace brimwell::desktop {

class CoreWorkspace;
class WorkspaceAccessController;

// The replica endpoint and sync coordinator of the bound owner, started when built.
class ForegroundRecordSyncService {
public:
    virtual ~ForegroundRecordSyncService() = default;
    virtual std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner() const = 0;
    virtual QFuture<ServiceOutcome> start() = 0;
    virtual bool started() const = 0;
    virtual bool closed() const = 0;
    // The session runtime has this sync's full-sync control handler and replica endpoint.
    virtual bool attached() const = 0;
    virtual QFuture<ServiceOutcome> close() = 0;
};

// The record side of the personal workspace, as binding builds it for one owner.
struct BoundRecordSide {
    std::shared_ptr<CoreWorkspace> recordWorkspace;
    std::shared_ptr<ForegroundRecordSyncService> recordSync;
    std::shared_ptr<SyncCenterSource> syncCenter;
};

// Builds the record side over a ready owner with permits from the access controller.
class RecordSideFactory {
public:
    virtual ~RecordSideFactory() = default;
    virtual std::expected<BoundRecordSide, QString> bind(
        WorkspaceAccessController& access,
        const std::shared_ptr<corvel::data::DesktopDatabaseOwner>& owner) = 0;
};

}  // namespace brimwell::desktop
