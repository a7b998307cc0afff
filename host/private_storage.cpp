#include "host/private_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace brimwell::host::private_storage {

std::optional<QString> dataRoot() {
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !QDir().mkpath(root)) {
        return std::nullopt;
    }
    // Links resolved, so that the paths handed to the library pass the file
    // channel's check that a private path goes through no link.
    const QString resolved = QFileInfo(root).canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    return resolved;
}

}  // namespace brimwell::host::private_storage
