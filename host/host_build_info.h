#pragma once

#include <QString>

namespace brimwell::host {

// Constants the build fixes for this host: its package identifier, version,
// build number and the maker's website.
struct HostBuildInfo {
    QString packageId;
    QString version;
    QString build;
    QString website;

    static const HostBuildInfo& compiled();
};

}  // namespace brimwell::host
