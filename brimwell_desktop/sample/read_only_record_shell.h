#pragma once

#include "brimwell_desktop/insights/insights_workspace.h"
#include "brimwell_desktop/navigation/desktop_destination.h"
#include "brimwell_desktop/records/core_workspace.h"

#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace brimwell::desktop {

class DesktopNavigationFrame;

// The records window over a core workspace until the full record shell comes: the navigation
// frame with one plain read-only page per destination (its records; on Overview the insight
// rows; on Activity the activity). Opening a record asks the workspace for an editor and shows
// the workspace's refusal. It writes nothing itself.
class ReadOnlyRecordShell final : public QWidget {
public:
    explicit ReadOnlyRecordShell(std::shared_ptr<CoreWorkspace> workspace,
                                 QWidget* parent = nullptr);
    ~ReadOnlyRecordShell() override;

    DesktopDestination destination() const { return destination_; }
    void navigate(DesktopDestination destination);
    // Loads the workspace, its scopes, insights and activity again.
    void refresh();
    DesktopNavigationFrame* frame() const { return frame_; }
    const std::shared_ptr<CoreWorkspace>& workspace() const { return workspace_; }

    // The record page a destination shows, if it is one.
    static std::optional<CorePage> recordPageOf(DesktopDestination destination);

private:
    void rebuild();
    QWidget* page();
    QWidget* overviewPage();
    QWidget* activityPage();
    QWidget* recordsPage(CorePage corePage);
    void openRecord(CorePage corePage);

    std::shared_ptr<CoreWorkspace> workspace_;
    DesktopDestination destination_ = DesktopDestination::overview;
    int generation_ = 0;
    std::optional<CoreWorkspaceView> view_;
    std::optional<QString> loadFailure_;
    QList<InsightScope> scopes_;
    std::optional<InsightOutcome<InsightResult>> insight_;
    std::optional<CoreWorkspaceOutcome<QList<ActivityItem>>> activity_;
    // The sentence of the last refused action, shown above the page until the owner moves on.
    std::optional<QString> failure_;
    QVBoxLayout* column_ = nullptr;
    DesktopNavigationFrame* frame_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brimwell::desktop
