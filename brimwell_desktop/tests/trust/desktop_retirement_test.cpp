#include "brimwell_desktop/trust/desktop_retirement.h"
#include "brimwell_desktop/tests/trust/trust_test_support.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimwell::desktop::trust {
namespace {

using namespace testing;

struct Retirement : ::testing::Test {
    DeviceCrypto crypto;
    TestKey owner = testKey('o');
    TestKey desktop = testKey('d');
    TestKey stranger = testKey('s');
    CanonicalMap body = retirementBody(desktop.device, hexOf('e'), owner.device, hexOf('9'));

    CanonicalMap request(const CanonicalMap& requestBody) const {
        return CanonicalMap{
            {"body", requestBody},
            {"signature", crypto.sign(desktop.seed, u"desktop_retirement", requestBody).value()}};
    }
    CanonicalMap receiptFor(const CanonicalMap& signedRequest, const TestKey& signer,
                            const char* result = "revoked") const {
        const CanonicalMap requestBody = *signedRequest.find("body")->toObject();
        const CanonicalMap receiptBody{
            {"device", requestBody.value("device")},
            {"environment", requestBody.value("environment")},
            {"owner", requestBody.value("owner")},
            {"request", corvel::sync::contentDigest(u"desktop_retirement", signedRequest).value()},
            {"result", result}};
        return CanonicalMap{
            {"body", receiptBody},
            {"signature",
             crypto.sign(signer.seed, u"desktop_retirement_receipt", receiptBody).value()}};
    }
    static QString code(const CheckedTrustResult<void>& result) {
        return result ? QString() : failureCode(result.error());
    }
};

TEST_F(Retirement, TheRequestCheckRefusesEachBrokenShape) {
    EXPECT_EQ(validateRetirement(request(body)), body);
    struct Case {
        const char* name;
        std::function<void(CanonicalMap&)> change;
        const char* code;
        bool protocol;
    };
    const std::vector<Case> cases{
        {"extra key", [](CanonicalMap& b) { b.insert("extra", "x"); }, "unknown_or_missing_field",
         true},
        {"no request id", [](CanonicalMap& b) { b.remove("request"); }, "unknown_or_missing_field",
         true},
        {"version 2", [](CanonicalMap& b) { b.insert("version", "2"); }, "invalid_retirement",
         false},
        {"development channel", [](CanonicalMap& b) { b.insert("channel", "development"); },
         "invalid_retirement", false},
        {"upper-case owner", [&](CanonicalMap& b) { b.insert("owner", owner.device.toUpper()); },
         "invalid_digest", true},
    };
    for (const Case& testCase : cases) {
        CanonicalMap changed = body;
        testCase.change(changed);
        const auto checked = validateRetirement(request(changed));
        ASSERT_FALSE(checked) << testCase.name;
        EXPECT_EQ(failureCode(checked.error()), testCase.code) << testCase.name;
        EXPECT_EQ(isProtocolFailure(checked.error()), testCase.protocol) << testCase.name;
    }
    CanonicalMap unsignedRequest = request(body);
    unsignedRequest.insert("signature", "short");
    EXPECT_EQ(failureCode(validateRetirement(unsignedRequest).error()), "invalid_token");
    EXPECT_EQ(failureCode(validateRetirement(CanonicalValue("text")).error()), "expected_object");
}

TEST_F(Retirement, OnlyTheOwnersReceiptForThisRequestConfirmsIt) {
    const CanonicalMap signedRequest = request(body);
    EXPECT_EQ(code(verifyRetirementReceipt(crypto, owner.publicKey, signedRequest,
                                           receiptFor(signedRequest, owner))),
              "");
    const CanonicalMap other =
        request(retirementBody(desktop.device, hexOf('e'), owner.device, hexOf('8')));
    CanonicalMap extraKey = receiptFor(signedRequest, owner);
    extraKey.insert("extra", true);
    struct Case {
        const char* name;
        QString ownerKey;
        CanonicalMap receipt;
        const char* code;
    };
    const std::vector<Case> cases{
        {"result not revoked", owner.publicKey, receiptFor(signedRequest, owner, "kept"),
         "retirement_unconfirmed"},
        {"signed by another key", owner.publicKey, receiptFor(signedRequest, stranger),
         "retirement_unconfirmed"},
        {"for another request", owner.publicKey, receiptFor(other, owner),
         "retirement_unconfirmed"},
        // The stranger's key signed it, but the request names another owner.
        {"key of another device", stranger.publicKey, receiptFor(signedRequest, stranger),
         "retirement_unconfirmed"},
        {"extra key", owner.publicKey, extraKey, "unknown_or_missing_field"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(code(verifyRetirementReceipt(crypto, testCase.ownerKey, signedRequest,
                                               testCase.receipt)),
                  testCase.code)
            << testCase.name;
    }
}

}  // namespace
}  // namespace brimwell::desktop::trust
