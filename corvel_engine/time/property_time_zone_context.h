#pragma once

#include "corvel_engine/time/temporal_failure.h"

#include <QSet>
#include <QString>

namespace corvel::engine {

// The time zone of a property, by IANA name.
class PropertyTimeZoneContext {
public:
    // Operation "property_time_zone_resolve": an empty text is
    // `missingTimeZoneContext`; a text that is neither "UTC" nor an Area/Location
    // name (a "." or ".." part does not count as a location), or that is not among the known
    // names or not a zone of the time zone database, is `unknownTimeZoneContext`.
    static TemporalResult<PropertyTimeZoneContext> resolve(const QSet<QString>& knownZoneNames,
                                                           const QString& text);

    const QString& zoneName() const { return zoneName_; }
    // The name itself.
    const QString& toJson() const { return zoneName_; }
    // "PropertyTimeZoneContext(known: true)": the name stays out of diagnostics.
    QString toString() const;

    friend bool operator==(const PropertyTimeZoneContext&,
                           const PropertyTimeZoneContext&) = default;

private:
    explicit PropertyTimeZoneContext(QString zoneName) : zoneName_(std::move(zoneName)) {}
    QString zoneName_;
};

size_t qHash(const PropertyTimeZoneContext& context, size_t seed = 0);

}  // namespace corvel::engine
