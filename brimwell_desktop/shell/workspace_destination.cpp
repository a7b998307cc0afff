#include "brimwell_desktop/shell/workspace_destination.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brimwell::desktop {

WorkspaceDestination::WorkspaceDestination(DesktopComposition&, QString route, QWidget* parent)
    : QWidget(parent), route_(std::move(route)) {
    setObjectName(QStringLiteral("WorkspaceDestination"));
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Your records open here once this desktop is paired."));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
}

}  // namespace brimwell::desktop
