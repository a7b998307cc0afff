#pragma once

#include "brimwell_desktop/composition/sync_center_source.h"

#include <functional>

namespace brimwell::desktop {

// The sync center of a workspace without a journal: never available, and always answering the
// peer group's status of the moment when it has a reader. It relays the notifications of its
// change source until disposed.
class UnavailableSyncCenter final : public SyncCenterSource {
public:
    using GroupStatusReader = std::function<GroupStatus()>;

    explicit UnavailableSyncCenter(GroupStatusReader groupStatus = {},
                                   ChangeNotifier* changeSource = nullptr);
    ~UnavailableSyncCenter() override;

    SyncCenterSnapshot snapshot() const override;
    QFuture<ServiceOutcome> refresh() override;
    // Both fail "sync_unavailable".
    QFuture<ServiceOutcome> syncNow() override;
    QFuture<ServiceOutcome> syncEverything(const QStringList& devices) override;
    void cancelFullSync() override {}
    void dispose() override;

private:
    GroupStatusReader groupStatus_;
    ChangeNotifier* changeSource_ = nullptr;
    int relay_ = 0;
};

}  // namespace brimwell::desktop
