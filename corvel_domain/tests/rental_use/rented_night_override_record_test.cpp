#include "corvel_domain/rental_use/rented_night_override_record.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

// Stored rows carry these vocabularies by value name; a renamed value would strand them.
TEST(RentalUseStoredVocabulary, StoredNamesReadBackAndNothingElseDoes) {
    EXPECT_EQ(base::parseEnumText<RentedNightOverrideState>(u"ended"),
              RentedNightOverrideState::ended);
    EXPECT_EQ(base::enumText(RentedNightOverrideState::active), QStringLiteral("active"));
    EXPECT_EQ(base::parseEnumText<RentalUseResultLifecycle>(u"committed"),
              RentalUseResultLifecycle::committed);
    EXPECT_EQ(base::enumText(RentalUseResultLifecycle::draft), QStringLiteral("draft"));
    EXPECT_EQ(base::parseEnumText<RentalUseReviewState>(u"stale"), RentalUseReviewState::stale);
    EXPECT_EQ(base::enumText(RentalUseReviewState::current), QStringLiteral("current"));
    EXPECT_FALSE(base::parseEnumText<RentalUseReviewState>(u"Stale").has_value());
    EXPECT_FALSE(base::parseEnumText<RentedNightOverrideState>(u"").has_value());
}

}  // namespace
}  // namespace corvel::domain
