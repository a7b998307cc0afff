#include "host/main_host_window.h"
#include "brimwell_desktop/app_entry.h"
#include "host/desktop_document_preview.h"
#include "host/desktop_files.h"
#include "host/desktop_support_adapter.h"
#include "host/desktop_tls_identity.h"
#include "host/desktop_trust_adapter.h"
#include "host/file_keychain_store.h"
#include "host/host_application.h"
#include "host/tests/host_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace brimwell::host {
namespace {

using desktop::platform::MessengerEndpoint;
using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodReply;
using desktop::platform::MethodResult;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        MainHostWindowServices services;
        services.mainEntry = [this](const MessengerEndpoint& messenger) {
            library = messenger;
            // The library answers the host's calls on these two channels.
            MethodChannel(messenger, MainHostWindow::settingsNavigationChannelName)
                .setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                    settingsCalls.append(call);
                    result(MethodReply::success());
                });
            MethodChannel(messenger, DesktopRecordWindows::channelName)
                .setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                    ownerCalls.append(call.method);
                    if (call.method == u"parentClose") {
                        parentClose = result;
                    } else {
                        result(MethodReply::success());
                    }
                });
            auto view = std::make_unique<QLabel>("Brimwell library view");
            view->setAlignment(Qt::AlignCenter);
            return view;
        };
        services.profile = DesktopBuildProfile::production();
        services.keychain = std::make_shared<FileKeychainStore>(dir.filePath("keychain"));
        services.supportRoot = dir.filePath("data");
        services.applicationSupport = [this] { return dir.filePath("data"); };
        services.privateFilesRoot = dir.filePath("data/BrimwellDesktop");
        services.recordWindows.terminate = [this] { ++terminated; };
        services.recordWindows.screenAreas = [] { return QList<FrameRect>{{0, 0, 2000, 1200}}; };
        window = std::make_unique<MainHostWindow>(services);
        application = std::make_unique<HostApplication>(window.get(), [this] { ++terminated; });
        window->setGeometry(120, 80, 1000, 640);
        window->show();
        frameBeforeLoad = window->geometry();
        window->load();
    }
    void TearDown() override {
        application.reset();
        window.reset();
    }

    std::optional<MethodReply> call(const char* channel, const QString& method,
                                    const StandardValue& arguments = {}) {
        return testing::invokeAndWait(library, channel, method, arguments);
    }
    void useARecordWindow() {
        ASSERT_EQ(call(DesktopRecordWindows::channelName, "initialize"),
                  MethodReply::success(true));
        ASSERT_EQ(call(DesktopRecordWindows::channelName, "create",
                       StandardMap{{"id", 1}, {"title", "Expense"}}),
                  MethodReply::success());
    }

    QTemporaryDir dir;
    MessengerEndpoint library;
    QList<MethodCall> settingsCalls;
    QStringList ownerCalls;
    MethodResult parentClose;
    int terminated = 0;
    QRect frameBeforeLoad;
    std::unique_ptr<MainHostWindow> window;
    std::unique_ptr<HostApplication> application;
};

TEST_F(MainWindow, LoadingShowsTheLibraryAndAnswersEveryChannel) {
    EXPECT_EQ(window->geometry(), frameBeforeLoad);
    ASSERT_NE(qobject_cast<QLabel*>(window->centralWidget()), nullptr);
    const QString shots = QStringLiteral(CORVEL_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(window->grab().save(shots + "/host_main_window.png"));

    const StandardMap production{{"environment", "production"}};
    EXPECT_EQ(call(DesktopPathsAdapter::channelName, "buildProfile"),
              MethodReply::success(DesktopBuildProfile::production().wire()));
    EXPECT_EQ(call(DesktopPathsAdapter::channelName, "productionSupportDirectory"),
              MethodReply::success(dir.filePath("data/BrimwellDesktop/production")));
    const auto clock = call(DesktopTrustAdapter::channelName, "meshClock");
    ASSERT_TRUE(clock && clock->isSuccess());
    EXPECT_TRUE(clock->value().isString());
    EXPECT_EQ(call(DesktopTrustAdapter::channelName, "read",
                   StandardMap{{"vault", "identity"}, {"environment", "production"}}),
              MethodReply::success());
    const auto info = call(DesktopSupportAdapter::channelName, "buildInfo", production);
    ASSERT_TRUE(info && info->isSuccess());
    EXPECT_EQ(*info->value().toMap()->find(u"packageId"),
              StandardValue("com.brimwell.brimwellDesktop"));
    EXPECT_EQ(call(DesktopTLSIdentity::channelName, "ready"), MethodReply::success(true));
    EXPECT_EQ(call(DesktopFiles::channelName, "scopeCount"), MethodReply::success(0));
    EXPECT_EQ(call(DesktopDocumentPreview::channelName, "renderPage"),
              MethodReply::notImplemented());
    EXPECT_EQ(call(DesktopRecordWindows::channelName, "initialize"), MethodReply::success(true));
    EXPECT_EQ(call("app.brimwell.desktop/updater.v1", "configuration"),
              MethodReply::missingHandler());
}

TEST_F(MainWindow, OpenSettingsSendsOneCallWithoutArguments) {
    window->applicationMenu()->actions().first()->trigger();
    ASSERT_TRUE(testing::spinUntil([&] { return !settingsCalls.isEmpty(); }));
    testing::spinFor(30);
    ASSERT_EQ(settingsCalls.size(), 1);
    EXPECT_EQ(settingsCalls[0].method, "openSettings");
    EXPECT_TRUE(settingsCalls[0].arguments.isNull());
}

TEST_F(MainWindow, WithoutRecordWindowsQuittingAndClosingAreImmediate) {
    EXPECT_EQ(application->applicationShouldTerminate(),
              HostApplication::TerminateReply::terminateNow);
    application->requestTerminate();
    EXPECT_EQ(terminated, 1);
    application->closeAllRecordWindows();
    EXPECT_FALSE(window->isVisible());
    testing::spinFor(20);
    EXPECT_TRUE(ownerCalls.isEmpty());
}

TEST_F(MainWindow, OnceARecordWindowWasUsedTheMainEngineDecides) {
    useARecordWindow();
    EXPECT_EQ(application->applicationShouldTerminate(),
              HostApplication::TerminateReply::terminateCancel);
    ASSERT_TRUE(testing::spinUntil([&] { return parentClose != nullptr; }));
    // A second request while the first is pending asks nothing new.
    EXPECT_EQ(application->applicationShouldTerminate(),
              HostApplication::TerminateReply::terminateCancel);
    application->closeAllRecordWindows();
    EXPECT_FALSE(window->close());
    testing::spinFor(30);
    EXPECT_EQ(ownerCalls.count("parentClose"), 1);
    EXPECT_TRUE(window->isVisible());

    parentClose(MethodReply::success(true));
    ASSERT_EQ(call(DesktopRecordWindows::channelName, "command",
                   StandardMap{{"id", 0}, {"action", "quit"}}),
              MethodReply::success());
    ASSERT_TRUE(testing::spinUntil([&] { return terminated == 1; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->recordWindows()->window(1), nullptr);
    EXPECT_EQ(application->applicationShouldTerminate(),
              HostApplication::TerminateReply::terminateNow);
    EXPECT_FALSE(ownerCalls.contains("closed"));
}

TEST(MainWindowEntries, TheLibrarysOwnEntriesStartTheirEngines) {
    QTemporaryDir dir;
    MessengerEndpoint library;
    MainHostWindowServices services;
    // The library's own `main`, watched so that the test can also speak for it.
    services.mainEntry = [&library](const MessengerEndpoint& messenger) {
        library = messenger;
        return desktop::main(messenger);
    };
    services.profile = DesktopBuildProfile::production();
    services.keychain = std::make_shared<FileKeychainStore>(dir.filePath("keychain"));
    services.supportRoot = dir.filePath("data");
    MainHostWindow window(services);
    window.resize(900, 600);
    window.show();
    window.load();
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), "BrimwellDesktop");

    // A record window runs the library's record window entry.
    ASSERT_EQ(testing::invokeAndWait(library, DesktopRecordWindows::channelName, "initialize"),
              MethodReply::success(true));
    ASSERT_EQ(testing::invokeAndWait(library, DesktopRecordWindows::channelName, "create",
                                     StandardMap{{"id", 1}, {"title", "Stay"}}),
              MethodReply::success());
    QWidget* recordWindow = window.recordWindows()->window(1);
    ASSERT_NE(recordWindow, nullptr);
    EXPECT_NE(recordWindow->findChild<QWidget*>("BrimwellRecordWindow"), nullptr);
    const QStringList entries = [&] {
        QStringList titles;
        for (const QAction* action : window.windowMenu()->actions()) {
            titles.append(action->text());
        }
        return titles;
    }();
    EXPECT_TRUE(entries.contains("Stay"));
}

}  // namespace
}  // namespace brimwell::host
