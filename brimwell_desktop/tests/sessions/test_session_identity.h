#pragma once

#include "brimwell_desktop/pairing/session_identity.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/tls_loopback.h"

#include <memory>

namespace brimwell::desktop::sessions::testing {

// Lets the host side of `messenger` answer every session identity request with `certificate`,
// counting the requests in `count` when given.
inline void answerSessionIdentities(platform::EngineMessenger& messenger,
                                    testing::TestCertificate certificate,
                                    std::shared_ptr<int> count = nullptr) {
    platform::MethodChannel(messenger.hostSide(), pairing::SessionIdentity::channelName)
        .setMethodCallHandler([certificate = std::move(certificate), count = std::move(count)](
                                  const platform::MethodCall&, platform::MethodResult result) {
            if (count) {
                ++*count;
            }
            result(platform::MethodReply::success(
                platform::StandardMap{{"certificate", certificate.certificate},
                                      {"privateKey", certificate.privateKey},
                                      {"der", certificate.der}}));
        });
}

// A session identity as the host makes it, over a real messenger.
inline pairing::SessionIdentity testSessionIdentity(const testing::TestCertificate& certificate) {
    platform::EngineMessenger messenger;
    answerSessionIdentities(messenger, certificate);
    return awaitTask(pairing::SessionIdentity::create(messenger.appSide())).value();
}

}  // namespace brimwell::desktop::sessions::testing
