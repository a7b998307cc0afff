#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace brimwell::host {

// A library entry: given the library's side of an engine's messenger, it
// builds the engine's root view, or gives nullptr when it cannot start.
using EngineEntry =
    std::function<std::unique_ptr<QWidget>(const desktop::platform::MessengerEndpoint& messenger)>;

// One UI engine: a library entry running with a messenger of its own. The
// engine and the host exchange values only through that messenger, always as
// encoded copies. Shutting down drops the root view first, then the
// messenger, so that nothing the view made outlives the engine's channels.
class UiEngine {
public:
    UiEngine(QString name, EngineEntry entry);
    ~UiEngine();
    UiEngine(const UiEngine&) = delete;
    UiEngine& operator=(const UiEngine&) = delete;

    const QString& name() const { return name_; }
    // The host's side of the engine's messenger.
    desktop::platform::MessengerEndpoint messenger() const;

    // Runs the entry once; false when it gave no view (or had run before).
    bool run();
    // The root view, until it is dropped; a window that shows it takes it as
    // a child, and the engine still deletes it at shutdown.
    QWidget* view() const { return view_; }
    void shutdown();

private:
    QString name_;
    EngineEntry entry_;
    std::unique_ptr<desktop::platform::EngineMessenger> messenger_;
    QPointer<QWidget> view_;
    bool ran_ = false;
};

}  // namespace brimwell::host
