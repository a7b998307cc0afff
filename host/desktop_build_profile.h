#pragma once

#include "brimwell_desktop/platform/standard_value.h"
#include "corvel_base/json/json.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace brimwell::host {

// The build profile the host was made as. Equality goes by the raw value.
class DesktopBuildProfile {
public:
    enum class Case { development, production };

    static constexpr qsizetype maxResourceBytes = 1024;
    static constexpr const char* resourceName = "brimwell-build-profile.json";
    // File-name extension of the library's source files, leading dot included.
    static constexpr const char* librarySourceSuffix = ".cpp";

    static DesktopBuildProfile development() { return DesktopBuildProfile(Case::development); }
    static DesktopBuildProfile production() { return DesktopBuildProfile(Case::production); }
    // Exactly "development" or "production", case-sensitive.
    static std::optional<DesktopBuildProfile> fromRawValue(QStringView raw);

    // The profile this host was compiled as: release builds are production.
    static DesktopBuildProfile compiled();
    // The host's profile, read from the profile file beside the executable
    // once per process; nullopt when it is missing or invalid.
    static const std::optional<DesktopBuildProfile>& current();

    // Reads and validates a profile file: at most 1,024 bytes of JSON whose
    // top level is an object, then `validated`.
    static std::optional<DesktopBuildProfile> load(const QString& path,
                                                   const std::optional<QString>& bundle,
                                                   DesktopBuildProfile compiled);
    static std::optional<DesktopBuildProfile> validated(const corvel::base::JsonObject& object,
                                                        const std::optional<QString>& bundle,
                                                        DesktopBuildProfile compiled);
    static bool isDevelopmentEntrypoint(QStringView path);

    Case value() const { return case_; }
    QString rawValue() const;
    // {"channel": raw value, "diagnostics": true exactly for development}
    desktop::platform::StandardValue wire() const;
    // Keychain service of the support slots, with or without a namespace.
    QString supportService(const std::optional<QString>& space) const;

    friend bool operator==(DesktopBuildProfile, DesktopBuildProfile) = default;

private:
    explicit DesktopBuildProfile(Case c) : case_(c) {}
    Case case_;
};

}  // namespace brimwell::host
