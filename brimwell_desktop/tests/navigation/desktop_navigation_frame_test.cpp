#include "brimwell_desktop/navigation/desktop_navigation_frame.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brimwell::desktop {
namespace {

void frameSettle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

TEST(DesktopNavigationFrame, DestinationsFollowTheSidebarPreferences) {
    using D = DesktopDestination;
    DesktopSidebarPreferences unsupported{{"stays"}, {}, false};
    QStringList middle;
    for (const D d : allDesktopDestinations()) {
        if (d != D::overview && d != D::settings) {
            middle.append(desktopDestinationName(d));
        }
    }
    DesktopSidebarPreferences allHidden{middle, QSet<QString>(middle.begin(), middle.end()), true};
    DesktopSidebarPreferences reordered{
        {"stays", "income", "overview", "bogus", "stays"}, {"income"}, true};
    struct Case {
        const char* label;
        D current;
        std::optional<DesktopSidebarPreferences> preferences;
        QList<D> shown;
    };
    const Case cases[] = {
        {"none", D::overview, std::nullopt, allDesktopDestinations()},
        {"unsupported", D::overview, unsupported, allDesktopDestinations()},
        {"all hidden", D::overview, allHidden, {D::overview, D::settings}},
        {"hidden but open", D::reports, allHidden, {D::overview, D::reports, D::settings}},
        {"reordered", D::overview, reordered, {D::overview, D::stays, D::settings}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopDestinationsShown(c.current, c.preferences), c.shown) << c.label;
    }
    EXPECT_EQ(allDesktopDestinations().size(), 13);
    EXPECT_EQ(desktopDestinationLabel(D::properties), "Rental Listings");
    EXPECT_EQ(desktopDestinationLabel(D::documents), "Documents & OCR");
}

TEST(DesktopNavigationFrame, RailFromAThousandPixelsAndADrawerBelow) {
    QList<DesktopDestination> picked;
    bool drawerOpenWhenPicked = true;
    DesktopNavigationFrame* framePointer = nullptr;
    DesktopNavigationFrame::Inputs inputs;
    inputs.destination = DesktopDestination::stays;
    inputs.navigate = [&](DesktopDestination d) {
        drawerOpenWhenPicked = framePointer->drawerOpen();
        picked.append(d);
    };
    inputs.caption = "Sample portfolio";
    inputs.body = new QLabel("Stays page");
    inputs.help = [] {};
    inputs.manageListings = [] {};
    inputs.simulated = true;
    DesktopNavigationFrame frame(inputs);
    framePointer = &frame;
    QDir().mkpath(CORVEL_SCREENSHOT_DIR);

    frame.resize(1000, 700);
    frame.show();
    frameSettle();
    EXPECT_TRUE(frame.railShown());
    EXPECT_FALSE(frame.findChild<QToolButton*>("navigation.menu")->isVisible());
    EXPECT_GE(frame.railWidth(), 248);
    EXPECT_LE(frame.headerArea()->maximumHeight(), 700 * 35 / 100);
    EXPECT_FALSE(frame.findChild<QPushButton*>("navigation.add")->isEnabled());
    EXPECT_FALSE(frame.findChild<QToolButton*>("frame.refresh")->isEnabled());
    EXPECT_TRUE(frame.findChild<QToolButton*>("frame.help")->isEnabled());
    EXPECT_NE(frame.findChild<QLabel*>("SimulatedChip"), nullptr);
    EXPECT_TRUE(frame.findChild<QPushButton*>("navigation.stays")->isChecked());
    frame.grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath("navigation_frame_1000.png"));

    frame.resize(999, 300);
    frameSettle();
    EXPECT_FALSE(frame.railShown());
    auto* menu = frame.findChild<QToolButton*>("navigation.menu");
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->toolTip(), "Open navigation");
    EXPECT_LE(frame.headerArea()->maximumHeight(), 300 * 35 / 100);
    frame.grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath("navigation_frame_999.png"));
    menu->click();
    EXPECT_TRUE(frame.drawerOpen());
    frame.grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath("navigation_frame_999_drawer.png"));
    frame.findChild<QPushButton*>("navigation.income")->click();
    EXPECT_EQ(picked, QList{DesktopDestination::income});
    EXPECT_FALSE(drawerOpenWhenPicked);
    EXPECT_FALSE(frame.drawerOpen());

    // Back to wide: the navigation returns to the rail.
    frame.resize(1200, 700);
    frameSettle();
    EXPECT_TRUE(frame.railShown());
    EXPECT_TRUE(frame.findChild<QPushButton*>("navigation.overview")->isVisible());
}

TEST(DesktopNavigationFrame, PageHeaderSharesARowFromEightHundredPixels) {
    DesktopPageHeader header("Activity", {new QPushButton("Export")});
    header.setFixedSize(800, 80);
    header.show();
    frameSettle();
    EXPECT_TRUE(header.oneRow());
    header.setFixedSize(799, 120);
    frameSettle();
    EXPECT_FALSE(header.oneRow());

    DesktopScopeField disabled(std::nullopt, {"Sample portfolio · USD"});
    EXPECT_FALSE(disabled.findChild<QComboBox*>()->isEnabled());
    EXPECT_EQ(disabled.findChild<QComboBox*>()->placeholderText(),
              "Choose rental listing or group");
}

// Whether any pixel of `widget` as drawn has exactly `color` (text strokes are a few pixels wide,
// so their core pixels carry the pen's colour).
bool frameDrawsColour(QWidget* widget, const QColor& color) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) == color) {
                return true;
            }
        }
    }
    return false;
}

TEST(DesktopNavigationFrame, FollowsTheThemeTheRootViewApplies) {
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    DesktopNavigationFrame::Inputs inputs;
    inputs.destination = DesktopDestination::stays;
    inputs.caption = "Sample portfolio";
    inputs.body = new QLabel("Stays page");
    inputs.help = [] {};
    inputs.manageListings = [] {};
    inputs.simulated = true;
    auto* frame = new DesktopNavigationFrame(inputs);
    column->addWidget(frame);
    root.resize(1000, 700);
    root.show();
    frameSettle();
    QDir().mkpath(CORVEL_SCREENSHOT_DIR);

    // Dark first, then light on the same widgets: a change of form while the frame is shown.
    for (const auto brightness : {ThemeBrightness::dark, ThemeBrightness::light}) {
        const QString form = brightness == ThemeBrightness::dark ? "dark" : "light";
        const CorvelTheme theme = desktopTheme(brightness);
        const AppPaletteTokens p = appPalette(theme);
        applyDesktopTheme(root, theme);
        root.resize(1000, 700);
        frameSettle();
        ASSERT_TRUE(frame->railShown());
        auto* current = frame->findChild<QPushButton*>("navigation.stays");
        auto* other = frame->findChild<QPushButton*>("navigation.income");
        auto* header = frame->findChild<QWidget*>("HeaderContent");
        auto* logo = frame->findChild<QWidget*>("BrandLogo");
        ASSERT_NE(header, nullptr);
        ASSERT_NE(logo, nullptr);
        const QImage shot = root.grab().toImage();
        const struct {
            const char* label;
            QPoint at;
            QColor expected;
        } probes[] = {
            {"rail beside a row", other->mapTo(&root, QPoint(-6, other->height() / 2)), p.surface},
            {"idle row", other->mapTo(&root, QPoint(other->width() - 6, 4)), p.surface},
            {"current row", current->mapTo(&root, QPoint(current->width() - 8, 20)),
             p.surfaceSubtle},
            {"header", header->mapTo(&root, QPoint(2, 2)), p.surface},
            {"page canvas", QPoint(root.width() - 4, root.height() - 4), p.canvas},
            {"brand mark", logo->mapTo(&root, QPoint(4, 20)), p.primary},
        };
        for (const auto& probe : probes) {
            EXPECT_EQ(QColor(shot.pixel(probe.at)).name().toStdString(),
                      probe.expected.name().toStdString())
                << form.toStdString() << ": " << probe.label;
        }
        EXPECT_TRUE(frameDrawsColour(current, p.primary)) << form.toStdString();
        EXPECT_TRUE(frameDrawsColour(other, p.textSecondary)) << form.toStdString();
        EXPECT_TRUE(frameDrawsColour(frame->findChild<QLabel*>("FrameCaption"), p.textSecondary))
            << form.toStdString();
        EXPECT_TRUE(frameDrawsColour(frame->findChild<QToolButton*>("frame.help"), p.textPrimary))
            << form.toStdString();
        EXPECT_TRUE(root.grab().save(
            QDir(CORVEL_SCREENSHOT_DIR).filePath("navigation_frame_theme_" + form + ".png")));

        // The drawer of a narrow window holds the same navigation on the same colours.
        root.resize(999, 700);
        frameSettle();
        frame->openDrawer();
        frameSettle();
        auto* drawer = frame->findChild<QWidget*>("NavigationDrawer");
        ASSERT_TRUE(drawer->isVisible());
        EXPECT_EQ(QColor(drawer->grab().toImage().pixel(2, 2)).name().toStdString(),
                  p.surface.name().toStdString())
            << form.toStdString();
        EXPECT_EQ(
            QColor(current->grab().toImage().pixel(current->width() - 8, 20)).name().toStdString(),
            p.surfaceSubtle.name().toStdString())
            << form.toStdString();
        EXPECT_TRUE(
            root.grab().save(QDir(CORVEL_SCREENSHOT_DIR)
                                 .filePath("navigation_frame_theme_drawer_" + form + ".png")));
        frame->closeDrawer();
    }
}

}  // namespace
}  // namespace brimwell::desktop
