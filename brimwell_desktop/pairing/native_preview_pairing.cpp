#include "brimwell_desktop/pairing/native_preview_pairing.h"

#include "brimwell_desktop/platform/method_channel.h"

#include <atomic>

namespace brimwell::desktop {
namespace {

std::atomic<bool>& previewPairingReadiness() {
    static std::atomic<bool> ready{false};
    return ready;
}

}  // namespace

void NativePreviewPairing::prepare(const platform::MessengerEndpoint& messenger,
                                   std::function<void()> done) {
    const platform::MethodChannel channel(messenger, channelName);
    channel.invokeMethod(
        QStringLiteral("ready"), {}, [done = std::move(done)](const platform::MethodReply& reply) {
            previewPairingReadiness() =
                reply.isSuccess() && reply.value() == platform::StandardValue(true);
            done();
        });
}

NativePreviewPairing NativePreviewPairing::current() {
    return NativePreviewPairing(QString::fromLatin1(platformName), previewPairingReadiness());
}

}  // namespace brimwell::desktop
