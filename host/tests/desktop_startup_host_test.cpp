#include "host/file_keychain_store.h"
#include "host/main_host_window.h"
#include "host/tests/host_test_support.h"

#include "brimwell_desktop/app_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

namespace brimwell::host {
namespace {

// The real host and the library's own entry: a host whose profile cannot be read, or whose
// profile is not production, starts nothing of the desktop and says why.
TEST(DesktopStartupHost, AHostWithoutTheProductionProfileShowsWhyAndBuildsNothing) {
    QTemporaryDir dir;
    // One byte over the limit: the profile beside the executable cannot be had.
    const QString oversized = dir.filePath("profile/brimwell-build-profile.json");
    QDir().mkpath(dir.filePath("profile"));
    {
        QFile file(oversized);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray body = "{\"channel\":\"production\",\"diagnostics\":false,\"pad\":\"";
        body.append(QByteArray(DesktopBuildProfile::maxResourceBytes + 1 - body.size() - 2, 'x'));
        body.append("\"}");
        ASSERT_EQ(body.size(), 1025);
        ASSERT_EQ(file.write(body), 1025);
    }
    const std::optional<DesktopBuildProfile> unreadable =
        DesktopBuildProfile::load(oversized, std::nullopt, DesktopBuildProfile::production());
    ASSERT_FALSE(unreadable);

    const std::pair<std::optional<DesktopBuildProfile>, QString> cases[] = {
        {unreadable, "The installed build profile is unavailable."},
        {DesktopBuildProfile::development(),
         "Native host does not match the production build profile"},
    };
    int index = 0;
    for (const auto& [profile, sentence] : cases) {
        const QString data = dir.filePath(QString("data%1").arg(index));
        const QString keychain = dir.filePath(QString("keychain%1").arg(index));
        MainHostWindowServices services;
        services.mainEntry = &desktop::main;
        services.profile = profile;
        services.keychain = std::make_shared<FileKeychainStore>(keychain);
        services.supportRoot = data;
        services.applicationSupport = [data] { return data; };
        services.privateFilesRoot = data + "/BrimwellDesktop";
        MainHostWindow window(services);
        window.resize(900, 560);
        window.show();
        window.load();
        QLabel* message = nullptr;
        ASSERT_TRUE(testing::spinUntil([&] {
            message = window.findChild<QLabel*>("StartupRefusalMessage");
            return message != nullptr;
        }));
        EXPECT_EQ(message->text(), sentence);
        testing::spinFor(50);
        EXPECT_FALSE(QFileInfo::exists(data));
        EXPECT_FALSE(QFileInfo::exists(keychain));
        QDir().mkpath(CORVEL_SCREENSHOT_DIR);
        EXPECT_TRUE(
            window.grab().save(QDir(CORVEL_SCREENSHOT_DIR)
                                   .filePath(QString("host_startup_refused_%1.png").arg(index))));
        ++index;
    }
}

}  // namespace
}  // namespace brimwell::host
