#pragma once

#include "brimwell_desktop/composition/service_outcome.h"

#include <expected>
#include <functional>
#include <optional>

namespace brimwell::desktop {

// A hand-off that may not begin now.
struct OwnerHandoffBusy {
    friend bool operator==(const OwnerHandoffBusy&, const OwnerHandoffBusy&) = default;
};

// The one hand-off of a composition's ownership of the workspace: stop binding, close the
// sessions and the record sync together, then the workspace with its database owner. It begins
// at most once; every later call gets the same future, failed or not.
class OwnerHandoff {
public:
    struct Actions {
        std::function<bool()> canClose;
        std::function<void()> detach;
        std::function<QFuture<ServiceOutcome>()> closeSessions;
        std::function<QFuture<ServiceOutcome>()> closeRecordSync;
        std::function<QFuture<ServiceOutcome>()> closeWorkspace;
    };

    explicit OwnerHandoff(Actions actions);

    std::expected<QFuture<ServiceOutcome>, OwnerHandoffBusy> close();
    bool begun() const { return closing_.has_value(); }
    const std::optional<QFuture<ServiceOutcome>>& closing() const { return closing_; }

private:
    Actions actions_;
    std::optional<QFuture<ServiceOutcome>> closing_;
};

}  // namespace brimwell::desktop
