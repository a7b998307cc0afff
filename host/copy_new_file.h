#pragma once

#include <QString>

#include <expected>

namespace brimwell::host {

// Copies `source` into a new file at `destination` that must not exist yet,
// with mode 0600, streaming 1 MiB at a time. The bytes go to a temporary
// file beside the destination, which is synced and then moved to its name
// without replacing anything (renameat2 with RENAME_NOREPLACE, or link and
// unlink where the file system lacks it), and the folder is synced. On any
// failure, a crash or a kill included, nothing is left at the name: an
// existing file there is never opened for writing. The error is an errno.
std::expected<void, int> copyNewFile(const QString& source, const QString& destination);

}  // namespace brimwell::host
