#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/composition/service_outcome.h"

#include <QList>
#include <QString>

#include <optional>

namespace brimwell::desktop {

// The peer group's status; the default is the idle status.
struct GroupStatus {
    QString state = QStringLiteral("idle");
    std::optional<QString> coordinator;
    std::optional<QString> run;
    QStringList scope;
    qint64 firstCount = 0;
    qint64 secondCount = 0;

    friend bool operator==(const GroupStatus&, const GroupStatus&) = default;
};

struct SyncCenterDevice {
    QString deviceId;
    QString state;
    qint64 pendingRecords = 0;

    friend bool operator==(const SyncCenterDevice&, const SyncCenterDevice&) = default;
};

struct SyncCenterSnapshot {
    bool available = false;
    bool statusReadFailed = false;
    bool preparingSavedChanges = false;
    bool savedChangesNeedRetry = false;
    qint64 pendingRecords = 0;
    qint64 stagedOperations = 0;
    qint64 validationIssues = 0;
    QList<SyncCenterDevice> devices;
    std::optional<QString> fullSyncReceipt;
    std::optional<QString> fullSyncProgress;
    std::optional<GroupStatus> groupStatus;

    friend bool operator==(const SyncCenterSnapshot&, const SyncCenterSnapshot&) = default;
};

// What the sync pages read: a snapshot and the few commands of a sync center. The journal sync
// center of a bound workspace and the placeholder of a locked one both are one.
class SyncCenterSource : public ChangeNotifier {
public:
    virtual ~SyncCenterSource() = default;

    virtual SyncCenterSnapshot snapshot() const = 0;
    virtual QFuture<ServiceOutcome> refresh() = 0;
    virtual QFuture<ServiceOutcome> syncNow() = 0;
    virtual QFuture<ServiceOutcome> syncEverything(const QStringList& devices) = 0;
    virtual void cancelFullSync() = 0;
    virtual void dispose() = 0;

    // Work that must end before the workspace may change hands: a full sync or a sync-now of
    // the center, a full sync of its coordinator, or one a paired device drives.
    virtual bool journal() const { return false; }
    virtual bool syncWorkRunning() const { return false; }
};

}  // namespace brimwell::desktop
