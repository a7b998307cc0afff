#include "corvel_sync_protocol/codes/invitation_code.h"

#include <gtest/gtest.h>

namespace corvel::sync {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

JsonObject endpoint(const char* host, const char* port) {
    return JsonObject{{"host", host}, {"port", port}};
}

// The desktop id is the SHA-256 of the public key's 32 bytes 0x40..0x5f.
JsonObject invitation() {
    return JsonObject{
        {"wire", "brimwell-sync/1"},
        {"channel", "production"},
        {"invitation_id", "a18773700dec7f9bcb1d789ab7cd90781b92ebdaa2844d10fbdeb8542a9435dd"},
        {"desktop", "ca2a4fe727faaecf16ecd130a86e0885c5540c05375340445071c0657555fd42"},
        {"public_key", "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8"},
        {"tls_pin", "b7e651cbb43ba0ca3498759c8c3596c3a11a199004cd9e5a198d50d4585ec8c5"},
        {"endpoints",
         JsonArray{endpoint("192.168.1.20", "50123"), endpoint("brimwell-desktop.local", "50124")}},
        {"secret", "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr8"},
        {"expires_ms", "1718000300000"},
        {"lifetime_ms", "300000"},
        {"session_port", "42900"},
    };
}

// Expected code made with Python: "BWSYNC1." + urlsafe_b64encode(json.dumps(
// invitation, sort_keys=True, separators=(",", ":"))).rstrip("=").
TEST(InvitationCode, IsThePrefixAndUnpaddedBase64UrlOfTheCanonicalBytes) {
    const QString expected =
        "BWSYNC1."
        "eyJjaGFubmVsIjoicHJvZHVjdGlvbiIsImRlc2t0b3AiOiJjYTJhNGZlNzI3ZmFhZWNmMTZlY2QxMzBhODZlMDg4"
        "NWM1NTQwYzA1Mzc1MzQwNDQ1MDcxYzA2NTc1NTVmZDQyIiwiZW5kcG9pbnRzIjpbeyJob3N0IjoiMTkyLjE2OC4x"
        "LjIwIiwicG9ydCI6IjUwMTIzIn0seyJob3N0IjoiYnJpbXdlbGwtZGVza3RvcC5sb2NhbCIsInBvcnQiOiI1MDEy"
        "NCJ9XSwiZXhwaXJlc19tcyI6IjE3MTgwMDAzMDAwMDAiLCJpbnZpdGF0aW9uX2lkIjoiYTE4NzczNzAwZGVjN2Y5"
        "YmNiMWQ3ODlhYjdjZDkwNzgxYjkyZWJkYWEyODQ0ZDEwZmJkZWI4NTQyYTk0MzVkZCIsImxpZmV0aW1lX21zIjoi"
        "MzAwMDAwIiwicHVibGljX2tleSI6IlFFRkNRMFJGUmtkSVNVcExURTFPVDFCUlVsTlVWVlpYV0ZsYVcxeGRYbDgi"
        "LCJzZWNyZXQiOiJvS0dpbzZTbHBxZW9xYXFycksydXI3Q3hzck8wdGJhM3VMbTZ1N3k5dnI4Iiwic2Vzc2lvbl9w"
        "b3J0IjoiNDI5MDAiLCJ0bHNfcGluIjoiYjdlNjUxY2JiNDNiYTBjYTM0OTg3NTljOGMzNTk2YzNhMTFhMTk5MDA0"
        "Y2Q5ZTVhMTk4ZDUwZDQ1ODVlYzhjNSIsIndpcmUiOiJicmltd2VsbC1zeW5jLzEifQ";
    EXPECT_EQ(encodeInvitation(invitation()).value(), expected);

    // Insertion order plays no part.
    JsonObject reversed;
    const JsonObject original = invitation();
    const auto& members = original.members();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        reversed.insert(it->first, it->second);
    }
    EXPECT_EQ(encodeInvitation(reversed).value(), expected);
    EXPECT_FALSE(encodeInvitation(invitation()).value().contains(u'='));
}

TEST(InvitationCode, RefusesAnInvalidInvitation) {
    auto with = [](const char* key, JsonValue value) {
        JsonObject changed = invitation();
        changed.insert(QLatin1String(key), std::move(value));
        return changed;
    };
    JsonArray nine;
    for (int i = 0; i < 9; ++i) {
        nine.append(endpoint("10.0.0.1", "50123"));
    }
    JsonObject missing = invitation();
    missing.remove(QStringLiteral("secret"));
    const std::pair<JsonValue, const char*> cases[] = {
        {with("endpoints", nine), "endpoint_limit"},
        {with("endpoints", JsonArray{}), "endpoint_limit"},
        {with("desktop", QString(64, u'a')), "identity_key_mismatch"},
        {with("extra", "x"), "unknown_or_missing_field"},
        {missing, "unknown_or_missing_field"},
        {"not an invitation", "expected_object"},
    };
    for (const auto& [value, code] : cases) {
        const auto result = encodeInvitation(value);
        ASSERT_FALSE(result.has_value()) << code;
        EXPECT_EQ(result.error().code, code);
    }
}

}  // namespace
}  // namespace corvel::sync
