#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "brimwell_desktop/access/workspace_access_record.h"

#include <QFuture>
#include <QString>

#include <expected>

namespace brimwell::desktop {

// A read of the authority: the record, or the code of why it could not be had.
using WorkspaceAccessRead = std::expected<WorkspaceAccessRecord, QString>;

// The source of access decisions (in the product, the initial workspace): tells its listeners
// whenever what `read` would answer may have changed.
class WorkspaceAccessAuthority : public ChangeNotifier {
public:
    virtual ~WorkspaceAccessAuthority() = default;
    virtual QFuture<WorkspaceAccessRead> read() = 0;
};

}  // namespace brimwell::desktop
