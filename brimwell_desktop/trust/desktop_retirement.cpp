#include "brimwell_desktop/trust/desktop_retirement.h"

#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace brimwell::desktop::trust {

using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

CanonicalMap retirementBody(const QString& device, const QString& environment, const QString& owner,
                            const QString& request) {
    return CanonicalMap{{QStringLiteral("channel"), QStringLiteral("production")},
                        {QStringLiteral("device"), device},
                        {QStringLiteral("environment"), environment},
                        {QStringLiteral("owner"), owner},
                        {QStringLiteral("request"), request},
                        {QStringLiteral("version"), QStringLiteral("1")}};
}

CheckedTrustResult<CanonicalMap> validateRetirement(const CanonicalValue& request) {
    const auto signedRequest = corvel::sync::object(request);
    BRIMWELL_TRUST_TRY(signedRequest);
    BRIMWELL_TRUST_TRY(corvel::sync::exactKeys(*signedRequest, u"body signature"));
    auto body = corvel::sync::object(signedRequest->value(QStringLiteral("body")));
    BRIMWELL_TRUST_TRY(body);
    BRIMWELL_TRUST_TRY(
        corvel::sync::exactKeys(*body, u"version channel environment device owner request"));
    if (body->value(QStringLiteral("version")) != CanonicalValue("1") ||
        body->value(QStringLiteral("channel")) != CanonicalValue("production")) {
        return trustFailure("invalid_retirement");
    }
    for (const char* key : {"environment", "device", "owner", "request"}) {
        BRIMWELL_TRUST_TRY(
            corvel::sync::validateWireType(u"hex", body->value(QString::fromLatin1(key))));
    }
    BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(
        u"signature", signedRequest->value(QStringLiteral("signature"))));
    return std::move(*body);
}

CheckedTrustResult<void> verifyRetirementReceipt(const DeviceCrypto& crypto,
                                                 const QString& ownerKey,
                                                 const CanonicalValue& request,
                                                 const CanonicalValue& receipt) {
    const auto body = validateRetirement(request);
    BRIMWELL_TRUST_TRY(body);
    const auto signedReceipt = corvel::sync::object(receipt);
    BRIMWELL_TRUST_TRY(signedReceipt);
    BRIMWELL_TRUST_TRY(corvel::sync::exactKeys(*signedReceipt, u"body signature"));
    const auto receiptBody = corvel::sync::object(signedReceipt->value(QStringLiteral("body")));
    BRIMWELL_TRUST_TRY(receiptBody);
    BRIMWELL_TRUST_TRY(
        corvel::sync::exactKeys(*receiptBody, u"request environment device owner result"));

    const auto requestDigest = corvel::sync::contentDigest(u"desktop_retirement", request);
    BRIMWELL_TRUST_TRY(requestDigest);
    const CanonicalMap expected{
        {QStringLiteral("device"), body->value(QStringLiteral("device"))},
        {QStringLiteral("environment"), body->value(QStringLiteral("environment"))},
        {QStringLiteral("owner"), body->value(QStringLiteral("owner"))},
        {QStringLiteral("request"), *requestDigest},
        {QStringLiteral("result"), QStringLiteral("revoked")}};
    const auto ownerDevice = DeviceCrypto::deviceId(ownerKey);
    const auto expectedDigest =
        corvel::sync::contentDigest(u"desktop_retirement_receipt", expected);
    const auto receiptDigest =
        corvel::sync::contentDigest(u"desktop_retirement_receipt", *receiptBody);
    const CanonicalValue signature = signedReceipt->value(QStringLiteral("signature"));
    if (!ownerDevice || CanonicalValue(*ownerDevice) != body->value(QStringLiteral("owner")) ||
        !expectedDigest || !receiptDigest || *expectedDigest != *receiptDigest ||
        signature.toString() == nullptr ||
        !crypto.verify(ownerKey, u"desktop_retirement_receipt", *receiptBody,
                       *signature.toString())) {
        return trustFailure("retirement_unconfirmed");
    }
    return {};
}

}  // namespace brimwell::desktop::trust
