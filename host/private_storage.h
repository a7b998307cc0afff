#pragma once

#include <QString>

#include <optional>

namespace brimwell::host::private_storage {

// Every private directory of the host lies in this folder of the user's data
// directory: the library's support directory, lock folders and caches.
inline constexpr const char* folderName = "BrimwellDesktop";

// The per-user data directory (the XDG data home), created when missing, as
// an absolute path with links resolved and no trailing slash; nullopt when
// there is none.
std::optional<QString> dataRoot();

}  // namespace brimwell::host::private_storage
