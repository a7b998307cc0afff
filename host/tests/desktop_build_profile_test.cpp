#include "host/desktop_build_profile.h"
#include "host/desktop_paths_adapter.h"
#include "host/tests/host_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodReply;
using desktop::platform::MethodResult;
using desktop::platform::StandardList;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;
using testing::invokeAndWait;

const QString bundleId = QStringLiteral("com.brimwell.brimwellDesktop");

QByteArray profileJson(const char* channel, const char* diagnostics, const char* entrypoint,
                       const char* extra = "") {
    return QByteArray("{\"schema\":\"brimwell-desktop-build-profile/1\",\"channel\":\"") + channel +
           "\",\"diagnostics\":" + diagnostics + ",\"entrypoint\":\"" + entrypoint + "\"" + extra +
           "}";
}

QByteArray productionJson() {
    return profileJson("production", "false", "lib/main_prod.cpp");
}

// Pads a valid document with spaces to exactly `size` bytes.
QByteArray paddedTo(QByteArray json, qsizetype size) {
    json.insert(1, QByteArray(size - json.size(), ' '));
    return json;
}

class BuildProfileFile : public ::testing::Test {
protected:
    std::optional<DesktopBuildProfile> loadBytes(const QByteArray& bytes,
                                                 DesktopBuildProfile compiled,
                                                 const std::optional<QString>& bundle = bundleId) {
        const QString path = dir.filePath("brimwell-build-profile.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        return DesktopBuildProfile::load(path, bundle, compiled);
    }
    QTemporaryDir dir;
};

TEST_F(BuildProfileFile, ValidatesTheResourceAgainstTheCompiledProfile) {
    const auto production = DesktopBuildProfile::production();
    const auto development = DesktopBuildProfile::development();
    const struct {
        const char* name;
        QByteArray bytes;
        DesktopBuildProfile compiled;
        bool accepted;
    } cases[] = {
        {"production", productionJson(), production, true},
        {"development", profileJson("development", "true", "lib/main.cpp"), development, true},
        {"keys in another order",
         "{\"entrypoint\":\"lib/main_prod.cpp\",\"diagnostics\":false,\"channel\":\"production\","
         "\"schema\":\"brimwell-desktop-build-profile/1\"}",
         production, true},
        {"exactly 1,024 bytes", paddedTo(productionJson(), 1024), production, true},
        {"1,025 bytes", paddedTo(productionJson(), 1025), production, false},
        {"diagnostics 0", profileJson("production", "0", "lib/main_prod.cpp"), production, false},
        {"diagnostics 1", profileJson("development", "1", "lib/main.cpp"), development, false},
        {"diagnostics text", profileJson("production", "\"false\"", "lib/main_prod.cpp"),
         production, false},
        {"diagnostics of the other profile", profileJson("production", "true", "lib/main_prod.cpp"),
         production, false},
        {"fifth key", profileJson("production", "false", "lib/main_prod.cpp", ",\"\":1"),
         production, false},
        {"key missing",
         "{\"schema\":\"brimwell-desktop-build-profile/1\",\"channel\":\"production\","
         "\"diagnostics\":false}",
         production, false},
        {"release host with the development channel",
         profileJson("development", "false", "lib/main_prod.cpp"), production, false},
        {"wrong schema", QByteArray(productionJson()).replace("profile/1", "profile/2"), production,
         false},
        {"production entry below tool/", profileJson("production", "false", "tool/x.cpp"),
         production, false},
        {"not an object", "[1]", production, false},
        {"not JSON", "{\"schema\":", production, false},
        {"duplicate key",
         profileJson("production", "false", "lib/main_prod.cpp", ",\"channel\":\"production\""),
         production, false},
    };
    for (const auto& c : cases) {
        const auto loaded = loadBytes(c.bytes, c.compiled);
        EXPECT_EQ(loaded.has_value(), c.accepted) << c.name;
        if (loaded) {
            EXPECT_EQ(*loaded, c.compiled) << c.name;
        }
    }
    EXPECT_FALSE(loadBytes(productionJson(), production, std::nullopt));
    EXPECT_FALSE(loadBytes(productionJson(), production, QStringLiteral("com.brimwell.other")));
    EXPECT_FALSE(DesktopBuildProfile::load(dir.filePath("missing.json"), bundleId, production));
}

TEST(BuildProfile, DevelopmentEntrypoints) {
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"lib/main.cpp", true},
        {"tool/dev_main.cpp", true},
        {"test/support/harness.cpp", true},
        {"tool/../lib/main.cpp", false},
        {"tool/a..b.cpp", false},
        {"tool\\dev_main.cpp", false},
        {"test/support\\x.cpp", false},
        {"tool/dev_main.dart", false},
        {"tool/dev_main", false},
        {"lib/main_prod.cpp", false},
        {"lib/other.cpp", false},
        {"test/harness.cpp", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopBuildProfile::isDevelopmentEntrypoint(QString::fromLatin1(c.path)),
                  c.accepted)
            << c.path;
    }
}

TEST(BuildProfile, RawValuesWireFormAndSupportService) {
    EXPECT_EQ(DesktopBuildProfile::fromRawValue(u"production"), DesktopBuildProfile::production());
    EXPECT_FALSE(DesktopBuildProfile::fromRawValue(u"Production"));
    EXPECT_FALSE(DesktopBuildProfile::fromRawValue(u""));
    EXPECT_EQ(DesktopBuildProfile::development().wire(),
              StandardValue(StandardMap{{"channel", "development"}, {"diagnostics", true}}));
    EXPECT_EQ(DesktopBuildProfile::production().supportService(std::nullopt),
              "app.brimwell.desktop.support.v1.production.installation");
    EXPECT_EQ(DesktopBuildProfile::development().supportService(QString(64, u'a')),
              "app.brimwell.desktop.support.v1.development.namespace." + QString(64, u'a'));
}

TEST(BuildProfile, TheBuildWritesAProfileThatTheHostAccepts) {
    // The file beside the test executable is the one the build wrote for the host.
    const auto& current = DesktopBuildProfile::current();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(*current, DesktopBuildProfile::compiled());
    EXPECT_EQ(&current, &DesktopBuildProfile::current());
}

class PathsChannel : public ::testing::Test {
protected:
    void serve(std::optional<DesktopBuildProfile> profile,
               DesktopPathsAdapter::ApplicationSupport support) {
        const DesktopPathsAdapter adapter(profile, std::move(support));
        MethodChannel(messenger.hostSide(), DesktopPathsAdapter::channelName)
            .setMethodCallHandler([adapter](const MethodCall& call, const MethodResult& result) {
                result(adapter.handle(call));
            });
    }
    std::optional<MethodReply> call(const QString& method, const StandardValue& arguments = {}) {
        return invokeAndWait(messenger.appSide(), DesktopPathsAdapter::channelName, method,
                             arguments);
    }
    EngineMessenger messenger;
};

TEST_F(PathsChannel, AnswersTheProfileAndItsOwnSupportDirectory) {
    const auto invalidProfile =
        testing::errorReply("invalid_build_profile", "The installed build profile is unavailable.");
    const auto invalidScope =
        testing::errorReply("invalid_request", "Private storage scope is unavailable.");
    serve(DesktopBuildProfile::production(), [] { return QStringLiteral("/home/u/.local/share"); });
    const struct {
        const char* method;
        StandardValue arguments;
        MethodReply expected;
    } cases[] = {
        {"buildProfile", {}, MethodReply::success(DesktopBuildProfile::production().wire())},
        {"productionSupportDirectory",
         {},
         MethodReply::success("/home/u/.local/share/BrimwellDesktop/production")},
        {"developmentSupportDirectory", {}, invalidScope},
        {"buildProfile", StandardMap{}, invalidProfile},
        {"buildProfile", false, invalidProfile},
        {"productionSupportDirectory", StandardList{}, invalidProfile},
        {"somethingElse", {}, invalidScope},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.method, c.arguments), c.expected) << c.method;
    }
}

TEST_F(PathsChannel, TheProfileFileDecidesWhatTheChannelAnswers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("brimwell-build-profile.json");
    const struct {
        const char* name;
        QByteArray bytes;
        bool served;
    } cases[] = {
        {"1,024 bytes", paddedTo(productionJson(), 1024), true},
        {"1,025 bytes", paddedTo(productionJson(), 1025), false},
        {"diagnostics 0", profileJson("production", "0", "lib/main_prod.cpp"), false},
        {"development channel on a release host",
         profileJson("development", "true", "lib/main.cpp"), false},
    };
    for (const auto& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        serve(DesktopBuildProfile::load(path, bundleId, DesktopBuildProfile::production()),
              [] { return QStringLiteral("/data"); });
        EXPECT_EQ(call("buildProfile"),
                  c.served ? MethodReply::success(DesktopBuildProfile::production().wire())
                           : testing::errorReply("invalid_build_profile",
                                                 "The installed build profile is unavailable."))
            << c.name;
    }
}

TEST_F(PathsChannel, WithoutAProfileOrStorageItFailsWithItsOwnCodes) {
    serve(DesktopBuildProfile::development(), [] { return std::optional<QString>(); });
    EXPECT_EQ(call("developmentSupportDirectory"),
              testing::errorReply("private_storage_unavailable",
                                  "Private workspace storage is unavailable."));
    serve(std::nullopt, [] { return QStringLiteral("/x"); });
    EXPECT_EQ(call("buildProfile"),
              testing::errorReply("invalid_build_profile",
                                  "The installed build profile is unavailable."));
}

TEST_F(PathsChannel, TheDefaultStorageIsTheUsersDataDirectoryAndNothingIsCreated) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("data")));
    // Reached through a link: the reply names the real folder.
    ASSERT_TRUE(QFile::link(home.filePath("data"), home.filePath("linked")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("linked")));
    serve(DesktopBuildProfile::production(), {});
    const auto reply = call("productionSupportDirectory");
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(reply && reply->isSuccess());
    EXPECT_EQ(*reply->value().toString(), home.filePath("data/BrimwellDesktop/production"));
    EXPECT_FALSE(QDir(home.filePath("data/BrimwellDesktop")).exists());
}

}  // namespace
}  // namespace brimwell::host
