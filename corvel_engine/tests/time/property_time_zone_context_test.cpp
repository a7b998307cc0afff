#include "corvel_engine/time/property_time_zone_context.h"

#include <gtest/gtest.h>

using namespace corvel::engine;

namespace {

TemporalFailureCode zoneFailure(const QSet<QString>& accepted, const QString& name) {
    const TemporalResult<PropertyTimeZoneContext> result =
        PropertyTimeZoneContext::resolve(accepted, name);
    EXPECT_FALSE(result.has_value()) << name.toStdString();
    EXPECT_EQ(result.error().operation(), QStringLiteral("property_time_zone_resolve"));
    return result.error().code();
}

}  // namespace

TEST(PropertyTimeZoneContextTest, PathStepsAndNamesOutsideTheAcceptedSetAreUnknown) {
    // Every name below is in the caller's set, as a listing's stored name always is.
    for (const char* name : {"Europe/../x", "Europe/../../etc/passwd", "Europe/./Berlin",
                             "Europe/..", "America/Argentina/.", "GMT+1", "Berlin"}) {
        const QString text = QString::fromLatin1(name);
        EXPECT_EQ(zoneFailure({text}, text), TemporalFailureCode::unknownTimeZoneContext) << name;
    }
    // Well formed but not accepted; "UTC" only when accepted.
    EXPECT_EQ(zoneFailure({}, QStringLiteral("Europe/Berlin")),
              TemporalFailureCode::unknownTimeZoneContext);
    EXPECT_EQ(zoneFailure({}, QStringLiteral("UTC")), TemporalFailureCode::unknownTimeZoneContext);
    EXPECT_EQ(zoneFailure({}, QString()), TemporalFailureCode::missingTimeZoneContext);

    // Dots inside a part are still part of a name.
    const QSet<QString> accepted{QStringLiteral("UTC"), QStringLiteral("America/Port-au-Prince")};
    EXPECT_TRUE(PropertyTimeZoneContext::resolve(accepted, QStringLiteral("UTC")).has_value());
    EXPECT_TRUE(PropertyTimeZoneContext::resolve(accepted, QStringLiteral("America/Port-au-Prince"))
                    .has_value());
}

TEST(PropertyTimeZoneContextTest, WritesTheNameAndKeepsItOutOfTheTextForm) {
    const PropertyTimeZoneContext berlin =
        PropertyTimeZoneContext::resolve({QStringLiteral("Europe/Berlin")},
                                         QStringLiteral("Europe/Berlin"))
            .value();
    EXPECT_EQ(berlin.toJson(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(berlin.toString(), QStringLiteral("PropertyTimeZoneContext(known: true)"));
    const PropertyTimeZoneContext again =
        PropertyTimeZoneContext::resolve({QStringLiteral("Europe/Berlin"), QStringLiteral("UTC")},
                                         QStringLiteral("Europe/Berlin"))
            .value();
    EXPECT_EQ(berlin, again);
    EXPECT_EQ(qHash(berlin), qHash(again));
    EXPECT_NE(
        berlin,
        PropertyTimeZoneContext::resolve({QStringLiteral("UTC")}, QStringLiteral("UTC")).value());
}
