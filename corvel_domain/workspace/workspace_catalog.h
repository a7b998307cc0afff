#pragma once

#include <QList>
#include <QString>

namespace corvel::domain {

// The group under which a workspace destination is listed.
enum class WorkspaceSection { activity, moreRecords, more, documentTools, add };

struct WorkspaceItem {
    QString id;
    QString label;
    WorkspaceSection section;

    friend bool operator==(const WorkspaceItem&, const WorkspaceItem&) = default;
};

// The compiled-in destinations of the workspace, in their default order.
class WorkspaceCatalog {
public:
    static const QList<WorkspaceItem>& items();
    static const QList<QString>& ids();
};

}  // namespace corvel::domain
