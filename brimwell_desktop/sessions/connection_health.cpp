#include "brimwell_desktop/sessions/connection_health.h"

#include <QRegularExpression>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

SessionResult<ConnectionHealth> ConnectionHealth::fromWire(const CanonicalMap& wire) {
    static const QRegularExpression pendingPattern(QStringLiteral("^(0|[1-9][0-9]{0,14})$"));
    static const QStringList platforms{QStringLiteral("windows"), QStringLiteral("macos"),
                                       QStringLiteral("android"), QStringLiteral("ios"),
                                       QStringLiteral("linux"),   QStringLiteral("unknown")};
    const QStringList keys = wire.keys();
    if (keys.size() != 3 || !wire.contains(QStringLiteral("ready")) ||
        !wire.contains(QStringLiteral("pending_records")) ||
        !wire.contains(QStringLiteral("platform"))) {
        return sessionFailure(SessionFailure{SessionFailure::Kind::protocol,
                                             QStringLiteral("unknown_or_missing_field")});
    }
    ConnectionHealth health;
    const CanonicalValue ready = wire.value(QStringLiteral("ready"));
    if (ready.isBool()) {
        health.ready = *ready.toBool();
    } else if (!ready.isNull()) {
        return sessionFailure("invalid_health");
    }
    const CanonicalValue pending = wire.value(QStringLiteral("pending_records"));
    if (const QString* text = pending.toString()) {
        if (!pendingPattern.match(*text).hasMatch()) {
            return sessionFailure("invalid_health");
        }
        health.pendingRecords = text->toLongLong();
    } else if (!pending.isNull()) {
        return sessionFailure("invalid_health");
    }
    const CanonicalValue platform = wire.value(QStringLiteral("platform"));
    const QString* platformText = platform.toString();
    if (!platformText || !platforms.contains(*platformText)) {
        return sessionFailure("invalid_health");
    }
    health.platform = *platformText;
    return health;
}

CanonicalMap ConnectionHealth::toWire() const {
    return CanonicalMap{
        {"ready", ready ? CanonicalValue(*ready) : CanonicalValue()},
        {"pending_records",
         pendingRecords ? CanonicalValue(QString::number(*pendingRecords)) : CanonicalValue()},
        {"platform", platform}};
}

QString ConnectionHealth::summary() const {
    const QString readiness = !ready   ? QStringLiteral("Sync readiness unknown")
                              : *ready ? QStringLiteral("Sync ready")
                                       : QStringLiteral("Sync paused or unavailable");
    const QString pending = pendingRecords ? QString::number(*pendingRecords) +
                                                 QStringLiteral(" remote records pending")
                                           : QStringLiteral("Remote pending records unknown");
    return readiness + QStringLiteral(" \u00B7 ") + pending;
}

}  // namespace brimwell::desktop::sessions
