#include "brimwell_desktop/trust/trust_failure.h"

#include <gtest/gtest.h>

namespace brimwell::desktop::trust {
namespace {

TEST(TrustFailureTest, CarriesItsCodeAndNamesItInItsTextForm) {
    try {
        throw TrustFailure(QStringLiteral("peer_not_trusted"));
    } catch (const std::exception& caught) {
        const auto* failure = dynamic_cast<const TrustFailure*>(&caught);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->code(), QStringLiteral("peer_not_trusted"));
        EXPECT_EQ(failure->toString(), QStringLiteral("TrustFailure(peer_not_trusted)"));
        EXPECT_STREQ(caught.what(), "TrustFailure(peer_not_trusted)");
    }
}

}  // namespace
}  // namespace brimwell::desktop::trust
