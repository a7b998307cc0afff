#pragma once

#include "brimwell_desktop/platform/method_reply.h"
#include "host/desktop_build_profile.h"

#include <QString>

#include <functional>
#include <optional>

namespace brimwell::host {

// Answers "app.brimwell.desktop/paths.v1": the host's build profile and the
// library's private support directory. Synchronous and stateless.
class DesktopPathsAdapter {
public:
    // The user's data directory as an absolute path, or nullopt when it
    // cannot be had.
    using ApplicationSupport = std::function<std::optional<QString>()>;

    static constexpr const char* channelName = "app.brimwell.desktop/paths.v1";

    explicit DesktopPathsAdapter(std::optional<DesktopBuildProfile> profile,
                                 ApplicationSupport applicationSupport = {});

    desktop::platform::MethodReply handle(const desktop::platform::MethodCall& call) const;

private:
    std::optional<DesktopBuildProfile> profile_;
    ApplicationSupport applicationSupport_;
};

}  // namespace brimwell::host
