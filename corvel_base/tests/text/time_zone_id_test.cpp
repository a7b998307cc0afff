#include "corvel_base/text/time_zone_id.h"

#include <gtest/gtest.h>

namespace corvel::base {
namespace {

TEST(TimeZoneId, KnowsOnlyZonesOfTheDatabaseExactlyAsWritten) {
    for (const char* known : {"America/Chicago", "Europe/Berlin", "America/Argentina/Buenos_Aires",
                              "Australia/Sydney", "UTC", "Etc/GMT+5", "US/Eastern"}) {
        EXPECT_TRUE(isAvailableTimeZoneId(QString::fromLatin1(known))) << known;
    }
    for (const char* unknown : {"Mars/Olympus", "America/Chicago ", " America/Chicago",
                                "America/Chicago\n", "america/chicago", "America/", "", "/",
                                "America/../Europe/Berlin", "Europe/./Berlin", "../zoneinfo/UTC"}) {
        EXPECT_FALSE(isAvailableTimeZoneId(QString::fromLatin1(unknown))) << unknown;
    }
}

}  // namespace
}  // namespace corvel::base
