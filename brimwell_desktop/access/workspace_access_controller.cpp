#include "brimwell_desktop/access/workspace_access_controller.h"

#include "brimwell_desktop/access/workspace_access_authority.h"

#include <QObject>
#include <QPromise>

namespace brimwell::desktop {

namespace detail {
struct AccessControllerState {
    WorkspaceAccessRecord record;
    std::optional<ActivationCheckpoint> checkpoint;
    std::optional<AccessIssue> ownIssue;
    PreviewConnection preview = PreviewConnection::idle;
    qint64 epoch = 0;
    bool disposed = false;
    bool checked = false;
    bool checking = false;

    std::optional<AccessIssue> effectiveIssue() const { return ownIssue ? ownIssue : record.issue; }
    bool blockingIssue() const {
        const auto issue = effectiveIssue();
        return issue && isBlockingAccessIssue(*issue);
    }
    bool canUse() const {
        return !disposed && checked && !checking && checkpoint && !blockingIssue();
    }
};
}  // namespace detail

namespace {

bool accessTrimmedEmpty(const QString& text) {
    return text.trimmed().isEmpty();
}

// The rules a new record must meet against what the controller accepted before.
bool accessRecordAcceptable(const detail::AccessControllerState& held,
                            const WorkspaceAccessRecord& next) {
    if (next.pendingRecords < 0) {
        return false;
    }
    const std::optional<QString> environment =
        next.checkpoint ? std::optional(next.checkpoint->environment) : next.environment;
    if (environment && accessTrimmedEmpty(*environment)) {
        return false;
    }
    if (next.checkpoint && accessTrimmedEmpty(next.checkpoint->datasetGeneration)) {
        return false;
    }
    if (next.stage && !next.environment) {
        return false;
    }
    // An activation keeps the environment of its first copy.
    if (next.checkpoint && held.record.environment &&
        next.checkpoint->environment != *held.record.environment) {
        return false;
    }
    // Once active, the workspace cannot lose its checkpoint or change environment.
    if (held.checkpoint &&
        (!next.checkpoint || next.checkpoint->environment != held.checkpoint->environment)) {
        return false;
    }
    return true;
}

}  // namespace

std::expected<void, WorkspaceAccessDenied> WorkspacePermit::requireCurrent() const {
    const auto state = state_.lock();
    if (!state || state->epoch != epoch_ || !state->canUse()) {
        return std::unexpected(WorkspaceAccessDenied{});
    }
    return {};
}

std::expected<QString, WorkspaceAccessDenied> WorkspacePermit::environmentId() const {
    if (auto current = requireCurrent(); !current) {
        return std::unexpected(current.error());
    }
    return state_.lock()->checkpoint->environment;
}

WorkspaceAccessController::WorkspaceAccessController(
    std::shared_ptr<WorkspaceAccessAuthority> authority)
    : authority_(std::move(authority)),
      state_(std::make_shared<detail::AccessControllerState>()),
      context_(std::make_unique<QObject>()) {
    authorityListener_ = authority_->addListener([this] { refresh(); });
}

WorkspaceAccessController::~WorkspaceAccessController() {
    dispose();
}

QFuture<void> WorkspaceAccessController::refresh() {
    QPromise<void> done;
    done.start();
    if (state_->disposed) {
        done.finish();
        return done.future();
    }
    const qint64 epoch = ++state_->epoch;
    state_->checking = true;
    notifyListeners();
    auto promise = std::make_shared<QPromise<void>>(std::move(done));
    auto future = promise->future();
    authority_->read().then(context_.get(),
                            [this, epoch, promise](QFuture<WorkspaceAccessRead> read) {
                                std::expected<WorkspaceAccessRecord, QString> result =
                                    std::unexpected(QStringLiteral("read_failed"));
                                try {
                                    if (read.resultCount() > 0) {
                                        result = read.result();
                                    }
                                } catch (...) {
                                    // A failed read locks access like a refused record.
                                }
                                finishRefresh(epoch, result);
                                promise->finish();
                            });
    return future;
}

void WorkspaceAccessController::finishRefresh(
    qint64 epoch, const std::expected<WorkspaceAccessRecord, QString>& read) {
    detail::AccessControllerState& s = *state_;
    // A newer refresh or a disposal finishes the work; this one ends silently.
    if (s.disposed || s.epoch != epoch) {
        return;
    }
    if (read && accessRecordAcceptable(s, *read)) {
        s.record = *read;
        s.checkpoint = read->checkpoint;
        s.ownIssue.reset();
    } else {
        s.ownIssue = AccessIssue::authorityUnavailable;
    }
    s.checked = true;
    s.checking = false;
    notifyListeners();
}

std::expected<WorkspacePermit, WorkspaceAccessDenied> WorkspaceAccessController::authorize() const {
    if (!canUsePersonalWorkspace()) {
        return std::unexpected(WorkspaceAccessDenied{});
    }
    return WorkspacePermit(state_, state_->epoch);
}

bool WorkspaceAccessController::canUsePersonalWorkspace() const {
    return state_->canUse();
}

bool WorkspaceAccessController::awaitingAccessCheck() const {
    const auto& s = *state_;
    return !s.disposed && s.checked && s.checking && s.checkpoint && !s.blockingIssue();
}

bool WorkspaceAccessController::needsSync() const {
    const auto& s = *state_;
    if (!s.checkpoint) {
        return false;
    }
    return s.record.pendingRecords >= 1 || !s.record.connected || s.effectiveIssue().has_value();
}

DesktopProductState WorkspaceAccessController::state() const {
    const auto& s = *state_;
    if (s.ownIssue || s.record.issue || needsSync()) {
        return DesktopProductState::attentionRequired;
    }
    if (s.checkpoint) {
        return DesktopProductState::ready;
    }
    if (s.record.environment) {
        return DesktopProductState::initialSync;
    }
    switch (s.preview) {
        case PreviewConnection::idle:
        case PreviewConnection::ended:
            return DesktopProductState::unpaired;
        case PreviewConnection::inviting:
        case PreviewConnection::verifying:
        case PreviewConnection::confirmed:
            return DesktopProductState::pairing;
        case PreviewConnection::expired:
        case PreviewConnection::failed:
            break;
    }
    return DesktopProductState::attentionRequired;
}

void WorkspaceAccessController::reportPreview(PreviewConnection connection) {
    if (state_->disposed || state_->preview == connection) {
        return;
    }
    state_->preview = connection;
    notifyListeners();
}

void WorkspaceAccessController::dispose() {
    if (state_->disposed) {
        return;
    }
    state_->disposed = true;
    ++state_->epoch;
    authority_->removeListener(authorityListener_);
    removeAllListeners();
}

const WorkspaceAccessRecord& WorkspaceAccessController::record() const {
    return state_->record;
}
const std::optional<ActivationCheckpoint>& WorkspaceAccessController::checkpoint() const {
    return state_->checkpoint;
}
std::optional<AccessIssue> WorkspaceAccessController::ownIssue() const {
    return state_->ownIssue;
}
std::optional<AccessIssue> WorkspaceAccessController::effectiveIssue() const {
    return state_->effectiveIssue();
}
PreviewConnection WorkspaceAccessController::preview() const {
    return state_->preview;
}
qint64 WorkspaceAccessController::epoch() const {
    return state_->epoch;
}
bool WorkspaceAccessController::checked() const {
    return state_->checked;
}
bool WorkspaceAccessController::checking() const {
    return state_->checking;
}
bool WorkspaceAccessController::disposed() const {
    return state_->disposed;
}

}  // namespace brimwell::desktop
