#include "corvel_sync_protocol/wire/capabilities.h"
#include "corvel_sync_protocol/wire/companion_channel.h"

#include "corvel_sync_protocol/tests/wire/message_samples.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using namespace testing;

QStringList mandatoryNames() {
    QStringList names;
    for (const CanonicalValue& name : helloNames()) {
        names.append(*name.toString());
    }
    return names;
}

TEST(CapabilitiesTest, AgreeOnWhatBothOfferInOwnOrder) {
    const CanonicalMap own = helloBody(helloNames({"blob_resume_v1", "zstd_v1"}));
    const CanonicalMap peer = helloBody(helloNames({"zstd_v1", "mesh_v2"}));
    const auto agreed = negotiateCapabilities(own, peer);
    ASSERT_TRUE(agreed);
    QStringList expected = mandatoryNames();
    expected.append("zstd_v1");
    expected.sort();
    EXPECT_EQ(*agreed, expected);
}

TEST(CapabilitiesTest, EachSideMustOfferWhatTheOtherRequires) {
    const CanonicalMap plain = helloBody();
    const CanonicalMap demanding = helloBody(helloNames({"zstd_v1"}), helloNames({"zstd_v1"}));
    EXPECT_EQ(codeOf(negotiateCapabilities(plain, demanding)), "incompatible_capabilities");
    EXPECT_EQ(codeOf(negotiateCapabilities(demanding, plain)), "incompatible_capabilities");
    EXPECT_TRUE(negotiateCapabilities(demanding, demanding));

    CanonicalMap broken = plain;
    broken.insert("schema", "60");
    EXPECT_EQ(codeOf(negotiateCapabilities(plain, broken)), "unsupported_schema");
}

TEST(CompanionChannelTest, OnlyKnownChannels) {
    EXPECT_TRUE(validateCompanionChannel());
    EXPECT_TRUE(validateCompanionChannel(u"development"));
    const auto refused = validateCompanionChannel(u"beta");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Companion build channel mismatch");
}

}  // namespace
}  // namespace corvel::sync
