#include "brimwell_desktop/sample/simulated_workspace.h"

#include "brimwell_desktop/navigation/desktop_navigation_frame.h"
#include "brimwell_desktop/sample/read_only_record_shell.h"
#include "brimwell_desktop/sample/sample_core_workspace.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace brimwell::desktop {
namespace {

template <typename W>
W* sampleWaitFor(const QWidget& root, const QString& name) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents();
        for (W* found : root.findChildren<W*>(name)) {
            if (found->isVisible()) {
                return found;
            }
        }
    }
    return nullptr;
}

template <typename W>
W* sampleVisible(const QWidget& root, const QString& name) {
    for (W* found : root.findChildren<W*>(name)) {
        if (found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

void sampleSettle() {
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
    }
}

struct SampleFixture {
    explicit SampleFixture(ThemeBrightness brightness) {
        const CorvelTheme theme = desktopTheme(brightness);
        host.setPalette(theme.qtPalette());
        host.setStyleSheet(theme.styleSheet());
        host.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        sample = new SimulatedWorkspace([this] { ++pairs; }, DesktopFinancialServices());
        column->addWidget(sample);
        host.resize(1000, 760);
        host.show();
    }
    void shoot(const QString& name) {
        QDir().mkpath(CORVEL_SCREENSHOT_DIR);
        EXPECT_TRUE(host.grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath(name + ".png")));
    }
    QWidget host;
    SimulatedWorkspace* sample = nullptr;
    int pairs = 0;
};

TEST(SimulatedWorkspace, OverviewShowsTheEnginesFiguresAtBothWidths) {
    for (const auto brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const QString form = brightness == ThemeBrightness::dark ? "dark" : "light";
        SampleFixture f(brightness);
        const std::pair<const char*, const char*> figures[]{
            {"Gross revenue", "USD 12,480.00"},
            {"Recorded costs", "USD 4,120.00"},
            {"Tracked net", "USD 8,360.00"},
            {"Booked nights", "23"},
        };
        for (const auto& [label, value] : figures) {
            QLabel* shown = sampleWaitFor<QLabel>(f.host, QString("insight:") + label);
            ASSERT_NE(shown, nullptr) << label;
            EXPECT_EQ(shown->text(), value) << label;
        }
        EXPECT_EQ(f.sample->shell()->frame()->findChild<QLabel*>("FrameCaption")->text(),
                  "Sample portfolio");
        EXPECT_NE(f.host.findChild<QLabel*>("SimulatedLine"), nullptr);
        EXPECT_FALSE(f.host.findChild<QPushButton*>("navigation.add")->isEnabled());
        EXPECT_EQ(f.host.findChild<QLabel*>("SampleBannerText")->text(),
                  "Fictional sample · Read-only");
        // The banner takes the secondary container colour of the form in use.
        const QImage banner = f.host.findChild<QWidget*>("SampleBanner")->grab().toImage();
        EXPECT_EQ(QColor(banner.pixel(2, 2)),
                  desktopTheme(brightness).colorScheme.secondaryContainer);

        sampleSettle();
        EXPECT_TRUE(f.sample->shell()->frame()->railShown());
        f.shoot("sample_overview_1000_" + form);

        f.host.resize(999, 760);
        sampleSettle();
        DesktopNavigationFrame* frame = f.sample->shell()->frame();
        EXPECT_FALSE(frame->railShown());
        auto* menu = frame->findChild<QToolButton*>("navigation.menu");
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->toolTip(), "Open navigation");
        f.shoot("sample_overview_999_" + form);
        menu->click();
        sampleSettle();
        EXPECT_TRUE(frame->drawerOpen());
        f.shoot("sample_overview_999_drawer_" + form);

        f.host.findChild<QPushButton*>("sample.pair")->click();
        EXPECT_EQ(f.pairs, 1);
    }
}

TEST(SimulatedWorkspace, OpeningARecordShowsTheRefusal) {
    SampleFixture f(ThemeBrightness::light);
    ASSERT_NE(sampleWaitFor<QLabel>(f.host, "insight:Gross revenue"), nullptr);
    f.host.findChild<QPushButton*>("navigation.expenses")->click();
    sampleSettle();
    EXPECT_EQ(f.sample->shell()->destination(), DesktopDestination::expenses);
    QPushButton* open = sampleWaitFor<QPushButton>(f.host, "record.open.sample-cost");
    ASSERT_NE(open, nullptr);
    open->click();
    QLabel* failure = sampleWaitFor<QLabel>(f.host, "RecordFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), "Pair and complete initial sync before entering personal records.");
    f.shoot("sample_record_refused");
    // The records are as they were.
    EXPECT_NE(sampleWaitFor<QPushButton>(f.host, "record.open.sample-cost"), nullptr);

    // Moving on clears the refusal; the activity page lists the sample activity.
    f.sample->shell()->navigate(DesktopDestination::activity);
    EXPECT_NE(sampleWaitFor<QWidget>(f.host, "activity.expense:sample-cost"), nullptr);
    EXPECT_EQ(sampleVisible<QLabel>(f.host, "RecordFailure"), nullptr);
}

}  // namespace
}  // namespace brimwell::desktop
