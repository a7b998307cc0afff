#include "corvel_engine/rental_use/utc_audit_instant.h"

#include "corvel_engine/time/local_date.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace corvel::engine {

TemporalResult<UtcAuditInstant> UtcAuditInstant::parse(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.(?:["
                       "0-9]{3}|[0-9]{6}))?Z")));
    const QString operation = QStringLiteral("utc_audit_instant_parse");
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return temporalRejected(TemporalFailureCode::invalidUtcAuditInstant, operation);
    }
    const auto field = [&match](int group) { return match.capturedView(group).toInt(); };
    // A date that does not exist is reported as a bad instant, not with the date's own code.
    if (!LocalDate::create(field(1), field(2), field(3), operation) || field(4) > 23 ||
        field(5) > 59 || field(6) > 59) {
        return temporalRejected(TemporalFailureCode::invalidUtcAuditInstant, operation);
    }
    return UtcAuditInstant(text);
}

size_t qHash(const UtcAuditInstant& instant, size_t seed) {
    return qHash(instant.text(), seed);
}

}  // namespace corvel::engine
