#pragma once

#include "brimwell_desktop/platform/method_channel.h"
#include "host/ui_engine.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::host {

// The content of one record window: its engine and the window's child
// channel, "com.brimwell/record_window_child".
class DesktopRecordWindowContent {
public:
    using Relay = desktop::platform::MethodCallHandler;
    using Answer = std::function<void(const desktop::platform::MethodReply& reply)>;

    virtual ~DesktopRecordWindowContent() = default;

    // The engine's root view; nullptr before a successful start.
    virtual QWidget* controller() const = 0;
    // Installs `relay` as the child channel's handler, then runs the engine;
    // false when the engine does not start.
    virtual bool start(Relay relay) = 0;
    // Asks the engine "confirmEditorClose" and passes its reply on.
    virtual void confirmEditorClose(Answer answer) = 0;
    // Sends one event to the engine without waiting for an answer.
    virtual void deliver(const QString& event, const desktop::platform::StandardValue& data) = 0;
    // Removes the child channel's handler, drops the view, shuts the engine down.
    virtual void stop() = 0;
};

// The one implementation: an engine named "Brimwell record" running the
// library's record window entry.
class RecordWindowContent : public DesktopRecordWindowContent {
public:
    static constexpr const char* childChannelName = "com.brimwell/record_window_child";

    explicit RecordWindowContent(EngineEntry entry);
    ~RecordWindowContent() override;

    QWidget* controller() const override;
    bool start(Relay relay) override;
    void confirmEditorClose(Answer answer) override;
    void deliver(const QString& event, const desktop::platform::StandardValue& data) override;
    void stop() override;

private:
    const desktop::platform::MethodChannel& channel();

    UiEngine engine_;
    std::optional<desktop::platform::MethodChannel> channel_;
    bool started_ = false;
};

}  // namespace brimwell::host
