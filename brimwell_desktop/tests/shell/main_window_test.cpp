#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "brimwell_desktop/shell/main_window.h"

namespace brimwell::desktop {
namespace {

TEST(MainWindowTest, ShowsTitleAndClosesCleanly) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brimwell"));

    const QString dir = QStringLiteral(CORVEL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/main_window_empty.png")));
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace brimwell::desktop
