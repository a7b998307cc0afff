#include "brimwell_desktop/startup/desktop_startup.h"

#include "brimwell_desktop/pairing/native_preview_pairing.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/shell/brimwell_desktop.h"
#include "brimwell_desktop/startup/desktop_build_profile.h"
#include "brimwell_desktop/tests/composition/scripted_desktop_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

namespace brimwell::desktop {
namespace {

using namespace composition_testing;
using platform::MethodReply;
using platform::StandardMap;

// A host that answers the profile and readiness questions as told, and counts them.
struct StartupHost {
    StartupHost(MethodReply profile, MethodReply ready)
        : paths(messenger.hostSide(), DesktopBuildProfile::channelName),
          tls(messenger.hostSide(), NativePreviewPairing::channelName) {
        paths.setMethodCallHandler(
            [this, profile](const platform::MethodCall& call, platform::MethodResult result) {
                calls.append(call.method);
                result(profile);
            });
        tls.setMethodCallHandler(
            [this, ready](const platform::MethodCall& call, platform::MethodResult result) {
                calls.append(call.method);
                result(ready);
            });
    }
    platform::EngineMessenger messenger;
    platform::MethodChannel paths;
    platform::MethodChannel tls;
    QStringList calls;
};

void startupSettle() {
    for (int i = 0; i < 4; ++i) {
        compositionSettle();
    }
}

TEST(DesktopStartup, OnlyAProductionHostStartsTheDesktop) {
    const MethodReply production = MethodReply::success(StandardMap{
        {"channel", "production"}, {"diagnostics", false}, {"entrypoint", "lib/main_prod.cpp"}});
    struct Case {
        const char* name;
        MethodReply profile;
        std::optional<QString> refusal;
    };
    const QString mismatch = "Native host does not match the production build profile";
    const Case cases[] = {
        {"production", production, std::nullopt},
        {"development",
         MethodReply::success(StandardMap{{"channel", "development"}, {"diagnostics", true}}),
         mismatch},
        {"no_diagnostics", MethodReply::success(StandardMap{{"channel", "production"}}), mismatch},
        {"diagnostics_text",
         MethodReply::success(StandardMap{{"channel", "production"}, {"diagnostics", "false"}}),
         mismatch},
        {"nothing", MethodReply::success(), mismatch},
        {"profile_unavailable",
         MethodReply::error("invalid_build_profile",
                            QString("The installed build profile is unavailable.")),
         "The installed build profile is unavailable."},
    };
    QDir().mkpath(CORVEL_SCREENSHOT_DIR);
    for (const auto& c : cases) {
        StartupHost host(c.profile, MethodReply::success(true));
        int built = 0;
        std::optional<CompositionFixture> fixture;
        DesktopStartupParts parts = DesktopStartupParts::product();
        parts.composition = [&](const platform::MessengerEndpoint&) {
            ++built;
            fixture.emplace();
            return std::expected<std::shared_ptr<DesktopComposition>, StateError>(
                fixture->composition);
        };
        QWidget window;
        window.resize(800, 500);
        startDesktop(&window, host.messenger.appSide(), parts);
        window.show();
        startupSettle();
        EXPECT_EQ(built, c.refusal ? 0 : 1) << c.name;
        const auto* message = window.findChild<QLabel*>("StartupRefusalMessage");
        if (c.refusal) {
            ASSERT_NE(message, nullptr) << c.name;
            EXPECT_EQ(message->text(), *c.refusal);
            EXPECT_EQ(host.calls, QStringList{"buildProfile"}) << c.name;
            EXPECT_EQ(window.findChild<QWidget*>("BrimwellDesktop"), nullptr);
        } else {
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(host.calls, (QStringList{"buildProfile", "ready"}));
            ASSERT_NE(window.findChild<QWidget*>("BrimwellDesktop"), nullptr);
            EXPECT_TRUE(NativePreviewPairing::current().ready());
        }
        window.grab().save(
            QDir(CORVEL_SCREENSHOT_DIR).filePath(QString("startup_%1.png").arg(c.name)));
    }
}

TEST(DesktopStartup, OnlyTheBooleanTrueMakesThePairingReady) {
    const std::pair<MethodReply, bool> answers[] = {
        {MethodReply::success(true), true},
        {MethodReply::success(false), false},
        {MethodReply::success(), false},
        {MethodReply::success(1), false},
        {MethodReply::success("true"), false},
        {MethodReply::error("tls_unavailable", std::nullopt), false},
        {MethodReply::notImplemented(), false},
    };
    for (const auto& [answer, ready] : answers) {
        StartupHost host(MethodReply::success(), answer);
        bool done = false;
        NativePreviewPairing::prepare(host.messenger.appSide(), [&] { done = true; });
        startupSettle();
        ASSERT_TRUE(done);
        EXPECT_EQ(NativePreviewPairing::current().ready(), ready);
        EXPECT_EQ(NativePreviewPairing::current().platform(), "linux");
    }
}

}  // namespace
}  // namespace brimwell::desktop
