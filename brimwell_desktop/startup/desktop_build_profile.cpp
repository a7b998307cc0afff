#include "brimwell_desktop/startup/desktop_build_profile.h"

#include "brimwell_desktop/platform/method_channel.h"

namespace brimwell::desktop {

void DesktopBuildProfile::verifyProductHost(const platform::MessengerEndpoint& messenger,
                                            std::function<void(StartupCheck)> done) const {
    const platform::MethodChannel channel(messenger, channelName);
    channel.invokeMethod(
        QStringLiteral("buildProfile"), {},
        [done = std::move(done)](const platform::MethodReply& reply) {
            if (reply.isError()) {
                // The host's own failure ends start-up unchanged.
                done(std::unexpected(StartupFailure{reply.message().value_or(reply.code())}));
                return;
            }
            if (!reply.isSuccess()) {
                done(std::unexpected(StartupFailure{
                    QStringLiteral("The native host does not answer %1.").arg(channelName)}));
                return;
            }
            const platform::StandardMap* map = reply.value().toMap();
            const auto lookup = [map](QStringView key) -> platform::StandardValue {
                const platform::StandardValue* found = map ? map->find(key) : nullptr;
                return found ? *found : platform::StandardValue();
            };
            const platform::StandardValue channelValue = lookup(u"channel");
            const platform::StandardValue diagnostics = lookup(u"diagnostics");
            const bool production =
                channelValue.toString() != nullptr && *channelValue.toString() == u"production";
            if (map == nullptr || !production || diagnostics.toBool() != std::optional(false)) {
                done(std::unexpected(StartupFailure{mismatchMessage()}));
                return;
            }
            done({});
        });
}

}  // namespace brimwell::desktop
