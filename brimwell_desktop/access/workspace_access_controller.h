#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/access/workspace_access_record.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

class QObject;

namespace brimwell::desktop {

class WorkspaceAccessAuthority;

enum class DesktopProductState { unpaired, pairing, initialSync, ready, attentionRequired };

// The state of the preview pairing that the companion home reports.
enum class PreviewConnection { idle, inviting, verifying, confirmed, ended, expired, failed };

// The failure of every refused access to the personal workspace.
struct WorkspaceAccessDenied {
    static QString text() {
        return QStringLiteral("Personal workspace access is locked. Check setup or recovery.");
    }
    friend bool operator==(const WorkspaceAccessDenied&, const WorkspaceAccessDenied&) = default;
};

namespace detail {
struct AccessControllerState;
}

// The proof of one access decision. It stays good only while the decision it was issued under
// stands: a refresh or a disposal of its controller makes it fail, even when the decision comes
// out the same, so holders take a new permit after every wait.
class WorkspacePermit {
public:
    std::expected<void, WorkspaceAccessDenied> requireCurrent() const;
    // The held checkpoint's environment, after the check above.
    std::expected<QString, WorkspaceAccessDenied> environmentId() const;
    qint64 epoch() const { return epoch_; }

private:
    friend class WorkspaceAccessController;
    WorkspacePermit(std::weak_ptr<const detail::AccessControllerState> state, qint64 epoch)
        : state_(std::move(state)), epoch_(epoch) {}
    std::weak_ptr<const detail::AccessControllerState> state_;
    qint64 epoch_ = 0;
};

// Decides whether the desktop may use the personal workspace, hands out permits of that
// decision and derives the product state the access shell shows. Every change of the authority
// renews the decision; overlapping renewals are ordered by an epoch, and only the newest may
// change anything. Lives on the main thread.
class WorkspaceAccessController : public ChangeNotifier {
public:
    explicit WorkspaceAccessController(std::shared_ptr<WorkspaceAccessAuthority> authority);
    ~WorkspaceAccessController();
    WorkspaceAccessController(const WorkspaceAccessController&) = delete;
    WorkspaceAccessController& operator=(const WorkspaceAccessController&) = delete;

    // Renews the decision; never fails. A failed read or a record that breaks a rule locks
    // access ("authorityUnavailable") and keeps the last accepted record.
    QFuture<void> refresh();
    std::expected<WorkspacePermit, WorkspaceAccessDenied> authorize() const;

    bool canUsePersonalWorkspace() const;
    // Access would be allowed, but a refresh is running.
    bool awaitingAccessCheck() const;
    bool needsSync() const;
    DesktopProductState state() const;
    void reportPreview(PreviewConnection connection);
    void dispose();

    const WorkspaceAccessRecord& record() const;
    const std::optional<ActivationCheckpoint>& checkpoint() const;
    std::optional<AccessIssue> ownIssue() const;
    // The own issue when there is one, else the record's.
    std::optional<AccessIssue> effectiveIssue() const;
    PreviewConnection preview() const;
    qint64 epoch() const;
    bool checked() const;
    bool checking() const;
    bool disposed() const;

private:
    void finishRefresh(qint64 epoch, const std::expected<WorkspaceAccessRecord, QString>& read);

    std::shared_ptr<WorkspaceAccessAuthority> authority_;
    std::shared_ptr<detail::AccessControllerState> state_;
    std::unique_ptr<QObject> context_;
    int authorityListener_ = 0;
};

}  // namespace brimwell::desktop
