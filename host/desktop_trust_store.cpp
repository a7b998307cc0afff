#include "host/desktop_trust_store.h"

#include "brimwell_desktop/platform/method_channel.h"
#include "corvel_base/concurrency/serial_executor.h"

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodResult;

struct DesktopTrustStore::State {
    MethodChannel channel;
    std::shared_ptr<const DesktopTrustAdapter> adapter;
    corvel::base::SerialExecutor queue;  // "app.brimwell.desktop.trust"
};

DesktopTrustStore::DesktopTrustStore(const desktop::platform::MessengerEndpoint& messenger,
                                     std::shared_ptr<const DesktopTrustAdapter> adapter)
    : state_(std::make_shared<State>(
          MethodChannel(messenger, QString::fromLatin1(DesktopTrustAdapter::channelName)),
          std::move(adapter))) {
    state_->channel.setMethodCallHandler(
        [weak = std::weak_ptr<State>(state_)](const MethodCall& call, MethodResult result) {
            const auto state = weak.lock();
            if (!state) {
                return;
            }
            state->queue.submit(
                [adapter = state->adapter, call, result] { result(adapter->handle(call)); });
        });
}

DesktopTrustStore::~DesktopTrustStore() {
    state_->channel.setMethodCallHandler({});
}

}  // namespace brimwell::host
