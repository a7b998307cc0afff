#include "corvel_sync_protocol/codes/pairing_verification.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using base::JsonObject;
using base::JsonValue;

JsonObject transcript() {
    return JsonObject{
        {"invitation_hash", "a3013c082c75edc913598c3baac1afa18f7633fe8f014896ab2f1a72ff83d8ba"},
        {"environment", "ba5285161ba6eed0085fb13784ce5c92f70ebc268b94fd66aa1d68a32884204d"},
        {"channel", "production"},
        {"phone", "45569da57f4b7bf472d7a864ef4781451cae6383fee9fb0ae40c59aa1ce475b7"},
        {"desktop", "68693d02ab4fbb2331b8cc39915322e48e61f06d4d1b31e7d19913202857bc8a"},
        {"phone_nonce", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA"},
        {"desktop_nonce", "ISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-P0A"},
        {"session", "3f3af1ecebbd1410ab417ec0d27bbfcb5d340e177ae159b59fc8626c2dfd9175"},
    };
}

// The secret's 32 bytes are 0xa0..0xbf.
const QString kSecret = "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr8";

// Expected codes from the openssl command line over the signing input
// ("brimwell-sync/1/pairing_verification\n" + canonical transcript) in msg.bin:
//   openssl dgst -sha256 -mac HMAC -macopt hexkey:a0a1...bf msg.bin
//   -> fd034bb2..., first four bytes 0xfd034bb2 = 4244851634 -> "851634"
TEST(PairingVerification, IsTheHmacOfTheSigningInputReducedToSixDigits) {
    EXPECT_EQ(pairingVerification(transcript(), kSecret).value(), "851634");
    // db0c0e22... = 3675000354: the code keeps its leading zeros.
    EXPECT_EQ(
        pairingVerification(transcript(), "AeLsnCeH635gqRN7P1SF90s8q70K46ANFYIlQI88eJM").value(),
        "000354");
}

TEST(PairingVerification, ChangesWithEveryTranscriptFieldAndTheSecret) {
    const QString code = pairingVerification(transcript(), kSecret).value();
    const JsonObject original = transcript();
    for (const auto& member : original.members()) {
        JsonObject changed = original;
        const QString* text = member.second.toString();
        QString altered = *text;
        if (member.first == u"channel") {
            altered = "development";
        } else {
            // Another valid value of the same form.
            altered[0] = altered[0] == u'a' ? u'b' : u'a';
        }
        changed.insert(member.first, altered);
        const auto other = pairingVerification(changed, kSecret);
        ASSERT_TRUE(other.has_value()) << member.first.toStdString();
        EXPECT_NE(*other, code) << member.first.toStdString();
    }
    EXPECT_NE(
        pairingVerification(transcript(), "AeLsnCeH635gqRN7P1SF90s8q70K46ANFYIlQI88eJM").value(),
        code);
}

TEST(PairingVerification, RefusesAMalformedSecretOrTranscript) {
    const QString secrets[] = {
        "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vg",  // 31 bytes
        kSecret + "A",                                 // 33 bytes
        kSecret + "=",
        "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr+",  // standard alphabet
        "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr9",  // bits beyond the last byte
        "",
    };
    for (const auto& secret : secrets) {
        const auto result = pairingVerification(transcript(), secret);
        ASSERT_FALSE(result.has_value()) << secret.toStdString();
        EXPECT_EQ(result.error().code, "invalid_token") << secret.toStdString();
    }

    JsonObject extra = transcript();
    extra.insert("note", "x");
    JsonObject badHash = transcript();
    badHash.insert("session", "ABC");
    const std::pair<JsonValue, const char*> transcripts[] = {
        {extra, "unknown_or_missing_field"},
        {badHash, "invalid_digest"},
        {JsonValue(), "expected_object"},
    };
    for (const auto& [value, code] : transcripts) {
        const auto result = pairingVerification(value, kSecret);
        ASSERT_FALSE(result.has_value()) << code;
        EXPECT_EQ(result.error().code, code);
    }
}

}  // namespace
}  // namespace corvel::sync
