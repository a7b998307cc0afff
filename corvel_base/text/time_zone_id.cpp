#include "corvel_base/text/time_zone_id.h"

#include <QTimeZone>

namespace corvel::base {

bool isAvailableTimeZoneId(const QString& id) {
    if (id.isEmpty()) {
        return false;
    }
    const QByteArray name = id.toUtf8();
    if (QTimeZone::isTimeZoneIdAvailable(name)) {
        return true;
    }
    // Qt's list comes from the database's table of zones, which leaves out its other names
    // ("Etc/GMT+5", "US/Eastern"); those are known when the database has data for them. The name
    // becomes a file path inside the database folder, so a "." or ".." segment is never a zone.
    for (const QStringView segment : QStringView(id).split(u'/')) {
        if (segment == u"." || segment == u"..") {
            return false;
        }
    }
    return QTimeZone(name).isValid();
}

}  // namespace corvel::base
