#include "brimwell_desktop/shell/brimwell_desktop.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/composition/sync_center_source.h"
#include "brimwell_desktop/shell/desktop_settings_navigation.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brimwell::desktop {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
        case ThemeMode::system:
            break;
    }
    return QStringLiteral("system");
}

BrimwellDesktop::BrimwellDesktop(std::shared_ptr<DesktopComposition> composition,
                                 std::shared_ptr<DesktopUpdater> updater,
                                 const platform::MessengerEndpoint& messenger,
                                 DesktopRootServices services, QWidget* parent)
    : QWidget(parent),
      composition_(std::move(composition)),
      updater_(std::move(updater)),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("BrimwellDesktop"));
    setWindowTitle(QStringLiteral("Brimwell Desktop"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    messageBar_ = new QLabel(this);
    messageBar_->setObjectName(QStringLiteral("MessageBar"));
    messageBar_->setWordWrap(true);
    messageBar_->hide();
    column_->addWidget(messageBar_);

    settingsNavigation_ = std::make_unique<DesktopSettingsNavigation>(
        messenger, [this] { settingsRequests_.increment(); });
    (void)settingsNavigation_->start();
    bindComposition();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    applicationResumed();
                }
            });
    composition_->diagnostics.record(corvel::domain::AppDiagnosticEvent::initializationStarted);
    composition_->diagnostics.record(corvel::domain::AppDiagnosticEvent::initializationReady);
    startServices();
    if (updater_) {
        updater_->startController();
    }
    rebuild();
}

BrimwellDesktop::~BrimwellDesktop() {
    *alive_ = false;
    releaseComposition();
    notice_.dispose();
    settingsNavigation_->dispose();
    settingsRequests_.dispose();
    if (ownsComposition_) {
        composition_->dispose();
    }
    if (updater_) {
        updater_->disposeController();
    }
}

void BrimwellDesktop::bindComposition() {
    generationListener_ =
        composition_->datasetGeneration.addListener([this] { datasetReplaced(); });
    const std::weak_ptr<bool> alive = alive_;
    recordWindows_ = services_.recordWindows(
        *composition_, [this, alive] { return !alive.expired() && mainIdle(); },
        [this, alive](std::function<void(bool)> answer) {
            if (alive.expired()) {
                return answer(false);
            }
            confirmWindowQuit(std::move(answer));
        },
        [this, alive] {
            if (!alive.expired()) {
                windowQuitFailed();
            }
        });
    notifications_ =
        services_.notifications(*composition_, [this, alive](std::optional<QString> notice) {
            if (!alive.expired()) {
                notice_.set(std::move(notice));
            }
        });
}

void BrimwellDesktop::releaseComposition() {
    if (recordWindows_) {
        recordWindows_->dispose();
        recordWindows_.reset();
    }
    if (notifications_) {
        notifications_->dispose();
        notifications_.reset();
    }
    composition_->datasetGeneration.removeListener(generationListener_);
}

void BrimwellDesktop::startServices() {
    composition_->sessions()->resume();
    composition_->retirements()->start();
    composition_->access().refresh();
    composition_->syncCenter()->refresh();
}

bool BrimwellDesktop::mainIdle() const {
    return navigator_ != nullptr && !canPop();
}

void BrimwellDesktop::rebuild() {
    // A new composition or dataset builds everything below afresh: history and page state
    // start over.
    if (application_ != nullptr) {
        column_->removeWidget(application_);
        delete application_;
        application_ = nullptr;
        navigator_ = nullptr;
    }
    navigator_ = new QStackedWidget;
    navigator_->setObjectName(QStringLiteral("Navigator"));
    navigator_->addWidget(services_.destination(*composition_, QStringLiteral("/")));
    const std::weak_ptr<bool> alive = alive_;
    application_ = services_.application(*this, navigator_, [this, alive] {
        if (!alive.expired()) {
            (void)enrollmentRecovered();
        }
    });
    column_->insertWidget(0, application_, 1);
    ++builds_;
    applyTheme();
}

ThemeBrightness BrimwellDesktop::brightness() const {
    if (themeMode_ == ThemeMode::system) {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        return window.lightness() < 128 ? ThemeBrightness::dark : ThemeBrightness::light;
    }
    return themeMode_ == ThemeMode::dark ? ThemeBrightness::dark : ThemeBrightness::light;
}

void BrimwellDesktop::applyTheme() {
    applyDesktopTheme(*this, desktopTheme(brightness()));
}

void BrimwellDesktop::pushPage(QWidget* page) {
    navigator_->addWidget(page);
    navigator_->setCurrentWidget(page);
}

bool BrimwellDesktop::canPop() const {
    return navigator_ != nullptr && navigator_->count() > 1;
}

void BrimwellDesktop::popPage() {
    if (!canPop()) {
        return;
    }
    QWidget* top = navigator_->widget(navigator_->count() - 1);
    navigator_->removeWidget(top);
    top->deleteLater();
    navigator_->setCurrentIndex(navigator_->count() - 1);
}

void BrimwellDesktop::showMessage(const QString& text) {
    messageBar_->setText(text);
    messageBar_->show();
    QTimer::singleShot(4000, messageBar_, [bar = messageBar_, text] {
        if (bar->text() == text) {
            bar->hide();
        }
    });
}

void BrimwellDesktop::setTheme(ThemeMode mode) {
    if (mode == themeMode_) {
        return;
    }
    themeMode_ = mode;
    applyTheme();
    if (recordWindows_) {
        recordWindows_->setThemeMode(themeModeName(mode));
    }
}

void BrimwellDesktop::confirmWindowQuit(std::function<void(bool)> answer) {
    if (navigator_ == nullptr) {
        return answer(false);
    }
    const DesktopComposition& c = *composition_;
    const auto& workspace = *c.initialWorkspace();
    if (canPop() || workspace.setupRunning() || workspace.holdsRecovery() || c.journalBusy() ||
        c.sessions()->starting() || c.closingForUpdate()) {
        showMessage(QString::fromLatin1(quitRefusedMessage));
        return answer(false);
    }
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("QuitDialog"));
    dialog->setWindowTitle(QStringLiteral("Close Brimwell?"));
    dialog->setText(QStringLiteral("Close Brimwell?"));
    dialog->setInformativeText(
        QStringLiteral("This will close the main window and all related record windows."));
    dialog->addButton(QStringLiteral("Keep open"), QMessageBox::RejectRole);
    QPushButton* close =
        dialog->addButton(QStringLiteral("Close all windows"), QMessageBox::AcceptRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the dialog without an action keeps the windows open.
    connect(dialog, &QDialog::finished, dialog,
            [dialog, close, answer](int) { answer(dialog->clickedButton() == close); });
    dialog->open();
}

void BrimwellDesktop::windowQuitFailed() {
    if (navigator_ != nullptr) {
        showMessage(QString::fromLatin1(quitFailedMessage));
    }
}

void BrimwellDesktop::datasetReplaced() {
    // Deferred past the current event, so that nothing is replaced while it is being built.
    const std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.expired()) {
            return;
        }
        if (composition_->workspaceReset()->completed()) {
            (void)enrollmentRecovered();
        } else {
            rebuild();
        }
    });
}

std::expected<void, StateError> BrimwellDesktop::enrollmentRecovered() {
    // The new composition is built before anything of the old one is let go, so that a refusal
    // leaves the old one fully working.
    const auto next = composition_->workspaceReset()->completed()
                          ? composition_->reopenAfterReset()
                          : composition_->reopenAfterRecovery();
    if (!next) {
        return std::unexpected(next.error());
    }
    releaseComposition();
    composition_->dispose();
    composition_ = *next;
    ownsComposition_ = true;
    themeMode_ = ThemeMode::system;
    bindComposition();
    rebuild();
    startServices();
    return {};
}

void BrimwellDesktop::applicationResumed() {
    if (composition_->closingForOwnershipTransfer()) {
        return;
    }
    composition_->sessions()->resume();
    composition_->syncCenter()->refresh();
    if (updater_) {
        updater_->check(false);
    }
}

BrimwellDesktop* BrimwellDesktop::maybeOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* root = dynamic_cast<const BrimwellDesktop*>(w)) {
            return const_cast<BrimwellDesktop*>(root);
        }
    }
    return nullptr;
}

DesktopComposition* DesktopScope::maybeOf(const QWidget* widget) {
    BrimwellDesktop* root = BrimwellDesktop::maybeOf(widget);
    return root ? &root->composition() : nullptr;
}

ObservableCount* DesktopSettingsRequests::maybeOf(const QWidget* widget) {
    BrimwellDesktop* root = BrimwellDesktop::maybeOf(widget);
    return root ? &root->settingsRequests() : nullptr;
}

std::optional<DesktopResetActions> DesktopResetActions::maybeOf(const QWidget* widget) {
    BrimwellDesktop* root = BrimwellDesktop::maybeOf(widget);
    if (root == nullptr) {
        return std::nullopt;
    }
    const std::shared_ptr<DesktopComposition> composition = root->compositionPointer();
    return DesktopResetActions{[composition] { return composition->reviewLocalReset(); },
                               [composition](std::shared_ptr<LocalResetReview> review) {
                                   return composition->removeLocalData(std::move(review));
                               }};
}

std::optional<DesktopAppearance> DesktopAppearance::maybeOf(const QWidget* widget) {
    BrimwellDesktop* root = BrimwellDesktop::maybeOf(widget);
    if (root == nullptr) {
        return std::nullopt;
    }
    return DesktopAppearance{[root](ThemeMode mode) { root->setTheme(mode); }};
}

ReceiverSettings::ReceiverSettings(QWidget* parent) : QWidget(parent) {
    setFixedSize(0, 0);
}

}  // namespace brimwell::desktop
