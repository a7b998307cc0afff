#include "brimwell_desktop/shell/desktop_access_shell.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/preview/companion_home.h"
#include "brimwell_desktop/shell/access_journey.h"
#include "brimwell_desktop/shell/access_panel.h"
#include "brimwell_desktop/shell/brimwell_brand.h"
#include "brimwell_desktop/shell/brimwell_desktop.h"
#include "brimwell_desktop/shell/issue_description.h"
#include "brimwell_desktop/shell/setup_layout.h"
#include "brimwell_desktop/shell/workspace_destination.h"
#include "brimwell_desktop/tests/composition/scripted_desktop_services.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace brimwell::desktop {
namespace {

using namespace composition_testing;

struct ShellFixture {
    explicit ShellFixture(std::function<void(CompositionScript&)> script = {},
                          std::optional<QString> notice = {}) {
        if (script) {
            script(fixture.script);
        }
        if (notice) {
            noticeValue.set(notice);
        }
        records = new QLabel("Records frame");
        shell = std::make_unique<DesktopAccessShell>(
            fixture.composition, records, [] {}, &noticeValue);
        shell->resize(1000, 700);
        shell->show();
    }
    void refresh() {
        fixture.composition->access().refresh();
        compositionSettle();
    }
    QPushButton* buttonNamed(const QString& text) const {
        for (auto* b : shell->currentPage()->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    QStringList texts() const {
        QStringList all;
        for (auto* l : shell->currentPage()->findChildren<QLabel*>()) {
            all.append(l->text());
        }
        return all;
    }
    void shoot(const QString& name) {
        QDir().mkpath(CORVEL_SCREENSHOT_DIR);
        EXPECT_TRUE(shell->grab().save(QDir(CORVEL_SCREENSHOT_DIR).filePath(name + ".png")));
    }
    SyncNoticeValue noticeValue;
    CompositionFixture fixture;
    QLabel* records = nullptr;
    std::unique_ptr<DesktopAccessShell> shell;
};

// The last access panel below a widget (found by name: the panel carries no meta-object of its
// own).
AccessPanel* panelIn(const QWidget* widget) {
    const auto panels = widget->findChildren<QWidget*>("AccessPanel");
    return panels.isEmpty() ? nullptr : dynamic_cast<AccessPanel*>(panels.last());
}

TEST(AccessShell, IssueDescriptions) {
    struct Case {
        std::optional<AccessIssue> issue;
        bool initialized;
        const char* start;
    };
    const Case cases[] = {
        {AccessIssue::connectionLost, false, "The connection was interrupted."},
        {AccessIssue::connectionLost, true, "The connection is unavailable."},
        {AccessIssue::storageFull, false, "There is not enough free storage to finish setup."},
        {AccessIssue::storageFull, true, "There is not enough storage to complete incoming sync."},
        {AccessIssue::incomingDataRejected, true, "The incoming workspace could not be verified."},
        {AccessIssue::updateRequired, false, "The apps use incompatible sync versions."},
        {AccessIssue::deviceKeyMissing, false, "This desktop needs phone authorization"},
        {AccessIssue::localIntegrityFailure, true, "The local workspace could not pass"},
        {AccessIssue::workspaceLocationUnavailable, false, "The saved workspace location"},
        {AccessIssue::workspaceInUse, false, "Another Brimwell window is using this workspace."},
        {AccessIssue::authorityUnavailable, false, "The local workspace could not be checked."},
        {std::nullopt, true, "The local workspace could not be checked."},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(issueDescription(c.issue, c.initialized).startsWith(c.start)) << c.start;
    }
    EXPECT_EQ(issueDescription(AccessIssue::workspaceInUse),
              "Another Brimwell window is using this workspace. Close that window, then check "
              "again.");
}

TEST(AccessShell, RemovalPanelComesFirst) {
    ShellFixture failed([](CompositionScript& s) {
        s.resetFailure = "This desktop is locked while its local data is removed.";
        s.record.checkpoint = ActivationCheckpoint{"env", "g"};
        s.record.connected = true;
    });
    failed.refresh();
    EXPECT_EQ(failed.shell->shown(), "removal");
    EXPECT_TRUE(failed.texts().contains("Finish removing this pairing"));
    EXPECT_TRUE(failed.texts().contains("This desktop is locked while its local data is removed."));
    ASSERT_NE(failed.buttonNamed("Retry cleanup"), nullptr);
    failed.buttonNamed("Retry cleanup")->click();
    EXPECT_EQ(failed.fixture.script.resetRuns, 1);
    failed.shoot("access_shell_removal_failed");

    ShellFixture running([](CompositionScript& s) { s.resetRunning = true; });
    EXPECT_EQ(running.shell->shown(), "removal");
    EXPECT_TRUE(running.texts().contains("Removing this pairing"));
    EXPECT_TRUE(running.shell->currentPage()->findChildren<QPushButton*>().isEmpty());
}

TEST(AccessShell, UnpairedDesktopGoesBetweenEnrollmentAndSample) {
    ShellFixture f;
    EXPECT_EQ(f.shell->shown(), "checking");
    EXPECT_TRUE(f.texts().contains("Checking local setup before opening personal records."));
    f.shoot("access_shell_checking");
    f.refresh();
    EXPECT_EQ(f.shell->shown(), "enrollment");
    f.shoot("access_shell_enrollment");
    ASSERT_NE(f.buttonNamed("Not now — explore simulated app"), nullptr);
    f.buttonNamed("Not now — explore simulated app")->click();
    EXPECT_EQ(f.shell->shown(), "sample");
    ASSERT_NE(f.buttonNamed("Pair with your phone"), nullptr);
    f.buttonNamed("Pair with your phone")->click();
    EXPECT_EQ(f.shell->shown(), "enrollment");

    // With the personal workspace usable the sample has no effect, until access is lost again.
    f.buttonNamed("Not now — explore simulated app")->click();
    f.fixture.script.record.checkpoint = ActivationCheckpoint{"env", "g"};
    f.fixture.script.record.connected = true;
    f.refresh();
    EXPECT_EQ(f.shell->shown(), "records");
    EXPECT_EQ(f.records->parentWidget()->parentWidget(), f.shell.get());
    f.fixture.script.record.issue = AccessIssue::workspaceInUse;
    f.refresh();
    EXPECT_EQ(f.shell->shown(), "sample");
}

TEST(AccessShell, AnotherAccessAuthorityGetsTheCompanionHome) {
    ShellFixture f([](CompositionScript& s) { s.initialWorkspace = false; });
    f.refresh();
    EXPECT_EQ(f.shell->shown(), "companion");
    const auto* home = dynamic_cast<CompanionHome*>(f.shell->currentPage());
    ASSERT_NE(home, nullptr);
    for (int i = 0; i < 4; ++i) {
        compositionSettle();
    }
    // This build has no pairing server, so a start on an address fails and the controller hears
    // of it; a machine without an address starts nothing.
    const WorkspaceAccessController& access = f.fixture.composition->access();
    if (home->selectedAddress()) {
        EXPECT_EQ(access.preview(), PreviewConnection::failed);
        EXPECT_EQ(access.state(), DesktopProductState::attentionRequired);
        EXPECT_EQ(home->message(),
                  "Could not start secure pairing. Check app signing, local network permission "
                  "and protected identity storage.");
    } else {
        EXPECT_EQ(access.preview(), PreviewConnection::idle);
        EXPECT_EQ(home->message(),
                  "Connect this computer to your local network, then refresh addresses.");
    }
    EXPECT_EQ(f.shell->shown(), "companion");
    EXPECT_EQ(f.shell->currentPage(), home);
    f.shoot("access_shell_companion_home");
    ASSERT_NE(f.buttonNamed("Persistent pairing setup (development)"), nullptr);
    f.buttonNamed("Persistent pairing setup (development)")->click();
    compositionSettle();
    EXPECT_EQ(access.preview(), PreviewConnection::ended);
    EXPECT_EQ(f.shell->shown(), "enrollment");
}

TEST(AccessShell, ApprovedDesktopWhoseFirstSyncFailed) {
    ShellFixture f([](CompositionScript& s) {
        s.record.environment = "env";
        s.record.issue = AccessIssue::connectionLost;
        s.setupFailure = "initial_transfer_failed";
    });
    f.refresh();
    EXPECT_EQ(f.shell->shown(), "attention");
    const QStringList texts = f.texts();
    EXPECT_TRUE(texts.contains("Your workspace needs attention"));
    EXPECT_TRUE(texts.contains(issueDescription(AccessIssue::connectionLost)));
    EXPECT_TRUE(texts.contains("Setup detail: local_verification / initial_transfer_failed"));
    EXPECT_TRUE(texts.contains("Ready to copy your phone records."));
    EXPECT_TRUE(texts.contains("Personal records are locked. Your existing data is not erased."));
    ASSERT_NE(f.buttonNamed("Retry first sync"), nullptr);
    ASSERT_NE(f.buttonNamed("Pair again"), nullptr);
    EXPECT_EQ(f.shell->journeyStep(), 1);
    f.shoot("access_shell_first_sync_failed");
    f.buttonNamed("Retry first sync")->click();
    EXPECT_EQ(f.fixture.script.starts, 1);

    // "Pair again" asks first; a refused re-pairing says why and changes nothing.
    f.buttonNamed("Pair again")->click();
    EXPECT_EQ(f.shell->shown(), "repair");
    f.buttonNamed("Continue to new QR")->click();
    compositionSettle();
    EXPECT_EQ(f.shell->shown(), "repair");
    EXPECT_TRUE(f.texts().contains(
        "Re-pairing is unavailable while another setup is running or a personal workspace "
        "already exists. Your current approval and records are unchanged."));
    f.buttonNamed("Keep current pairing")->click();
    EXPECT_EQ(f.shell->shown(), "attention");
}

TEST(AccessShell, NoticesOpenThePairedDevices) {
    // A notice held at start opens the devices, even before the first check.
    ShellFixture early({}, QString("large-sync"));
    EXPECT_EQ(early.shell->shown(), "devices");
    EXPECT_FALSE(early.noticeValue.value());
    early.buttonNamed("Close")->click();
    EXPECT_EQ(early.shell->shown(), "checking");

    ShellFixture f([](CompositionScript& s) {
        s.record.checkpoint = ActivationCheckpoint{"env", "g"};
        s.record.connected = true;
    });
    f.refresh();
    ASSERT_EQ(f.shell->shown(), "records");
    f.noticeValue.set(QString("large-sync"));
    EXPECT_EQ(f.shell->shown(), "devices");
    EXPECT_FALSE(f.noticeValue.value());
}

TEST(AccessShell, JourneyChipsFollowTheAppliedTheme) {
    QWidget root;
    auto* journey = new AccessJourney(1, &root);
    root.resize(900, 80);
    journey->resize(900, 60);
    root.show();
    for (const auto brightness : {ThemeBrightness::dark, ThemeBrightness::light}) {
        const CorvelTheme theme = desktopTheme(brightness);
        const AppPaletteTokens p = appPalette(theme);
        applyDesktopTheme(root, theme);
        compositionSettle();
        const struct {
            const char* chip;
            QColor background;
        } probes[] = {{"JourneyChip0", p.surface},
                      {"JourneyChip1", p.surfaceSubtle},
                      {"JourneyChip2", p.surface}};
        for (const auto& probe : probes) {
            auto* chip = journey->findChild<QLabel*>(probe.chip);
            ASSERT_NE(chip, nullptr);
            // Inside the right padding, clear of the text and the rounded corners.
            const QImage shot = chip->grab().toImage();
            EXPECT_EQ(QColor(shot.pixel(shot.width() - 6, shot.height() / 2)).name(),
                      probe.background.name())
                << probe.chip << (brightness == ThemeBrightness::dark ? " dark" : " light");
        }
    }
}

TEST(AccessShell, DestinationsAndSmallViews) {
    CompositionFixture f;
    WorkspaceDestination locked(*f.composition, "/documents");
    ASSERT_NE(panelIn(&locked), nullptr);
    EXPECT_EQ(panelIn(&locked)->title(), "Personal records are locked");
    f.script.record.checkpoint = ActivationCheckpoint{"env", "g"};
    f.script.record.connected = true;
    f.composition->access().refresh();
    compositionSettle();
    const std::pair<const char*, const char*> routes[] = {
        {"/", "Your workspace is ready"},  {"/records", "Records"},
        {"/documents", "Documents & OCR"}, {"/reports", "Reports"},
        {"/backup", "Backup & restore"},   {"/elsewhere", "Page unavailable"},
    };
    for (const auto& [route, title] : routes) {
        WorkspaceDestination page(*f.composition, route);
        compositionSettle();
        ASSERT_NE(panelIn(&page), nullptr);
        EXPECT_EQ(panelIn(&page)->title(), title);
    }

    EXPECT_EQ(AccessJourney::chipLabel(1), "2  Verify first sync");
    AccessJourney journey(1);
    EXPECT_TRUE(journey.findChild<QLabel*>("JourneyChip0")->text().startsWith("✔"));

    BrimwellBrand brand;
    brand.setFixedSize(brand.minimumRowWidth(), 60);
    brand.show();
    compositionSettle();
    EXPECT_TRUE(brand.inRow());
    brand.setFixedSize(brand.minimumRowWidth() - 1, 100);
    compositionSettle();
    EXPECT_FALSE(brand.inRow());

    SetupLayout layout({new QLabel("aside")}, {new QLabel("main")});
    layout.resize(980, 400);
    layout.show();
    compositionSettle();
    EXPECT_TRUE(layout.twoColumns());
    layout.resize(979, 400);
    compositionSettle();
    EXPECT_FALSE(layout.twoColumns());
}

}  // namespace
}  // namespace brimwell::desktop
