#include "brimwell_desktop/composition/unavailable_sync_center.h"

namespace brimwell::desktop {

UnavailableSyncCenter::UnavailableSyncCenter(GroupStatusReader groupStatus,
                                             ChangeNotifier* changeSource)
    : groupStatus_(std::move(groupStatus)), changeSource_(changeSource) {
    if (changeSource_ != nullptr) {
        relay_ = changeSource_->addListener([this] { notifyListeners(); });
    }
}

UnavailableSyncCenter::~UnavailableSyncCenter() {
    dispose();
}

SyncCenterSnapshot UnavailableSyncCenter::snapshot() const {
    SyncCenterSnapshot snapshot;
    if (groupStatus_) {
        snapshot.groupStatus = groupStatus_();
    }
    return snapshot;
}

QFuture<ServiceOutcome> UnavailableSyncCenter::refresh() {
    return serviceDone();
}

QFuture<ServiceOutcome> UnavailableSyncCenter::syncNow() {
    return serviceFailed(QStringLiteral("sync_unavailable"));
}

QFuture<ServiceOutcome> UnavailableSyncCenter::syncEverything(const QStringList&) {
    return serviceFailed(QStringLiteral("sync_unavailable"));
}

void UnavailableSyncCenter::dispose() {
    // Stop relaying first, so that nothing reaches listeners being released.
    if (changeSource_ != nullptr) {
        changeSource_->removeListener(relay_);
        changeSource_ = nullptr;
    }
    removeAllListeners();
}

}  // namespace brimwell::desktop
