#include "host/ui_engine.h"

#include <exception>

namespace brimwell::host {

UiEngine::UiEngine(QString name, EngineEntry entry)
    : name_(std::move(name)),
      entry_(std::move(entry)),
      messenger_(std::make_unique<desktop::platform::EngineMessenger>()) {}

UiEngine::~UiEngine() {
    shutdown();
}

desktop::platform::MessengerEndpoint UiEngine::messenger() const {
    return messenger_ ? messenger_->hostSide() : desktop::platform::MessengerEndpoint();
}

bool UiEngine::run() {
    if (ran_ || !messenger_ || !entry_) {
        return false;
    }
    ran_ = true;
    std::unique_ptr<QWidget> view;
    try {
        view = entry_(messenger_->appSide());
    } catch (const std::exception&) {
        // An entry that throws has not started; the host carries on.
        view.reset();
    }
    if (!view) {
        return false;
    }
    view->setObjectName(view->objectName().isEmpty() ? name_ : view->objectName());
    view_ = view.release();
    return true;
}

void UiEngine::shutdown() {
    delete view_.data();
    view_.clear();
    messenger_.reset();
}

}  // namespace brimwell::host
