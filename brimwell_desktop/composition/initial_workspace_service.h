#pragma once

#include "brimwell_desktop/access/workspace_access_authority.h"
#include "brimwell_desktop/composition/service_outcome.h"
#include "corvel_data/owner/database_owner_state.h"

#include <memory>
#include <optional>

namespace corvel::data {
class DesktopDatabaseOwner;
class DatabaseFileLease;
}  // namespace corvel::data

namespace brimwell::desktop {

// The workspace access authority of the desktop: first copy, reopen of the saved workspace, the
// database owner and pairing recovery. The composition reads its flags synchronously whenever it
// decides whether work may stop, and closes it last.
class InitialWorkspaceService : public WorkspaceAccessAuthority {
public:
    // The calls the workspace makes back into the composition that owns it.
    struct Callbacks {
        std::function<QFuture<ServiceOutcome>(std::shared_ptr<corvel::data::DesktopDatabaseOwner>)>
            prepareInitialDelivery;
        std::function<QFuture<ServiceOutcome>(std::shared_ptr<corvel::data::DesktopDatabaseOwner>)>
            prepareDataset;
        std::function<void(std::shared_ptr<corvel::data::DesktopDatabaseOwner>)> releaseDataset;
        std::function<QFuture<ServiceOutcome>(QString datasetId)> requireDataset;
        std::function<QFuture<std::expected<bool, QString>>()> recoverIfRequired;
    };

    virtual std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner() const = 0;
    // The owner's state, read on its own so that the busy tests need no open database.
    virtual std::optional<corvel::data::DatabaseOwnerState> ownerState() const = 0;
    virtual bool setupRunning() const = 0;
    virtual bool resumeInFlight() const = 0;
    virtual bool startInFlight() const = 0;
    virtual bool recoveryBeginning() const = 0;
    virtual bool holdsRecovery() const = 0;
    virtual bool recoveryCommitted() const = 0;

    // False for an access authority that is not the persistent initial workspace; such a
    // desktop gets the companion home in place of the enrollment page.
    virtual bool isInitialWorkspace() const { return true; }
    // What the access shell shows and starts while the first copy is prepared.
    virtual QString statusMessage() const {
        return QStringLiteral("Ready to copy your phone records.");
    }
    // The code of a start-up failure, when one is held.
    virtual std::optional<QString> startupFailure() const { return std::nullopt; }
    virtual std::optional<QString> setupFailureCode() const { return std::nullopt; }
    virtual std::optional<QString> lastSetupRequest() const { return std::nullopt; }
    virtual void start() {}
    virtual void cancel() {}
    // A re-pairing before the first sync; refused while anything else of setup runs.
    virtual QFuture<ServiceOutcome> beginRecovery() {
        return serviceFailed(QStringLiteral("workspace_recovery_unavailable"));
    }
    virtual void cancelRecovery() {}

    virtual QFuture<ServiceOutcome> close() = 0;
    virtual QFuture<std::expected<std::shared_ptr<corvel::data::DatabaseFileLease>, QString>>
    drainForReset() = 0;
    virtual ServiceOutcome datasetReplaced() = 0;
    virtual void dispose() = 0;
};

}  // namespace brimwell::desktop
