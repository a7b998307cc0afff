#include "host/desktop_paths_adapter.h"

#include "host/private_storage.h"

#include <QDir>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodReply;

DesktopPathsAdapter::DesktopPathsAdapter(std::optional<DesktopBuildProfile> profile,
                                         ApplicationSupport applicationSupport)
    : profile_(profile),
      applicationSupport_(applicationSupport ? std::move(applicationSupport)
                                             : ApplicationSupport(&private_storage::dataRoot)) {}

MethodReply DesktopPathsAdapter::handle(const MethodCall& call) const {
    if (!call.arguments.isNull() || !profile_) {
        return MethodReply::error(QStringLiteral("invalid_build_profile"),
                                  QStringLiteral("The installed build profile is unavailable."));
    }
    if (call.method == u"buildProfile") {
        return MethodReply::success(profile_->wire());
    }
    if (call.method == profile_->rawValue() + QStringLiteral("SupportDirectory")) {
        const std::optional<QString> root = applicationSupport_();
        if (!root) {
            return MethodReply::error(QStringLiteral("private_storage_unavailable"),
                                      QStringLiteral("Private workspace storage is unavailable."));
        }
        // Named, not created: the library makes its own directory.
        return MethodReply::success(QDir::cleanPath(*root + u'/' +
                                                    QLatin1String(private_storage::folderName) +
                                                    u'/' + profile_->rawValue()));
    }
    return MethodReply::error(QStringLiteral("invalid_request"),
                              QStringLiteral("Private storage scope is unavailable."));
}

}  // namespace brimwell::host
