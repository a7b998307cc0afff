#include "corvel_engine/time/property_time_zone_context.h"

#include "corvel_base/text/time_zone_id.h"

#include <QRegularExpression>

namespace corvel::engine {

TemporalResult<PropertyTimeZoneContext> PropertyTimeZoneContext::resolve(
    const QSet<QString>& knownZoneNames, const QString& text) {
    static const QRegularExpression zoneName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_]+(?:/[A-Za-z0-9_+.-]+)+")));
    const QString operation = QStringLiteral("property_time_zone_resolve");
    if (text.isEmpty()) {
        return temporalRejected(TemporalFailureCode::missingTimeZoneContext, operation);
    }
    // Dots may stand inside a part, but a part that is "." or ".." is a path step, not a
    // location; listings store whatever name a peer sent.
    const auto pathStep = [](QStringView part) { return part == u"." || part == u".."; };
    const QList<QStringView> parts = QStringView(text).split(u'/');
    const bool wellFormed =
        text == QLatin1String("UTC") ||
        (zoneName.match(text).hasMatch() && std::none_of(parts.begin(), parts.end(), pathStep));
    // The caller's list can hold any text (a stored listing's own zone, say); a name the zone
    // database does not have could never be resolved to local days.
    if (!wellFormed || !knownZoneNames.contains(text) || !base::isAvailableTimeZoneId(text)) {
        return temporalRejected(TemporalFailureCode::unknownTimeZoneContext, operation);
    }
    return PropertyTimeZoneContext(text);
}

QString PropertyTimeZoneContext::toString() const {
    return QStringLiteral("PropertyTimeZoneContext(known: true)");
}

size_t qHash(const PropertyTimeZoneContext& context, size_t seed) {
    return qHash(context.zoneName(), seed);
}

}  // namespace corvel::engine
