#pragma once

#include "brimwell_desktop/pairing/session_identity.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/tls_loopback.h"

namespace brimwell::desktop::sessions::testing {

// A session identity as the host makes it, over a real messenger.
inline pairing::SessionIdentity testSessionIdentity(const testing::TestCertificate& certificate) {
    platform::EngineMessenger messenger;
    platform::MethodChannel(messenger.hostSide(), pairing::SessionIdentity::channelName)
        .setMethodCallHandler([&](const platform::MethodCall&, platform::MethodResult result) {
            result(platform::MethodReply::success(
                platform::StandardMap{{"certificate", certificate.certificate},
                                      {"privateKey", certificate.privateKey},
                                      {"der", certificate.der}}));
        });
    return awaitTask(pairing::SessionIdentity::create(messenger.appSide())).value();
}

}  // namespace brimwell::desktop::sessions::testing
