#include "host/record_window_content.h"

namespace brimwell::host {

RecordWindowContent::RecordWindowContent(EngineEntry entry)
    : engine_(QStringLiteral("Brimwell record"), std::move(entry)) {}

RecordWindowContent::~RecordWindowContent() {
    stop();
}

const desktop::platform::MethodChannel& RecordWindowContent::channel() {
    if (!channel_) {
        channel_.emplace(engine_.messenger(), QString::fromLatin1(childChannelName));
    }
    return *channel_;
}

QWidget* RecordWindowContent::controller() const {
    return started_ ? engine_.view() : nullptr;
}

bool RecordWindowContent::start(Relay relay) {
    channel().setMethodCallHandler(std::move(relay));
    started_ = engine_.run();
    return started_;
}

void RecordWindowContent::confirmEditorClose(Answer answer) {
    channel().invokeMethod(QStringLiteral("confirmEditorClose"), {},
                           [answer = std::move(answer)](
                               const desktop::platform::MethodReply& reply) { answer(reply); });
}

void RecordWindowContent::deliver(const QString& event,
                                  const desktop::platform::StandardValue& data) {
    channel().invokeMethod(event, data);
}

void RecordWindowContent::stop() {
    if (channel_) {
        channel_->setMethodCallHandler({});
    }
    started_ = false;
    engine_.shutdown();
}

}  // namespace brimwell::host
