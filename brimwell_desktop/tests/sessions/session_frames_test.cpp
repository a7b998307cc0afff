#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"
#include "brimwell_desktop/tests/sessions/tls_loopback.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <qcoro/qcorotask.h>

namespace brimwell::desktop::sessions {
namespace {

using corvel::sync::CanonicalMap;
using testing::ManualSessionClock;
using testing::spinUntil;
using testing::TestTlsListener;

QByteArray framed(const QByteArray& payload, std::optional<quint32> length = std::nullopt) {
    char prefix[4];
    qToBigEndian<quint32>(length.value_or(static_cast<quint32>(payload.size())), prefix);
    return QByteArray(prefix, 4) + payload;
}

// The server's frames over a real TLS connection, and the client's raw socket.
struct FramesOverTls {
    TestTlsListener listener;
    std::shared_ptr<ManualSessionClock> clock = std::make_shared<ManualSessionClock>();
    std::unique_ptr<QSslSocket> peer;
    std::shared_ptr<SessionFrames> frames;

    FramesOverTls() {
        auto [client, server] = listener.connectPair();
        peer = std::move(client);
        frames = SessionFrames::create(std::move(server), clock);
    }
    void send(const QByteArray& bytes) {
        peer->write(bytes);
        peer->flush();
    }
    SessionResult<CanonicalMap> read(std::optional<std::int64_t> idle = std::nullopt,
                                     qsizetype limit = SessionFrames::kDefaultLimit) {
        return testing::awaitTask(frames->read(idle, limit));
    }
};

TEST(SessionFrames, ReassemblesFramesAndKeepsWhatFollowsForTheNextRead) {
    FramesOverTls tls;
    EXPECT_EQ(tls.frames->selectedProtocol(), "brimwell-sync/1");

    // Two frames in one chunk: two reads, the second served from the buffer.
    tls.send(framed(R"({"a":"1"})") + framed(R"({"b":["x"]})"));
    EXPECT_EQ(tls.read(), (CanonicalMap{{"a", "1"}}));
    auto second = tls.frames->read();
    ASSERT_TRUE(spinUntil([&] { return second.isReady(); }));
    EXPECT_EQ(testing::awaitTask(second), (CanonicalMap{{"b", corvel::sync::CanonicalList{"x"}}}));

    // One byte at a time.
    auto slow = tls.frames->read();
    for (const char byte : framed(R"({"c":null})")) {
        EXPECT_FALSE(slow.isReady());
        tls.send(QByteArray(1, byte));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(testing::awaitTask(slow), (CanonicalMap{{"c", nullptr}}));

    // A frame of exactly the limit is accepted.
    tls.send(framed(R"({"k":"v"})"));
    EXPECT_TRUE(tls.read(std::nullopt, 9).has_value());
}

TEST(SessionFrames, RefusesBadFramesAndClosesWithTheirCode) {
    const struct {
        const char* name;
        QByteArray bytes;
        qsizetype limit;
        const char* callerCode;
        const char* closedWith;
    } cases[] = {
        {"length zero", framed({}, 0), SessionFrames::kDefaultLimit, "frame_capacity",
         "frame_capacity"},
        // Only the prefix arrives: the read fails without waiting for the payload.
        {"limit plus one", framed({}, 9), 8, "frame_capacity", "frame_capacity"},
        {"default limit plus one", framed({}, SessionFrames::kDefaultLimit + 1),
         SessionFrames::kDefaultLimit, "frame_capacity", "frame_capacity"},
        {"whitespace", framed(R"({"a": "1"})"), SessionFrames::kDefaultLimit, "noncanonical_json",
         "invalid_frame"},
        {"keys out of order", framed(R"({"b":"1","a":"2"})"), SessionFrames::kDefaultLimit,
         "noncanonical_json", "invalid_frame"},
        {"array", framed(R"(["a"])"), SessionFrames::kDefaultLimit, "expected_object",
         "invalid_frame"},
    };
    for (const auto& c : cases) {
        FramesOverTls tls;
        tls.send(c.bytes);
        const auto result = tls.read(std::nullopt, c.limit);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code, c.callerCode) << c.name;
        EXPECT_TRUE(tls.frames->closed().completed()) << c.name;
        EXPECT_EQ(tls.frames->failure()->code, c.closedWith) << c.name;
        // Later calls report the recorded failure.
        EXPECT_EQ(tls.read().error().code, c.closedWith) << c.name;
        EXPECT_EQ(testing::awaitTask(tls.frames->write({{"a", "1"}})).error().code, c.closedWith)
            << c.name;
    }
}

TEST(SessionFrames, OverflowingTheBufferClosesWithoutAWaitingRead) {
    FramesOverTls tls;
    tls.send(QByteArray(SessionFrames::kBufferCapacity + 1, 'x'));
    ASSERT_TRUE(spinUntil([&] { return tls.frames->closed().completed(); }));
    EXPECT_EQ(tls.frames->failure()->code, "frame_capacity");
}

TEST(SessionFrames, IdleTimeOutWaitsForAFrameToBeginThenAllowsThirtySeconds) {
    FramesOverTls tls;
    auto read = tls.frames->read(600'000);
    tls.clock->advance(599'000);
    EXPECT_FALSE(read.isReady());
    tls.send(QByteArray(2, '\0'));
    // The first bytes of a frame replace the idle time-out by the frame time-out.
    ASSERT_TRUE(spinUntil([&] { return tls.clock->nextDue() == 599'000 + 30'000; }));
    tls.clock->advance(29'000);
    EXPECT_FALSE(read.isReady());
    tls.clock->advance(1'000);
    ASSERT_TRUE(spinUntil([&] { return read.isReady(); }));
    const auto result = testing::awaitTask(read);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              (SessionFailure{SessionFailure::Kind::timeout, "Session frame read timed out"}));
    EXPECT_EQ(tls.frames->failure()->code, "unreachable");
}

TEST(SessionFrames, ReadWithoutIdleTimeOutFailsAfterThirtySeconds) {
    FramesOverTls tls;
    auto read = tls.frames->read();
    tls.clock->advance(29'999);
    EXPECT_FALSE(read.isReady());
    tls.clock->advance(1);
    ASSERT_TRUE(spinUntil([&] { return read.isReady(); }));
    EXPECT_EQ(testing::awaitTask(read).error().kind, SessionFailure::Kind::timeout);
    EXPECT_EQ(tls.frames->failure()->code, "unreachable");
}

TEST(SessionFrames, RefusalsThatLeaveTheFramesOpen) {
    FramesOverTls tls;
    for (const std::int64_t idle : {std::int64_t{0}, std::int64_t{600'001}}) {
        const auto result = tls.read(idle);
        EXPECT_EQ(result.error(),
                  (SessionFailure{SessionFailure::Kind::invalidArgument, "idleTimeout"}));
    }
    auto first = tls.frames->read();
    EXPECT_EQ(tls.read().error().code, "concurrent_read");
    EXPECT_FALSE(tls.frames->failure().has_value());
    tls.send(framed(R"({"a":"1"})"));
    EXPECT_EQ(testing::awaitTask(first), (CanonicalMap{{"a", "1"}}));

    // Two writes at once: the second is refused, the first completes.
    auto writing = tls.frames->write({{"a", "1"}});
    EXPECT_EQ(testing::awaitTask(tls.frames->write({{"b", "1"}})).error().code, "concurrent_write");
    EXPECT_TRUE(testing::awaitTask(writing).has_value());
    EXPECT_FALSE(tls.frames->failure().has_value());
}

TEST(SessionFrames, PeerClosingWakesAWaitingReadAndCloseKeepsTheFirstCode) {
    FramesOverTls tls;
    auto read = tls.frames->read(600'000);
    tls.peer->disconnectFromHost();
    ASSERT_TRUE(spinUntil([&] { return read.isReady(); }));
    EXPECT_EQ(testing::awaitTask(read).error().code, "unreachable");
    tls.frames->close(trust::TrustFailure{"trust_changed"});
    EXPECT_EQ(tls.frames->failure()->code, "unreachable");

    FramesOverTls other;
    other.frames->close();
    other.frames->close(trust::TrustFailure{"trust_changed"});
    EXPECT_EQ(other.frames->failure()->code, "session_closed");
    EXPECT_TRUE(other.frames->closed().completed());
}

TEST(SessionFrames, AFrameSentJustBeforeHangingUpStaysReadable) {
    FramesOverTls tls;
    tls.send(framed(R"({"last":"1"})") + QByteArray("\0\0", 2));
    tls.peer->disconnectFromHost();
    ASSERT_TRUE(spinUntil([&] { return tls.frames->closed().completed(); }));
    EXPECT_EQ(tls.frames->failure()->code, "unreachable");
    EXPECT_EQ(tls.read(), (CanonicalMap{{"last", "1"}}));
    // The partial frame behind it is lost.
    EXPECT_EQ(tls.read().error().code, "unreachable");
    EXPECT_EQ(testing::awaitTask(tls.frames->write({{"a", "1"}})).error().code, "unreachable");
}

TEST(SessionFrames, WritesArriveAsFramesAndAnOversizedMessageClosesTheFrames) {
    FramesOverTls tls;
    auto peerFrames = SessionFrames::create(std::move(tls.peer), tls.clock);
    EXPECT_EQ(peerFrames->peerCertificate(), tls.listener.identity().der);
    EXPECT_EQ(peerFrames->selectedProtocol(), "brimwell-sync/1");
    ASSERT_TRUE(testing::awaitTask(tls.frames->write({{"b", "2"}, {"a", "1"}})).has_value());
    EXPECT_EQ(testing::awaitTask(peerFrames->read()), (CanonicalMap{{"a", "1"}, {"b", "2"}}));

    const auto oversized =
        testing::awaitTask(tls.frames->write({{"a", QString(SessionFrames::kDefaultLimit, 'x')}}));
    ASSERT_FALSE(oversized.has_value());
    EXPECT_EQ(oversized.error().code, "message_too_large");
    EXPECT_EQ(tls.frames->failure()->code, "unreachable");
    const auto peerRead = testing::awaitTask(peerFrames->read());
    EXPECT_EQ(peerRead.error().code, "unreachable");
}

}  // namespace
}  // namespace brimwell::desktop::sessions
