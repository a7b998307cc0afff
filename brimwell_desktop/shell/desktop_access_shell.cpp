#include "brimwell_desktop/shell/desktop_access_shell.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/composition/desktop_composition.h"
#include "brimwell_desktop/shell/access_journey.h"
#include "brimwell_desktop/shell/access_panel.h"
#include "brimwell_desktop/shell/access_utility_navigator.h"
#include "brimwell_desktop/shell/brimwell_desktop.h"
#include "brimwell_desktop/shell/issue_description.h"
#include "brimwell_desktop/trust/trust_repository.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>

namespace brimwell::desktop {

DesktopAccessShell::DesktopAccessShell(std::shared_ptr<DesktopComposition> composition,
                                       QWidget* recordsFrame,
                                       std::function<void()> onRecoveryComplete,
                                       SyncNoticeValue* notice, AccessShellPages pages,
                                       QWidget* parent)
    : QWidget(parent),
      composition_(std::move(composition)),
      recordsFrame_(recordsFrame),
      onRecoveryComplete_(std::move(onRecoveryComplete)),
      notice_(notice),
      pages_(std::move(pages)) {
    setObjectName(QStringLiteral("DesktopAccessShell"));
    stack_ = new QStackedLayout(this);
    recordsPage_ = new QWidget;
    recordsColumn_ = new QVBoxLayout(recordsPage_);
    recordsColumn_->setContentsMargins(0, 0, 0, 0);
    recordsColumn_->addWidget(recordsFrame_, 1);
    stack_->addWidget(recordsPage_);

    accessListener_ = composition_->access().addListener([this] { update(); });
    resetListener_ = composition_->workspaceReset()->addListener([this] { update(); });
    if (notice_ != nullptr) {
        noticeListener_ = notice_->addListener([this] { openNotice(); });
        if (notice_->value()) {
            heldNotice_ = notice_->value();
            devicesOpen_ = true;
            notice_->set(std::nullopt);
        }
    }
    // A desktop that was just cleared opens in the sample; a failed read leaves it off.
    const std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.expired()) {
            return;
        }
        const auto sample = composition_->trust()->sampleMode();
        if (sample && *sample) {
            sampleMode_ = true;
            update();
        }
    });
    update();
}

DesktopAccessShell::~DesktopAccessShell() {
    *alive_ = false;
    composition_->access().removeListener(accessListener_);
    composition_->workspaceReset()->removeListener(resetListener_);
    if (notice_ != nullptr) {
        notice_->removeListener(noticeListener_);
    }
    // The pages unsubscribe from the composition as they go: delete them while this shell still
    // holds it, not after its members are gone (QWidget would delete them only then).
    while (!children().isEmpty()) {
        delete children().constLast();
    }
}

QWidget* DesktopAccessShell::currentPage() const {
    return stack_->currentWidget();
}

void DesktopAccessShell::openNotice() {
    if (!notice_->value()) {
        return;
    }
    heldNotice_ = notice_->value();
    devicesOpen_ = true;
    syncCenterOpen_ = false;
    notice_->set(std::nullopt);
    update();
}

QWidget* DesktopAccessShell::button(const QString& text, std::function<void()> action,
                                    bool outlined, bool enabled) {
    auto* b = new QPushButton(text);
    if (outlined) {
        b->setProperty("variant", "outlined");
    }
    b->setEnabled(enabled);
    const std::weak_ptr<bool> alive = alive_;
    connect(b, &QPushButton::clicked, this, [alive, action = std::move(action)] {
        if (!alive.expired()) {
            action();
        }
    });
    return b;
}

int DesktopAccessShell::journeyStep() const {
    const WorkspaceAccessController& access = composition_->access();
    if (access.state() == DesktopProductState::initialSync) {
        return 1;
    }
    if (access.checkpoint()) {
        return 2;
    }
    return access.record().environment ? 1 : 0;
}

void DesktopAccessShell::update() {
    WorkspaceAccessController& access = composition_->access();
    WorkspaceResetService& reset = *composition_->workspaceReset();
    QString rule;
    QString key;
    std::function<QWidget*()> build;

    if (reset.running() || reset.completed() || reset.failureMessage()) {
        const bool working = reset.running() || reset.completed();
        rule = QStringLiteral("removal");
        const QString body = reset.failureMessage().value_or(QStringLiteral(
            "Clearing this desktop’s personal workspace before returning to sample data."));
        const QString title = reset.running() ? QStringLiteral("Removing this pairing")
                                              : QStringLiteral("Finish removing this pairing");
        key = rule + title + body + QString::number(working);
        build = [this, working, title, body] {
            QList<QWidget*> children;
            if (working) {
                children.append(accessProgressBar());
            } else {
                children.append(button(QStringLiteral("Retry cleanup"), [this] {
                    // The reset keeps its own failure message, which this panel shows.
                    (void)composition_->workspaceReset()->run();
                }));
            }
            return new AccessPanel(title, body, children);
        };
    } else if (recoveryHeld_) {
        rule = key = QStringLiteral("recovery");
        build = [this] {
            return pages_.recovery(
                *composition_,
                [this] {
                    recoveryHeld_ = false;
                    composition_->initialWorkspace()->cancelRecovery();
                    update();
                },
                onRecoveryComplete_);
        };
    } else if (repairConfirmation_) {
        rule = QStringLiteral("repair");
        key = rule + QString::number(busy_) + error_.value_or(QString());
        build = [this] {
            QList<QWidget*> children;
            if (busy_) {
                children.append(accessProgressBar());
            }
            if (error_) {
                children.append(accessText(*error_));
            }
            children.append(button(
                QStringLiteral("Continue to new QR"), [this] { beginRepair(); }, false, !busy_));
            children.append(button(
                QStringLiteral("Keep current pairing"),
                [this] {
                    repairConfirmation_ = false;
                    update();
                },
                true, !busy_));
            return new AccessPanel(
                QStringLiteral("Pair again before first sync?"),
                QStringLiteral("Use this if your phone no longer lists this desktop. A fresh QR "
                               "lets the phone approve a new pairing. The current approval stays "
                               "unchanged until that succeeds. This does not transfer ownership "
                               "of an existing personal workspace."),
                children);
        };
    } else if (devicesOpen_) {
        rule = QStringLiteral("devices");
        key = rule + heldNotice_.value_or(QString());
        build = [this] {
            return new AccessUtilityNavigator([this] {
                return pages_.pairedDevices(*composition_, heldNotice_, [this] {
                    devicesOpen_ = false;
                    update();
                });
            });
        };
    } else if (!access.checked()) {
        rule = key = QStringLiteral("checking");
        build = [] {
            return new AccessPanel(
                QStringLiteral("Checking your workspace"),
                QStringLiteral("Checking local setup before opening personal records."),
                {accessProgressBar()});
        };
    } else if (syncCenterOpen_) {
        rule = QStringLiteral("syncCenter");
        SyncCenterSource* center = &composition_->visibleSyncCenter();
        key = rule + QString::number(reinterpret_cast<quintptr>(center));
        build = [this, center] {
            return new AccessUtilityNavigator([this, center] {
                return pages_.syncCenter(*center, [this] {
                    syncCenterOpen_ = false;
                    update();
                });
            });
        };
    } else if (access.canUsePersonalWorkspace()) {
        rule = QStringLiteral("records");
        key = rule + QString::number(access.record().pendingRecords) +
              QString::number(access.needsSync());
    } else if (sampleMode_) {
        rule = QStringLiteral("sample");
        key = rule + QString::number(composition_->retirements()->waiting()) +
              QString::number(composition_->retirements()->delivering());
        build = [this] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            RetirementDeliveryService& retirements = *composition_->retirements();
            if (retirements.waiting() != 0) {
                auto* strip = new QWidget;
                strip->setObjectName(QStringLiteral("RetirementStrip"));
                auto* row = new QHBoxLayout(strip);
                row->addWidget(
                    accessText(QStringLiteral(
                        "This desktop is cleared. Previous pairing removal is awaiting phone "
                        "confirmation.")),
                    1);
                row->addWidget(button(
                    QStringLiteral("Retry confirmation"),
                    [this] {
                        composition_->retirements()->retry();
                        update();
                    },
                    true, !retirements.delivering()));
                column->addWidget(strip);
            }
            column->addWidget(pages_.sample(*composition_,
                                            [this] {
                                                sampleMode_ = false;
                                                update();
                                            }),
                              1);
            return page;
        };
    } else if (!access.checkpoint() && !access.ownIssue() && !access.record().issue &&
               access.state() != DesktopProductState::initialSync) {
        if (!persistentPairing_) {
            persistentPairing_ = composition_->initialWorkspace()->isInitialWorkspace();
        }
        if (*persistentPairing_) {
            rule = key = QStringLiteral("enrollment");
            build = [this] {
                const auto toSample = [this] {
                    sampleMode_ = true;
                    update();
                };
                return pages_.enrollment(*composition_, toSample, [this] {
                    devicesOpen_ = true;
                    update();
                });
            };
        } else {
            rule = key = QStringLiteral("companion");
            build = [this] {
                return pages_.companionHome(*composition_, [this] {
                    persistentPairing_ = true;
                    update();
                });
            };
        }
    } else {
        rule = QStringLiteral("attention");
        const InitialWorkspaceService& workspace = *composition_->initialWorkspace();
        key = rule + QString::number(int(access.state())) + QString::number(access.checking()) +
              QString::number(access.effectiveIssue() ? int(*access.effectiveIssue()) : -1) +
              workspace.statusMessage() + workspace.startupFailure().value_or(QString()) +
              workspace.setupFailureCode().value_or(QString()) +
              QString::number(workspace.setupRunning()) +
              QString::number(composition_->sessions()->connectedSessions() > 0) +
              access.record().stage.value_or(QString());
        build = [this] { return attentionPanel(); };
    }

    shownRule_ = rule;
    if (key == shownKey_) {
        return;
    }
    shownKey_ = key;
    if (transient_ != nullptr) {
        stack_->removeWidget(transient_);
        transient_->deleteLater();
        transient_ = nullptr;
    }
    if (rule == u"records") {
        if (recordsNotice_ != nullptr) {
            recordsColumn_->removeWidget(recordsNotice_);
            recordsNotice_->deleteLater();
        }
        recordsNotice_ = pages_.pendingSyncNotice(
            *composition_,
            [this] {
                syncCenterOpen_ = true;
                update();
            },
            access.record().pendingRecords, access.needsSync(),
            [this] {
                devicesOpen_ = true;
                update();
            });
        recordsColumn_->insertWidget(0, recordsNotice_);
        stack_->setCurrentWidget(recordsPage_);
        return;
    }
    transient_ = build();
    stack_->addWidget(transient_);
    stack_->setCurrentWidget(transient_);
}

QWidget* DesktopAccessShell::attentionPanel() {
    WorkspaceAccessController& access = composition_->access();
    InitialWorkspaceService& workspace = *composition_->initialWorkspace();
    const bool initialSync = access.state() == DesktopProductState::initialSync;
    const QString title = initialSync         ? QStringLiteral("Preparing your workspace")
                          : access.checking() ? QStringLiteral("Checking your workspace")
                                              : QStringLiteral("Your workspace needs attention");
    const QString body = initialSync
                             ? QStringLiteral(
                                   "Your phone has approved this desktop. Start the first sync "
                                   "to bring over your records and documents. Once setup "
                                   "finishes, your workspace opens automatically and stays "
                                   "available offline.")
                             : issueDescription(access.effectiveIssue(), false);
    QList<QWidget*> children;
    if (workspace.isInitialWorkspace() && access.record().environment) {
        const auto startupFailure = workspace.startupFailure();
        if (!startupFailure) {
            children.append(accessText(
                composition_->sessions()->connectedSessions() > 0
                    ? QStringLiteral("Phone approval saved · encrypted connection available")
                    : QStringLiteral("Phone approval saved · no active connection. Keep the "
                                     "phone app open. If it no longer lists this desktop, "
                                     "choose Pair again.")));
        }
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(button(QStringLiteral("Connections"), [this] {
            devicesOpen_ = true;
            update();
        }));
        if (!access.checkpoint() && !startupFailure) {
            rowLayout->addWidget(button(
                QStringLiteral("Pair again"),
                [this] {
                    repairConfirmation_ = true;
                    error_.reset();
                    update();
                },
                true, !workspace.setupRunning()));
        }
        rowLayout->addStretch(1);
        children.append(row);
        children.append(accessText(workspace.statusMessage()));
        if (startupFailure) {
            children.append(accessText(QStringLiteral("Startup detail: ") + *startupFailure, true));
        }
        if (const auto failure = workspace.setupFailureCode();
            failure && !workspace.setupRunning()) {
            children.append(accessText(
                QStringLiteral("Setup detail: ") +
                    workspace.lastSetupRequest().value_or(QStringLiteral("local_verification")) +
                    QStringLiteral(" / ") + *failure,
                true));
        }
        if (workspace.setupRunning()) {
            children.append(accessProgressBar());
            children.append(button(
                QStringLiteral("Cancel setup"),
                [this] { composition_->initialWorkspace()->cancel(); }, true));
        } else if (!startupFailure) {
            children.append(button(access.effectiveIssue() ? QStringLiteral("Retry first sync")
                                                           : QStringLiteral("Start first sync"),
                                   [this] { composition_->initialWorkspace()->start(); }));
        }
    }
    children.append(new AccessJourney(journeyStep()));
    if (initialSync) {
        children.append(accessText(QStringLiteral(
            "No partial workspace will be opened. You can safely explore fictional sample data "
            "while setup finishes.")));
    }
    if (access.checking()) {
        children.append(accessProgressBar());
    }
    children.append(button(
        QStringLiteral("Check again"), [this] { composition_->access().refresh(); }, true,
        !access.checking()));
    children.append(button(
        QStringLiteral("Explore simulated app"),
        [this] {
            sampleMode_ = true;
            update();
        },
        true));
    children.append(accessText(
        QStringLiteral("Personal records are locked. Your existing data is not erased."), true));
    return new AccessPanel(title, body, children);
}

void DesktopAccessShell::beginRepair() {
    if (busy_) {
        return;
    }
    busy_ = true;
    error_.reset();
    update();
    const std::weak_ptr<bool> alive = alive_;
    const auto workspace = composition_->initialWorkspace();
    workspace->beginRecovery().then(
        QCoreApplication::instance(), [this, alive, workspace](QFuture<ServiceOutcome> begun) {
            const bool ok = begun.resultCount() > 0 && begun.result().has_value();
            if (alive.expired()) {
                if (ok) {
                    workspace->cancelRecovery();
                }
                return;
            }
            if (ok) {
                recoveryHeld_ = true;
                repairConfirmation_ = false;
            } else {
                error_ = QStringLiteral(
                    "Re-pairing is unavailable while another setup is running or a personal "
                    "workspace already exists. Your current approval and records are unchanged.");
            }
            busy_ = false;
            update();
        });
}

}  // namespace brimwell::desktop
