#include "host/host_build_info.h"

namespace brimwell::host {

const HostBuildInfo& HostBuildInfo::compiled() {
    static const HostBuildInfo info{
        QStringLiteral(BRIMWELL_BUNDLE_ID),
        QStringLiteral(BRIMWELL_VERSION),
        QStringLiteral(BRIMWELL_BUILD_NUMBER),
        QStringLiteral(BRIMWELL_WEBSITE),
    };
    return info;
}

}  // namespace brimwell::host
