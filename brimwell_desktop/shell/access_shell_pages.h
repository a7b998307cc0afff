#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace brimwell::desktop {

class DesktopComposition;
class SyncCenterSource;

// The pages of other parts of the desktop that the access shell places. Each place is filled by
// the part that owns the page; until then it holds a panel that names what comes there and keeps
// the place's ways out.
struct AccessShellPages {
    std::function<QWidget*(DesktopComposition&, std::function<void()> notNow,
                           std::function<void()> secureConnections)>
        enrollment;
    std::function<QWidget*(DesktopComposition&, std::function<void()> done,
                           std::function<void()> complete)>
        recovery;
    std::function<QWidget*(DesktopComposition&, std::optional<QString> notice,
                           std::function<void()> close)>
        pairedDevices;
    std::function<QWidget*(SyncCenterSource&, std::function<void()> close)> syncCenter;
    std::function<QWidget*(DesktopComposition&, std::function<void()> openSyncCenter,
                           qint64 pendingRecords, bool needsSync,
                           std::function<void()> pairedDevices)>
        pendingSyncNotice;
    std::function<QWidget*(DesktopComposition&, std::function<void()> pair)> sample;
    std::function<QWidget*(DesktopComposition&, std::function<void()> persistentPairing)>
        companionHome;

    static AccessShellPages product();
};

}  // namespace brimwell::desktop
