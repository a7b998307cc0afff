#include "brimwell_desktop/shell/brimwell_desktop.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/shell/desktop_settings_navigation.h"
#include "brimwell_desktop/tests/composition/scripted_desktop_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

namespace brimwell::desktop {
namespace {

using namespace composition_testing;

platform::MethodReply rootInvoke(const platform::MethodChannel& channel, const QString& method,
                                 const platform::StandardValue& arguments = {}) {
    std::optional<platform::MethodReply> reply;
    channel.invokeMethod(method, arguments, [&](platform::MethodReply r) { reply = std::move(r); });
    for (int i = 0; i < 20 && !reply; ++i) {
        compositionSettle();
    }
    return reply.value_or(platform::MethodReply::missingHandler());
}

// Record windows that remember what the root view told them and keep its quit hooks.
struct RootRecordWindows final : RecordWindowsManager {
    int openWindowCount() const override { return 0; }
    void setThemeMode(const QString& mode) override { modes.append(mode); }
    void dispose() override { ++disposed; }
    QStringList modes;
    int disposed = 0;
};

struct RootFixture {
    RootFixture() {
        DesktopRootServices services = DesktopRootServices::product();
        services.recordWindows = [this](DesktopComposition&, std::function<bool()> idle,
                                        DesktopRootServices::ConfirmQuit confirm,
                                        std::function<void()> failed) {
            mainIdle = std::move(idle);
            confirmQuit = std::move(confirm);
            quitFailed = std::move(failed);
            windows = std::make_shared<RootRecordWindows>();
            return windows;
        };
        root = std::make_unique<BrimwellDesktop>(fixture.composition, nullptr, messenger.appSide(),
                                                 services);
        root->resize(900, 600);
        root->show();
    }
    void shoot(const char* name) {
        QDir().mkpath(CORVEL_SCREENSHOT_DIR);
        EXPECT_TRUE(root->grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath(name)));
    }
    std::optional<bool> askQuit() {
        std::optional<bool> answer;
        confirmQuit([&](bool a) { answer = a; });
        compositionSettle();
        return answer;
    }
    platform::EngineMessenger messenger;
    CompositionFixture fixture;
    std::shared_ptr<RootRecordWindows> windows;
    std::function<bool()> mainIdle;
    DesktopRootServices::ConfirmQuit confirmQuit;
    std::function<void()> quitFailed;
    std::unique_ptr<BrimwellDesktop> root;
};

TEST(BrimwellDesktop, StartsTheServicesAndPublishesTheScopes) {
    RootFixture f;
    compositionSettle();
    // Once at start, and again whenever the application becomes active.
    const int resumes = f.fixture.script.resumes;
    EXPECT_GE(resumes, 1);
    EXPECT_EQ(f.fixture.script.retirementStarts, 1);
    EXPECT_TRUE(f.fixture.composition->access().checked());
    EXPECT_EQ(f.fixture.composition->diagnostics.events(),
              (QList{corvel::domain::AppDiagnosticEvent::initializationStarted,
                     corvel::domain::AppDiagnosticEvent::initializationReady}));
    QWidget* home = f.root->navigator()->currentWidget();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(DesktopScope::maybeOf(home), f.fixture.composition.get());
    EXPECT_EQ(DesktopSettingsRequests::maybeOf(home), &f.root->settingsRequests());
    ASSERT_TRUE(DesktopResetActions::maybeOf(home));
    EXPECT_EQ(DesktopResetActions::maybeOf(home)->review().result().error(),
              "workspace_unavailable");
    QWidget stray;
    EXPECT_EQ(DesktopScope::maybeOf(&stray), nullptr);
    EXPECT_FALSE(DesktopAppearance::maybeOf(&stray));

    // A theme already in use changes nothing; another is applied and told to the windows.
    DesktopAppearance::maybeOf(home)->setTheme(ThemeMode::system);
    EXPECT_TRUE(f.windows->modes.isEmpty());
    DesktopAppearance::maybeOf(home)->setTheme(ThemeMode::dark);
    DesktopAppearance::maybeOf(home)->setTheme(ThemeMode::dark);
    EXPECT_EQ(f.windows->modes, QStringList{"dark"});
    EXPECT_EQ(f.root->palette().color(QPalette::Window), appPalette(CorvelTheme::dark()).canvas);
    f.shoot("root_view_dark.png");

    // Back in the foreground the sessions resume; not while ownership is handed off.
    f.root->applicationResumed();
    EXPECT_EQ(f.fixture.script.resumes, resumes + 1);
    ASSERT_TRUE(f.fixture.composition->closeForOwnershipTransfer());
    f.root->applicationResumed();
    EXPECT_EQ(f.fixture.script.resumes, resumes + 1);
}

TEST(BrimwellDesktop, SettingsRequestsFromTheHost) {
    RootFixture f;
    const platform::MethodChannel host(f.messenger.hostSide(),
                                       DesktopSettingsNavigation::channelName);
    EXPECT_EQ(rootInvoke(host, "openSettings"), platform::MethodReply::success());
    EXPECT_EQ(rootInvoke(host, "openSettings"), platform::MethodReply::success());
    EXPECT_EQ(f.root->settingsRequests().value(), 2);
    EXPECT_EQ(rootInvoke(host, "openSettings", 1),
              platform::MethodReply::error("invalid_arguments",
                                           QString("openSettings does not accept arguments.")));
    EXPECT_EQ(rootInvoke(host, "other"), platform::MethodReply::notImplemented());
    EXPECT_EQ(f.root->settingsRequests().value(), 2);

    DesktopSettingsNavigation navigation(f.messenger.appSide(), [] { FAIL(); });
    ASSERT_TRUE(navigation.start());
    navigation.dispose();
    EXPECT_EQ(navigation.start().error(), "Settings navigation is disposed.");
    EXPECT_EQ(rootInvoke(host, "openSettings"), platform::MethodReply::missingHandler());
}

TEST(BrimwellDesktop, QuitConfirmation) {
    RootFixture f;
    EXPECT_TRUE(f.mainIdle());

    // The dialog: dismissed, kept open, or closing everything.
    const std::pair<const char*, std::optional<bool>> choices[] = {
        {nullptr, false}, {"Keep open", false}, {"Close all windows", true}};
    for (const auto& [button, expected] : choices) {
        std::optional<bool> answer;
        f.confirmQuit([&](bool a) { answer = a; });
        auto* dialog = f.root->findChild<QMessageBox*>("QuitDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text(), "Close Brimwell?");
        EXPECT_EQ(dialog->informativeText(),
                  "This will close the main window and all related record windows.");
        if (button == nullptr) {
            QDir().mkpath(CORVEL_SCREENSHOT_DIR);
            dialog->grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath("root_view_quit_dialog.png"));
            dialog->reject();
        } else {
            for (QAbstractButton* b : dialog->buttons()) {
                if (b->text() == button) {
                    b->click();
                }
            }
        }
        compositionSettle();
        EXPECT_EQ(answer, expected) << (button ? button : "dismissed");
    }

    // Running work or a stacked page refuses with the message and no dialog.
    const std::function<void(RootFixture&)> refusals[] = {
        [](RootFixture& r) { r.fixture.script.setupRunning = true; },
        [](RootFixture& r) { r.fixture.script.holdsRecovery = true; },
        [](RootFixture& r) { r.fixture.script.sessionsStarting = true; },
        [](RootFixture& r) { ASSERT_TRUE(r.fixture.composition->closeForUpdate()); },
        [](RootFixture& r) { r.root->pushPage(new QLabel("Stacked")); },
    };
    for (const auto& refuse : refusals) {
        RootFixture g;
        refuse(g);
        EXPECT_EQ(g.askQuit(), false);
        EXPECT_EQ(g.root->findChild<QMessageBox*>("QuitDialog"), nullptr);
        EXPECT_TRUE(g.root->messageBar()->isVisible());
        EXPECT_EQ(g.root->messageBar()->text(), BrimwellDesktop::quitRefusedMessage);
    }
    RootFixture stacked;
    stacked.root->pushPage(new QLabel("Stacked"));
    EXPECT_FALSE(stacked.mainIdle());
    stacked.root->popPage();
    EXPECT_TRUE(stacked.mainIdle());

    // A reset running is the manager's test, not this one's.
    RootFixture resetting;
    resetting.fixture.script.resetRunning = true;
    resetting.confirmQuit([](bool) {});
    EXPECT_NE(resetting.root->findChild<QMessageBox*>("QuitDialog"), nullptr);

    f.quitFailed();
    EXPECT_EQ(f.root->messageBar()->text(), BrimwellDesktop::quitFailedMessage);
    f.shoot("root_view_quit_failed.png");
}

TEST(BrimwellDesktop, DatasetReplacementsRebuildAndACompletedResetReplacesTheComposition) {
    RootFixture f;
    const int builds = f.root->builds();
    f.root->pushPage(new QLabel("Stacked"));
    f.fixture.composition->datasetGeneration.increment();
    EXPECT_EQ(f.root->builds(), builds);  // deferred past the current event
    compositionSettle();
    EXPECT_EQ(f.root->builds(), builds + 1);
    EXPECT_FALSE(f.root->canPop());

    const auto original = f.fixture.composition;
    f.root->setTheme(ThemeMode::light);
    f.fixture.script.resetCompleted = true;
    f.fixture.services->reset->changed();
    compositionSettle();
    EXPECT_NE(f.root->compositionPointer(), original);
    EXPECT_TRUE(original->disposed());
    EXPECT_TRUE(f.root->ownsComposition());
    EXPECT_EQ(f.root->themeMode(), ThemeMode::system);
    EXPECT_EQ(f.windows.use_count(), 2);  // a fresh manager for the new composition
    const auto replaced = f.root->compositionPointer();
    f.root.reset();
    EXPECT_TRUE(replaced->disposed());

    // The composition from the start is left to the end of the process.
    RootFixture g;
    g.root.reset();
    EXPECT_FALSE(g.fixture.composition->disposed());

    // Without a completed reset or a committed recovery nothing is replaced.
    RootFixture h;
    EXPECT_EQ(h.root->enrollmentRecovered().error().message,
              "Verified pre-activation recovery required");
    EXPECT_FALSE(h.fixture.composition->disposed());
}

}  // namespace
}  // namespace brimwell::desktop
