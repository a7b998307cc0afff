#include "host/desktop_tls_identity.h"

#include "brimwell_desktop/platform/method_channel.h"
#include "corvel_base/concurrency/serial_executor.h"
#include "host/session_certificate.h"

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodReply;
using desktop::platform::MethodResult;
using desktop::platform::StandardMap;

namespace {

MethodReply tlsUnavailable() {
    return MethodReply::error(QStringLiteral("identity_unavailable"),
                              QStringLiteral("TLS identity is unavailable."));
}

}  // namespace

struct DesktopTLSIdentity::State {
    MethodChannel channel;
    std::optional<DesktopBuildProfile> flavour;
    Clock clock;
    corvel::base::SerialExecutor queue;  // "app.brimwell.desktop.tls"
};

DesktopTLSIdentity::DesktopTLSIdentity(const desktop::platform::MessengerEndpoint& messenger,
                                       std::optional<DesktopBuildProfile> flavour, Clock clock)
    : state_(std::make_shared<State>(
          MethodChannel(messenger, QString::fromLatin1(channelName)), flavour,
          clock ? std::move(clock) : Clock(&std::chrono::system_clock::now))) {
    state_->channel.setMethodCallHandler(
        [weak = std::weak_ptr<State>(state_)](const MethodCall& call, const MethodResult& result) {
            const auto state = weak.lock();
            if (!state) {
                return;
            }
            if (!call.arguments.isNull() || (call.method != u"ready" && call.method != u"create")) {
                result(MethodReply::error(QStringLiteral("invalid_request"),
                                          QStringLiteral("TLS identity request is unavailable.")));
                return;
            }
            if (call.method == u"ready") {
                result(MethodReply::success(SessionIdentity::available()));
                return;
            }
            if (!state->flavour || !SessionIdentity::available()) {
                result(tlsUnavailable());
                return;
            }
            state->queue.submit([flavour = *state->flavour, clock = state->clock, result] {
                const auto identity = SessionIdentity::create(flavour, clock());
                if (!identity) {
                    result(tlsUnavailable());
                    return;
                }
                result(MethodReply::success(StandardMap{
                    {"certificate", identity->certificatePem()},
                    {"privateKey", identity->privateKeyPem()},
                    {"der", identity->der()},
                }));
            });
        });
}

DesktopTLSIdentity::~DesktopTLSIdentity() {
    state_->channel.setMethodCallHandler({});
}

}  // namespace brimwell::host
