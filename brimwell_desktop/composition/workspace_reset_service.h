#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/composition/service_outcome.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvel::data {
class DesktopDatabaseOwner;
}

namespace brimwell::desktop {

// What a local reset would remove, captured through the owner; begun at most once.
class LocalResetReview {
public:
    virtual ~LocalResetReview() = default;
};

// The local reset of the desktop's data. Tells its listeners when `running` or `completed`
// change; `completed` is set once.
class WorkspaceResetService : public ChangeNotifier {
public:
    using StillAllowed = std::function<bool()>;

    virtual bool running() const = 0;
    virtual bool completed() const = 0;
    // The sentence of a failed reset, kept until it runs again.
    virtual std::optional<QString> failureMessage() const { return std::nullopt; }
    virtual QFuture<ServiceOutcome> run() = 0;
    virtual QFuture<std::expected<bool, QString>> recoverIfRequired() = 0;

    virtual QFuture<std::expected<std::shared_ptr<LocalResetReview>, QString>> captureReview(
        StillAllowed stillAllowed, std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner) = 0;
    // Refuses "stale_reset_review" for a review begun before or of another owner.
    virtual QFuture<ServiceOutcome> beginReview(
        std::shared_ptr<LocalResetReview> review, StillAllowed stillAllowed,
        std::shared_ptr<corvel::data::DesktopDatabaseOwner> owner,
        corvel::sync::CanonicalList ownerRoutes) = 0;
    virtual void dispose() = 0;
};

}  // namespace brimwell::desktop
