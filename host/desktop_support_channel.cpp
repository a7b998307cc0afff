#include "host/desktop_support_channel.h"

#include "brimwell_desktop/platform/method_channel.h"
#include "corvel_base/concurrency/serial_executor.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodResult;

struct DesktopSupportChannel::State {
    MethodChannel channel;
    std::shared_ptr<const DesktopSupportAdapter> adapter;
    corvel::base::SerialExecutor queue;  // "app.brimwell.desktop.support"
};

DesktopSupportChannel::DesktopSupportChannel(const desktop::platform::MessengerEndpoint& messenger,
                                             std::shared_ptr<const DesktopSupportAdapter> adapter)
    : state_(std::make_shared<State>(
          MethodChannel(messenger, QString::fromLatin1(DesktopSupportAdapter::channelName)),
          std::move(adapter))) {
    state_->channel.setMethodCallHandler(
        [weak = std::weak_ptr<State>(state_)](const MethodCall& call, MethodResult result) {
            const auto state = weak.lock();
            if (!state) {
                return;
            }
            if (call.method == u"openWebsite") {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [adapter = state->adapter, call, result] { result(adapter->handle(call)); },
                    Qt::QueuedConnection);
                return;
            }
            state->queue.submit(
                [adapter = state->adapter, call, result] { result(adapter->handle(call)); });
        });
}

DesktopSupportChannel::~DesktopSupportChannel() {
    state_->channel.setMethodCallHandler({});
}

bool DesktopSupportChannel::openInBrowser(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

}  // namespace brimwell::host
