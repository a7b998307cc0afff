#include "brimwell_desktop/settings/settings_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brimwell::desktop {
namespace {

QWidget* twoSections() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(new SettingsDialogSection(
        "Start from a template", "Pick a layout for your dashboard, then add or remove widgets."));
    column->addWidget(new SettingsDialogSection(
        "Arrange widgets",
        "Drag a widget by its handle to move it. Changes are saved when you "
        "choose Save."));
    return content;
}

TEST(SettingsDialog, StacksActionsInOrderAtFullWidthWithinTheMaximumWidth) {
    auto* keep = new QPushButton("Keep editing");
    auto* discard = new QPushButton("Discard changes");
    SettingsDialog dialog("Dashboard help", twoSections(), {keep, discard});
    dialog.resize(900, 400);
    dialog.show();
    dialog.adjustSize();

    EXPECT_TRUE(dialog.isModal());
    EXPECT_LE(dialog.width(), SettingsDialog::maximumWidth);
    ASSERT_EQ(keep->parentWidget(), &dialog);
    EXPECT_LT(keep->geometry().top(), discard->geometry().top());
    EXPECT_EQ(keep->width(), discard->width());
    EXPECT_GT(keep->width(), dialog.width() / 2);
    EXPECT_NE(dialog.findChild<QScrollArea*>(), nullptr);
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), "Dashboard help");
    EXPECT_GT(labels.first()->font().pointSizeF(), labels.last()->font().pointSizeF());

    QDir().mkpath(CORVEL_SCREENSHOT_DIR);
    const QString shot = QDir(CORVEL_SCREENSHOT_DIR).filePath("settings_dialog_two_sections.png");
    ASSERT_TRUE(dialog.grab().save(shot));
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
}

TEST(SettingsDialog, WithoutActionsHasNoButtons) {
    SettingsDialog dialog("Help", twoSections(), {});
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
}

}  // namespace
}  // namespace brimwell::desktop
