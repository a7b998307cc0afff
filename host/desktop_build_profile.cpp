#include "host/desktop_build_profile.h"

#include "host/host_build_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace brimwell::host {

using corvel::base::JsonObject;
using corvel::base::JsonValue;

std::optional<DesktopBuildProfile> DesktopBuildProfile::fromRawValue(QStringView raw) {
    if (raw == u"development") {
        return development();
    }
    if (raw == u"production") {
        return production();
    }
    return std::nullopt;
}

DesktopBuildProfile DesktopBuildProfile::compiled() {
    static const DesktopBuildProfile profile =
        *fromRawValue(QStringLiteral(BRIMWELL_COMPILED_PROFILE));
    return profile;
}

const std::optional<DesktopBuildProfile>& DesktopBuildProfile::current() {
    // The bundle is the executable's folder: the build writes the file there.
    static const std::optional<DesktopBuildProfile> profile =
        load(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(resourceName)),
             HostBuildInfo::compiled().packageId, compiled());
    return profile;
}

std::optional<DesktopBuildProfile> DesktopBuildProfile::load(const QString& path,
                                                             const std::optional<QString>& bundle,
                                                             DesktopBuildProfile compiled) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte past the limit is enough to know the file is too large.
    const QByteArray bytes = file.read(maxResourceBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxResourceBytes) {
        return std::nullopt;
    }
    const auto parsed = corvel::base::readJson(bytes);
    if (!parsed || !parsed->isObject()) {
        return std::nullopt;
    }
    return validated(*parsed->toObject(), bundle, compiled);
}

std::optional<DesktopBuildProfile> DesktopBuildProfile::validated(
    const JsonObject& object, const std::optional<QString>& bundle, DesktopBuildProfile compiled) {
    if (!bundle || *bundle != HostBuildInfo::compiled().packageId) {
        return std::nullopt;
    }
    if (object.size() != 4 || !object.contains(QStringLiteral("schema")) ||
        !object.contains(QStringLiteral("channel")) ||
        !object.contains(QStringLiteral("diagnostics")) ||
        !object.contains(QStringLiteral("entrypoint"))) {
        return std::nullopt;
    }
    const QString* schema = object.find(QStringLiteral("schema"))->toString();
    if (schema == nullptr || *schema != u"brimwell-desktop-build-profile/1") {
        return std::nullopt;
    }
    const QString* channel = object.find(QStringLiteral("channel"))->toString();
    if (channel == nullptr || *channel != compiled.rawValue()) {
        return std::nullopt;
    }
    const auto diagnostics = object.find(QStringLiteral("diagnostics"))->toBool();
    if (!diagnostics || *diagnostics != (compiled.value() == Case::development)) {
        return std::nullopt;
    }
    const QString* entrypoint = object.find(QStringLiteral("entrypoint"))->toString();
    if (entrypoint == nullptr) {
        return std::nullopt;
    }
    const bool entryAccepted =
        compiled.value() == Case::production
            ? *entrypoint == QStringLiteral("lib/main_prod") + QLatin1String(librarySourceSuffix)
            : isDevelopmentEntrypoint(*entrypoint);
    if (!entryAccepted) {
        return std::nullopt;
    }
    return compiled;
}

bool DesktopBuildProfile::isDevelopmentEntrypoint(QStringView path) {
    const QLatin1String suffix(librarySourceSuffix);
    if (path.contains(u"..") || path.contains(u'\\')) {
        return false;
    }
    if (path == QString(QStringLiteral("lib/main") + suffix)) {
        return true;
    }
    if (path.startsWith(u"tool/") || path.startsWith(u"test/support/")) {
        return path.endsWith(suffix);
    }
    return false;
}

QString DesktopBuildProfile::rawValue() const {
    return case_ == Case::development ? QStringLiteral("development")
                                      : QStringLiteral("production");
}

desktop::platform::StandardValue DesktopBuildProfile::wire() const {
    return desktop::platform::StandardMap{
        {QStringLiteral("channel"), rawValue()},
        {QStringLiteral("diagnostics"), case_ == Case::development},
    };
}

QString DesktopBuildProfile::supportService(const std::optional<QString>& space) const {
    return QStringLiteral("app.brimwell.desktop.support.v1.") + rawValue() + u'.' +
           (space ? QStringLiteral("namespace.") + *space : QStringLiteral("installation"));
}

}  // namespace brimwell::host
