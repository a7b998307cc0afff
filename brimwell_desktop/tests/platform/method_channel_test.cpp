#include "brimwell_desktop/platform/method_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <optional>
#include <thread>

namespace brimwell::desktop::platform {
namespace {

template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::optional<MethodReply> invokeAndWait(const MethodChannel& channel, const QString& method,
                                         const StandardValue& arguments = {}) {
    auto reply = std::make_shared<std::optional<MethodReply>>();
    channel.invokeMethod(method, arguments, [reply](MethodReply r) { *reply = std::move(r); });
    spinUntil([&] { return reply->has_value(); });
    return *reply;
}

TEST(MethodChannel, CallsCrossAsCopiesOnALaterTurnAndRepliesComeBackInEveryForm) {
    EngineMessenger messenger;
    const MethodChannel host(messenger.hostSide(), "test/echo");
    const MethodChannel app(messenger.appSide(), "test/echo");
    QList<MethodCall> received;
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        received.append(call);
        if (call.method == "echo") {
            result(MethodReply::success(call.arguments));
        } else if (call.method == "fail") {
            result(MethodReply::error("store_busy", std::nullopt, 3));
        } else {
            result(MethodReply::notImplemented());
        }
    });

    bool replied = false;
    const StandardMap arguments{{"bytes", QByteArray("abc")}, {"page", 2}};
    app.invokeMethod("echo", arguments, [&](const MethodReply& reply) {
        replied = true;
        EXPECT_EQ(reply, MethodReply::success(arguments));
    });
    // Nothing is delivered inside the sender's call.
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return replied; }));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].arguments, StandardValue(arguments));

    EXPECT_EQ(invokeAndWait(app, "fail"), MethodReply::error("store_busy", std::nullopt, 3));
    EXPECT_EQ(invokeAndWait(app, "other"), MethodReply::notImplemented());

    // Sides are separate: the app side set no handler on this channel.
    EXPECT_EQ(invokeAndWait(host, "echo"), MethodReply::missingHandler());
    host.setMethodCallHandler({});
    EXPECT_EQ(invokeAndWait(app, "echo"), MethodReply::missingHandler());
}

TEST(MethodChannel, AReplyFromAWorkerArrivesOnceOnTheMainThread) {
    EngineMessenger messenger;
    const MethodChannel host(messenger.hostSide(), "test/worker");
    const MethodChannel app(messenger.appSide(), "test/worker");
    host.setMethodCallHandler([](const MethodCall&, MethodResult result) {
        std::thread([result] {
            result(MethodReply::success(1));
            result(MethodReply::success(2));
        }).detach();
    });
    int replies = 0;
    QThread* replyThread = nullptr;
    app.invokeMethod("go", {}, [&](const MethodReply& reply) {
        ++replies;
        replyThread = QThread::currentThread();
        EXPECT_EQ(reply.value(), StandardValue(1));
    });
    ASSERT_TRUE(spinUntil([&] { return replies > 0; }));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(replyThread, QCoreApplication::instance()->thread());
}

TEST(MethodChannel, NothingIsDeliveredOnceTheMessengerIsGone) {
    auto messenger = std::make_unique<EngineMessenger>();
    const MethodChannel host(messenger->hostSide(), "test/gone");
    const MethodChannel app(messenger->appSide(), "test/gone");
    MethodResult pending;
    bool handled = false;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        handled = true;
        pending = result;
    });
    bool replied = false;
    app.invokeMethod("late", {}, [&](const MethodReply&) { replied = true; });
    ASSERT_TRUE(spinUntil([&] { return handled; }));
    messenger.reset();
    pending(MethodReply::success());
    app.invokeMethod("after", {}, [&](const MethodReply&) { replied = true; });
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(replied);
    EXPECT_FALSE(app.messenger().isAlive());
}

}  // namespace
}  // namespace brimwell::desktop::platform
