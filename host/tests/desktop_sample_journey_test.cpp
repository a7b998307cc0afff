#include "host/file_keychain_store.h"
#include "host/main_host_window.h"
#include "host/tests/host_test_support.h"

#include "brimwell_desktop/app_entry.h"
#include "brimwell_desktop/navigation/desktop_navigation_frame.h"
#include "brimwell_desktop/shell/brimwell_desktop.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace brimwell::host {
namespace {

// Sets an environment variable for the life of the object, or clears it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QString>& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value) {
            qputenv(name, value->toLocal8Bit());
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

template <typename W>
W* journeyVisible(const QWidget& root, const QString& name) {
    for (W* found : root.findChildren<W*>(name)) {
        if (found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

QPushButton* journeyButton(const QWidget& root, const QString& text) {
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

desktop::DesktopNavigationFrame* journeyFrame(const QWidget& root) {
    return dynamic_cast<desktop::DesktopNavigationFrame*>(
        journeyVisible<QWidget>(root, "DesktopNavigationFrame"));
}

// Every file and folder below the roots with its size and modification time.
QStringList journeyTree(const QStringList& roots) {
    QStringList entries;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            entries.append(info.filePath() + " " + QString::number(info.size()) + " " +
                           info.lastModified().toString(Qt::ISODateWithMs));
        }
    }
    entries.sort();
    return entries;
}

// The real host with the library's own entry, a valid production profile and an empty home: an
// unpaired desktop offers pairing, and the owner explores the sample, computed by the engine.
TEST(DesktopSampleJourney, EnrollmentPlaceThenTheSample) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const ScopedEnvironment homeVariable("HOME", home);
    const ScopedEnvironment dataHome("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment configHome("XDG_CONFIG_HOME", std::nullopt);
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", std::nullopt);
    const QString keychain = dir.filePath("keychain");

    MainHostWindowServices services;
    services.mainEntry = &desktop::main;
    services.profile = DesktopBuildProfile::production();
    services.keychain = std::make_shared<FileKeychainStore>(keychain);
    MainHostWindow window(services);
    window.resize(1100, 720);
    window.show();
    window.load();
    QDir().mkpath(CORVEL_SCREENSHOT_DIR);
    const auto shoot = [&window](const QString& name) {
        EXPECT_TRUE(window.grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath(name + ".png")));
    };

    QPushButton* notNow = nullptr;
    ASSERT_TRUE(testing::spinUntil([&] {
        notNow = journeyButton(window, "Not now — explore simulated app");
        return notNow != nullptr;
    }));
    shoot("journey_enrollment");
    notNow->click();

    const std::pair<const char*, const char*> figures[]{
        {"Gross revenue", "USD 12,480.00"},
        {"Recorded costs", "USD 4,120.00"},
        {"Tracked net", "USD 8,360.00"},
        {"Booked nights", "23"},
    };
    for (const auto& [label, value] : figures) {
        QLabel* shown = nullptr;
        ASSERT_TRUE(testing::spinUntil([&] {
            shown = journeyVisible<QLabel>(window, QString("insight:") + label);
            return shown != nullptr;
        })) << label;
        EXPECT_EQ(shown->text(), value) << label;
    }

    desktop::BrimwellDesktop* root = nullptr;
    for (QWidget* candidate : window.findChildren<QWidget*>("BrimwellDesktop")) {
        if (auto* view = dynamic_cast<desktop::BrimwellDesktop*>(candidate)) {
            root = view;
        }
    }
    ASSERT_NE(root, nullptr);
    // Sizes the window so that the records frame is exactly `width` wide.
    const auto frameWidth = [&window](int width) {
        for (int i = 0; i < 3; ++i) {
            const desktop::DesktopNavigationFrame* frame = journeyFrame(window);
            if (frame == nullptr || frame->width() == width) {
                break;
            }
            window.resize(window.width() + width - frame->width(), window.height());
            testing::spinFor(50);
        }
        return journeyFrame(window);
    };
    for (const auto mode : {desktop::ThemeMode::light, desktop::ThemeMode::dark}) {
        const QString form = desktop::themeModeName(mode);
        root->setTheme(mode);
        testing::spinFor(50);
        desktop::DesktopNavigationFrame* wide = frameWidth(1000);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(wide->width(), 1000);
        EXPECT_TRUE(wide->railShown());
        // The banner follows the theme the owner picked.
        QWidget* banner = journeyVisible<QWidget>(window, "SampleBanner");
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(QColor(banner->grab().toImage().pixel(2, 2)),
                  desktop::desktopTheme(mode == desktop::ThemeMode::dark
                                            ? desktop::ThemeBrightness::dark
                                            : desktop::ThemeBrightness::light)
                      .colorScheme.secondaryContainer);
        // So does the navigation rail beside its rows.
        const QPushButton* row = journeyVisible<QPushButton>(*wide, "navigation.activity");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(
            QColor(wide->grab().toImage().pixel(row->mapTo(wide, QPoint(-6, row->height() / 2))))
                .name()
                .toStdString(),
            desktop::appPalette(desktop::desktopTheme(mode == desktop::ThemeMode::dark
                                                          ? desktop::ThemeBrightness::dark
                                                          : desktop::ThemeBrightness::light))
                .surface.name()
                .toStdString());
        shoot("journey_sample_1000_" + form);

        desktop::DesktopNavigationFrame* narrow = frameWidth(999);
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(narrow->width(), 999);
        EXPECT_FALSE(narrow->railShown());
        auto* menu = journeyVisible<QToolButton>(*narrow, "navigation.menu");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->toolTip(), "Open navigation");
        shoot("journey_sample_999_" + form);
    }

    // Opening a sample record is refused and writes nothing.
    ASSERT_NE(frameWidth(1000), nullptr);
    const QStringList before = journeyTree({home, keychain});
    QPushButton* expenses = journeyVisible<QPushButton>(window, "navigation.expenses");
    ASSERT_NE(expenses, nullptr);
    expenses->click();
    QPushButton* open = nullptr;
    ASSERT_TRUE(testing::spinUntil([&] {
        open = journeyVisible<QPushButton>(window, "record.open.sample-cost");
        return open != nullptr;
    }));
    open->click();
    QLabel* failure = nullptr;
    ASSERT_TRUE(testing::spinUntil([&] {
        failure = journeyVisible<QLabel>(window, "RecordFailure");
        return failure != nullptr;
    }));
    EXPECT_EQ(failure->text(), "Pair and complete initial sync before entering personal records.");
    shoot("journey_sample_record_refused");
    testing::spinFor(50);
    EXPECT_EQ(journeyTree({home, keychain}), before);
}

}  // namespace
}  // namespace brimwell::host
