#pragma once

#include "brimwell_desktop/shell/access_shell_pages.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace brimwell::desktop {

class DesktopComposition;
class SyncNoticeValue;

// The screen between the application's navigator and the owner: it shows, whenever access, the
// reset or its own state changes, the one page that fits — removal of a pairing, re-pairing,
// paired devices, the first check, the sync center, the records, the sample workspace, the
// pairing pages of an unpaired desktop, or the first-sync and attention panel. The records frame
// is kept across pages and goes with the shell.
class DesktopAccessShell final : public QWidget {
public:
    DesktopAccessShell(std::shared_ptr<DesktopComposition> composition, QWidget* recordsFrame,
                       std::function<void()> onRecoveryComplete, SyncNoticeValue* notice,
                       AccessShellPages pages = AccessShellPages::product(),
                       QWidget* parent = nullptr);
    ~DesktopAccessShell() override;

    // The name of what is shown: "removal", "recovery", "repair", "devices", "checking",
    // "syncCenter", "records", "sample", "enrollment", "companion" or "attention".
    const QString& shown() const { return shownRule_; }
    QWidget* currentPage() const;
    bool sampleMode() const { return sampleMode_; }

    // The journey step of the attention panel for the current access state.
    int journeyStep() const;

private:
    void update();
    void openNotice();
    QWidget* attentionPanel();
    void beginRepair();
    QWidget* button(const QString& text, std::function<void()> action, bool outlined = false,
                    bool enabled = true);

    std::shared_ptr<DesktopComposition> composition_;
    QWidget* recordsFrame_;
    std::function<void()> onRecoveryComplete_;
    SyncNoticeValue* notice_;
    AccessShellPages pages_;

    bool sampleMode_ = false;
    std::optional<bool> persistentPairing_;
    bool devicesOpen_ = false;
    bool syncCenterOpen_ = false;
    bool repairConfirmation_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
    bool recoveryHeld_ = false;
    std::optional<QString> heldNotice_;

    QStackedLayout* stack_ = nullptr;
    QWidget* recordsPage_ = nullptr;
    QVBoxLayout* recordsColumn_ = nullptr;
    QWidget* recordsNotice_ = nullptr;
    QWidget* transient_ = nullptr;
    QString shownRule_;
    QString shownKey_;
    int accessListener_ = 0;
    int resetListener_ = 0;
    int noticeListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brimwell::desktop
