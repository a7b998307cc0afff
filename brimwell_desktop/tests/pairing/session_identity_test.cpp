#include "brimwell_desktop/pairing/session_identity.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/tests/sessions/await_task.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace brimwell::desktop::pairing {
namespace {

using platform::EngineMessenger;
using platform::MethodReply;
using platform::StandardMap;
using platform::StandardValue;

// A host whose "create" answers with the given reply.
std::expected<SessionIdentity, SessionIdentityFailure> createAgainst(
    const std::function<MethodReply()>& answer) {
    EngineMessenger messenger;
    platform::MethodChannel(messenger.hostSide(), SessionIdentity::channelName)
        .setMethodCallHandler([&](const platform::MethodCall& call, platform::MethodResult result) {
            EXPECT_EQ(call.method, "create");
            EXPECT_TRUE(call.arguments.isNull());
            result(answer());
        });
    return sessions::testing::awaitTask(SessionIdentity::create(messenger.appSide()));
}

StandardMap identityAnswer(StandardValue certificate, StandardValue privateKey, StandardValue der) {
    return StandardMap{{"certificate", std::move(certificate)},
                       {"privateKey", std::move(privateKey)},
                       {"der", std::move(der)}};
}

TEST(SessionIdentity, TakesPrivateCopiesOfThreeBoundedByteArrays) {
    QByteArray der(SessionIdentity::kMaxBytes, 'd');
    QByteArray key("-----BEGIN PRIVATE KEY-----");
    StandardMap answer = identityAnswer(QByteArray("cert"), key, der);
    auto identity = createAgainst([&] { return MethodReply::success(answer); });
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->certificate(), "cert");
    EXPECT_EQ(identity->der(), der);

    // Changing what the host answered does not reach the identity, and wiping
    // the identity's key does not reach the host's bytes.
    der[0] = 'x';
    answer = identityAnswer(QByteArray("other"), QByteArray("other"), QByteArray("other"));
    EXPECT_EQ(identity->der().at(0), 'd');
    SessionIdentity wiped = std::move(*identity);
    wiped.wipePrivateKey();
    EXPECT_EQ(wiped.privateKey(), QByteArray(key.size(), '\0'));
    EXPECT_EQ(key, "-----BEGIN PRIVATE KEY-----");
}

TEST(SessionIdentity, RefusesMalformedAnswersAndPassesHostErrorsOn) {
    const SessionIdentityFailure unavailable{"identity_provider_unavailable",
                                             "Identity provider unavailable"};
    const QByteArray ok("x");
    const struct {
        const char* name;
        MethodReply reply;
        SessionIdentityFailure expected;
    } cases[] = {
        {"der over the bound",
         MethodReply::success(
             identityAnswer(ok, ok, QByteArray(SessionIdentity::kMaxBytes + 1, 'd'))),
         unavailable},
        {"empty private key", MethodReply::success(identityAnswer(ok, QByteArray(), ok)),
         unavailable},
        {"text for bytes", MethodReply::success(identityAnswer("cert", ok, ok)), unavailable},
        {"missing entry", MethodReply::success(StandardMap{{"certificate", ok}, {"der", ok}}),
         unavailable},
        {"not a map", MethodReply::success(ok), unavailable},
        {"not implemented", MethodReply::notImplemented(), unavailable},
        {"host error",
         MethodReply::error("identity_unavailable", QString("TLS identity is unavailable.")),
         {"identity_unavailable", "TLS identity is unavailable."}},
    };
    for (const auto& c : cases) {
        const auto identity = createAgainst([&] { return c.reply; });
        ASSERT_FALSE(identity.has_value()) << c.name;
        EXPECT_EQ(identity.error(), c.expected) << c.name;
    }
}

TEST(SessionIdentity, AnswersUnavailableWhenNothingListens) {
    EngineMessenger messenger;
    const auto identity =
        sessions::testing::awaitTask(SessionIdentity::create(messenger.appSide()));
    ASSERT_FALSE(identity.has_value());
    EXPECT_EQ(identity.error().code, "identity_provider_unavailable");
}

}  // namespace
}  // namespace brimwell::desktop::pairing
