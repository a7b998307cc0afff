#include "host/private_storage.h"

#include <QDir>
#include <QStandardPaths>

namespace brimwell::host::private_storage {

std::optional<QString> dataRoot() {
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !QDir().mkpath(root)) {
        return std::nullopt;
    }
    return QDir::cleanPath(root);
}

}  // namespace brimwell::host::private_storage
