#include "brimwell_desktop/shell/workspace_destination.h"

#include "brimwell_desktop/access/workspace_access_controller.h"
#include "brimwell_desktop/composition/desktop_composition.h"
#include "brimwell_desktop/shell/access_panel.h"
#include "brimwell_desktop/shell/issue_description.h"

#include <QVBoxLayout>

namespace brimwell::desktop {

WorkspaceDestination::WorkspaceDestination(DesktopComposition& composition, QString route,
                                           QWidget* parent)
    : QWidget(parent), composition_(composition), route_(std::move(route)) {
    setObjectName(QStringLiteral("WorkspaceDestination"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    accessListener_ = composition_.access().addListener([this] { rebuild(); });
    rebuild();
}

WorkspaceDestination::~WorkspaceDestination() {
    composition_.access().removeListener(accessListener_);
}

QString WorkspaceDestination::placeholderTitle(const QString& route) {
    if (route == u"/") {
        return QStringLiteral("Your workspace is ready");
    }
    if (route == u"/records") {
        return QStringLiteral("Records");
    }
    if (route == u"/documents") {
        return QStringLiteral("Documents & OCR");
    }
    if (route == u"/reports") {
        return QStringLiteral("Reports");
    }
    if (route == u"/backup") {
        return QStringLiteral("Backup & restore");
    }
    return QStringLiteral("Page unavailable");
}

void WorkspaceDestination::rebuild() {
    if (content_ != nullptr) {
        column_->removeWidget(content_);
        content_->deleteLater();
    }
    WorkspaceAccessController& access = composition_.access();
    if (!access.canUsePersonalWorkspace()) {
        content_ =
            new AccessPanel(QStringLiteral("Personal records are locked"),
                            QStringLiteral("Complete pairing and verified initial sync first."));
    } else {
        // The record pages come with the bound record workspace; until one is bound, each route
        // says what it holds.
        QList<QWidget*> children;
        if (access.needsSync()) {
            if (const auto issue = access.effectiveIssue()) {
                children.append(accessText(issueDescription(issue, true)));
            }
            children.append(accessText(QStringLiteral(
                "You can continue working offline. Removing a pairing does not erase or relock "
                "your records.")));
        }
        children.append(accessText(QStringLiteral(
            "Record pages, OCR, reports and backup tools are being connected in upcoming desktop "
            "tasks.")));
        children.append(accessText(QStringLiteral(
            "This development shell does not yet provide personal record entry or financial "
            "synchronization.")));
        content_ = new AccessPanel(placeholderTitle(route_),
                                   QStringLiteral("Initial sync is verified. Your local workspace "
                                                  "remains available when the phone is away."),
                                   children);
    }
    column_->addWidget(content_);
}

}  // namespace brimwell::desktop
