#include "brimwell_desktop/pairing/native_preview_pairing.h"
#include "brimwell_desktop/pairing/pairing_invitation.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/tests/sessions/await_task.h"

#include <gtest/gtest.h>

#include <QNetworkInterface>

namespace brimwell::desktop {
namespace {

using platform::MethodReply;
using platform::StandardMap;
using sessions::testing::awaitTask;

// A host channel whose "create" answers a fresh identity, counting the calls.
struct IdentityHost {
    IdentityHost() : tls(messenger.hostSide(), NativePreviewPairing::channelName) {
        tls.setMethodCallHandler(
            [this](const platform::MethodCall& call, platform::MethodResult result) {
                calls.append(call.method);
                result(MethodReply::success(StandardMap{{"certificate", QByteArray("CERT")},
                                                        {"privateKey", QByteArray("KEY")},
                                                        {"der", QByteArray("DER")}}));
            });
    }
    platform::EngineMessenger messenger;
    platform::MethodChannel tls;
    QStringList calls;
};

TEST(NativePreviewPairing, OnlyAReadyHostIsAskedForAnIdentity) {
    IdentityHost host;
    const NativePreviewPairing unready("linux", false, host.messenger.appSide());
    const auto refused = awaitTask(unready.createIdentity());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "unsupported_operation");
    EXPECT_EQ(refused.error().message, "Preview identity unavailable");
    EXPECT_TRUE(host.calls.isEmpty());

    const NativePreviewPairing ready("linux", true, host.messenger.appSide());
    const auto identity = awaitTask(ready.createIdentity());
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->identity->certificate(), "CERT");
    EXPECT_EQ(identity->identity->privateKey(), "KEY");
    EXPECT_EQ(identity->identity->der(), "DER");
    EXPECT_EQ(host.calls, QStringList{"create"});

    // Without a host behind the channel the identity provider is unavailable.
    const auto lost = awaitTask(NativePreviewPairing("linux", true).createIdentity());
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().message, "Identity provider unavailable");
}

TEST(NativePreviewPairing, OffersIPv4AddressesWithoutLoopbackOrLinkLocal) {
    const QList<QHostAddress> listed{
        QHostAddress("127.0.0.1"),    QHostAddress("192.168.1.20"), QHostAddress("fe80::1"),
        QHostAddress("169.254.10.3"), QHostAddress("2001:db8::5"),  QHostAddress("10.8.0.2"),
        QHostAddress("192.168.1.20"),
    };
    const QList<QHostAddress> offered{QHostAddress("192.168.1.20"), QHostAddress("10.8.0.2"),
                                      QHostAddress("192.168.1.20")};
    EXPECT_EQ(NativePreviewPairing::invitationAddresses(listed), offered);

    const auto source = [listed] { return listed; };
    EXPECT_EQ(awaitTask(NativePreviewPairing("linux", true, {}, source).localAddresses()), offered);
    EXPECT_EQ(awaitTask(NativePreviewPairing("linux", false, {}, source).localAddresses()),
              QList<QHostAddress>());

    // The machine's own listing obeys the same rule.
    const auto system = awaitTask(NativePreviewPairing("linux", true).localAddresses());
    ASSERT_TRUE(system.has_value());
    for (const QHostAddress& address : *system) {
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol) << address.toString().toStdString();
        EXPECT_FALSE(address.isLoopback() || address.isLinkLocal()) << address.toString().toStdString();
    }
}

TEST(PairingInvitation, EncodesThePrefixAndPaddedBase64UrlOfTheOrderedObject) {
    const pairing::PairingInvitation invitation{"192.168.1.20", 40123, QString(64, 'a'), "s3cr~t?",
                                                1'765'000'000'123};
    const QString code = invitation.encode();
    ASSERT_TRUE(code.startsWith("BRIM2."));
    const QByteArray json =
        QByteArray::fromBase64(code.mid(6).toLatin1(), QByteArray::Base64UrlEncoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_EQ(json,
              "{\"v\":\"brimwell-dev-pairing/2\",\"h\":\"192.168.1.20\",\"p\":40123,\"f\":\"" +
                  QByteArray(64, 'a') + "\",\"s\":\"s3cr~t?\",\"e\":1765000000123}");
    // Padded: the text length is a multiple of four and uses the URL alphabet.
    EXPECT_EQ(code.mid(6).size() % 4, 0);
    EXPECT_FALSE(code.contains('+') || code.contains('/'));
}

}  // namespace
}  // namespace brimwell::desktop
